# The registry: a RegSetValueExW + RegQueryValueExW pair (each write durable when it returns), and a read alone.
add_executable(bench_registry registry/RegistryBench.cpp)
target_link_libraries(bench_registry PRIVATE platform_registry platform_internal benchmark::benchmark)
