# The camera library's allocator: allocBlock/freeBlock over the pool's private heap against malloc/free, for
# block sizes from 16 bytes to 160 KB. `bench_memory` prints the times and their ratios.
if(TARGET camera_runtime)
  add_executable(bench_memory ${CMAKE_CURRENT_LIST_DIR}/memory/PoolVersusMalloc.cpp)
  target_link_libraries(bench_memory PRIVATE camera_runtime)
endif()
