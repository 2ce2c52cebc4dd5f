# Windows and messages: the window manager, per-thread message queues, painting and the host hook.
tavelo_platform_area(window
  SOURCES
    src/window/WindowManager.cpp
    src/window/WindowDc.cpp
    src/window/HostHook.cpp
    src/window/window.cpp
    src/window/message.cpp
    src/window/paint.cpp
    src/window/screen.cpp
    src/window/ListView.cpp
  DEPS kernel device)

include(tests/window/tests.cmake OPTIONAL)
