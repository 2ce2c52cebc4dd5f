# The event thread and the key manager, part of the runtime library.
target_sources(camera_runtime PRIVATE
  runtime/EventManager.cpp
  runtime/KeyManager.cpp
  runtime/GxInputGuard.cpp
  runtime/GPSController.cpp
)

tavelo_add_gtest(camera_eventthread_tests
  SOURCES
    runtime/tests/EventManagerTest.cpp
    runtime/tests/KeyManagerTest.cpp
    runtime/tests/GPSControllerTest.cpp
  LIBS camera_runtime platform_internal
  THREADED)
