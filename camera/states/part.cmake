# The stack of screens and every screen.
tavelo_camera_part(states
  SOURCES
    states/StateManager.cpp
  DEPS runtime)

tavelo_add_gtest(camera_states_tests
  SOURCES states/tests/StateManagerTest.cpp
  LIBS camera_states
  THREADED)
include(${CMAKE_CURRENT_LIST_DIR}/photo.cmake OPTIONAL)
