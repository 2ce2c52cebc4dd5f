# Conformance tests of the window manager and the message queues.
tavelo_add_gtest(platform_window_tests THREADED
  SOURCES
    tests/window/WindowTestSupport.cpp
    tests/window/WindowTest.cpp
    tests/window/MessageTest.cpp
  LIBS platform_window platform_internal)

# Painting through window DCs, with the drawing area linked.
if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/src/gdi/area.cmake")
  tavelo_add_gtest(platform_window_paint_tests
    SOURCES tests/window/PaintTest.cpp
    LIBS platform_window platform_gdi)
endif()

# The host hook looks for libhost.so beside the code that holds the platform: this test program and a stand-in
# host live in a folder of their own, so no other program of the build finds the stand-in.
tavelo_add_gtest(platform_window_host_tests
  SOURCES tests/window/HostHookTest.cpp
  LIBS platform_window)
if(TARGET platform_window_host_tests)
  add_library(platform_window_fake_host SHARED tests/window/FakeHost.cpp)
  set_target_properties(platform_window_fake_host PROPERTIES OUTPUT_NAME host
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin/window-host-test")
  set_target_properties(platform_window_host_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin/window-host-test")
  add_dependencies(platform_window_host_tests platform_window_fake_host)
endif()
