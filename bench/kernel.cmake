# Kernel hand-off latency: an event set on one thread to the return of WaitForMultipleObjects on another,
# against the same hand-off over a plain condition variable.
add_executable(bench_kernel kernel/HandOffBench.cpp)
target_link_libraries(bench_kernel PRIVATE platform_kernel benchmark::benchmark Threads::Threads)
