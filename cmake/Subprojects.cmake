# Everything above the platform layer. Each folder adds itself when it has a build file.
foreach(dir tools host devices camera launcher pixhook cabhook data tests/e2e bench fuzz)
  if(EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
    if(dir STREQUAL "bench" AND NOT TAVELO_BENCH)
      continue()
    endif()
    add_subdirectory(${dir})
  endif()
endforeach()
