# Conformance tests of the window manager and the message queues.
tavelo_add_gtest(platform_window_tests THREADED
  SOURCES
    tests/window/WindowTestSupport.cpp
    tests/window/WindowTest.cpp
    tests/window/MessageTest.cpp
  LIBS platform_window platform_internal)
