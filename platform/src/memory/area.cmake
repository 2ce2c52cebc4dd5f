# Virtual memory, heaps and local allocations.
set(memory_deps)
if(TARGET platform_kernel)
  list(APPEND memory_deps kernel)
endif()
tavelo_platform_area(memory
  SOURCES
    src/memory/virtual.cpp
    src/memory/heap.cpp
    src/memory/system.cpp
    src/memory/VirtualMemory.cpp
    src/memory/PageSource.cpp
    src/memory/Heap.cpp
  DEPS ${memory_deps})

add_subdirectory(tests/memory)
