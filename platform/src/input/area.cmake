# Input: key injection and key state, the stylus, GX input and the input panel.
tavelo_platform_area(input
  SOURCES
    src/input/KeyState.cpp
    src/input/input.cpp
  DEPS window kernel)

include(tests/input/tests.cmake OPTIONAL)
