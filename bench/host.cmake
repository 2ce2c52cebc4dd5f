# The device host: composing and presenting a headless frame against a plain copy of it; the video plane's
# NV21 conversion and scaling per frame.
add_executable(host_bench host/HostBench.cpp ${CMAKE_SOURCE_DIR}/host/src/HeadlessPresenter.cpp)
target_link_libraries(host_bench PRIVATE host_core benchmark::benchmark)
