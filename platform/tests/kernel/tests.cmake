# Conformance tests of the kernel area, and the helper program the cross-process cases start.
add_executable(kernel_name_holder tests/kernel/NameHolder.cpp)
target_link_libraries(kernel_name_holder PRIVATE platform_kernel)

tavelo_add_gtest(platform_kernel_tests THREADED
  SOURCES
    tests/kernel/KernelTestSupport.cpp
    tests/kernel/EventTest.cpp
    tests/kernel/WaitTest.cpp
    tests/kernel/MutexTest.cpp
    tests/kernel/ThreadTest.cpp
    tests/kernel/TimeTest.cpp
    tests/kernel/NameGuardTest.cpp
    tests/kernel/MsgQueueTest.cpp
    tests/kernel/PowerTest.cpp
  LIBS platform_kernel platform_files platform_internal)
if(TARGET platform_kernel_tests)
  target_compile_definitions(platform_kernel_tests PRIVATE
    KERNEL_NAME_HOLDER="$<TARGET_FILE:kernel_name_holder>")
  add_dependencies(platform_kernel_tests kernel_name_holder)
endif()
