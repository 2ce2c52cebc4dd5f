# Conformance tests of key and stylus input, GX input and the input panel.
tavelo_add_gtest(platform_input_tests THREADED
  SOURCES tests/input/InputTest.cpp
  LIBS platform_input platform_internal)
