# Kernel objects, threads, time and power.
tavelo_platform_area(kernel
  SOURCES
    src/kernel/handles.cpp
    src/kernel/Waitable.cpp
    src/kernel/DeadlineWait.cpp
    src/kernel/NamedObject.cpp
    src/kernel/NameLock.cpp
    src/kernel/Trace.cpp
    src/kernel/event.cpp
    src/kernel/mutex.cpp
    src/kernel/critical_section.cpp
    src/kernel/wait.cpp
    src/kernel/thread.cpp
    src/kernel/time.cpp
    src/kernel/interlocked.cpp
    src/kernel/msgqueue.cpp
    src/kernel/power.cpp
  # Power reads and sets the device's power state.
  DEPS files
)

include(tests/kernel/tests.cmake OPTIONAL)
