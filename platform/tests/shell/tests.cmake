# Conformance tests of the shell calls.
tavelo_add_gtest(platform_shell_tests THREADED
  SOURCES tests/shell/ShellTest.cpp
  LIBS platform_shell platform_internal)
