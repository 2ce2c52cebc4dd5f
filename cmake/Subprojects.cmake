# Everything above the platform layer. Each folder adds itself when it has a build file.
foreach(dir tools host devices camera launcher data tests/e2e bench)
  if(EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
    if(dir STREQUAL "bench" AND NOT TAVELO_BENCH)
      continue()
    endif()
    add_subdirectory(${dir})
  endif()
endforeach()
# The shell integration: the picture browser's extension and the package's setup library.
add_subdirectory(pixhook)
add_subdirectory(cabhook)
