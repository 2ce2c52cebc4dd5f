# Shell: full screen, change notifications, message boxes, display orientation, metrics and programs.
tavelo_platform_area(shell
  SOURCES
    src/shell/ChangeNotifier.cpp
    src/shell/Display.cpp
    src/shell/MessageBoxes.cpp
    src/shell/Programs.cpp
    src/shell/shell.cpp
  DEPS window input files kernel device)

include(tests/shell/tests.cmake OPTIONAL)
