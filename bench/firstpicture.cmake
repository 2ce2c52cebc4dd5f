# The first picture timed: `cmake --build . --target bench_firstpicture` prints shutter latency beside libjpeg's
# encode of the same frame, the multi-shot interval and the camera's peak resident memory in a series of ten.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(bench_firstpicture
  COMMAND ${CMAKE_COMMAND} -E env TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR} TAVELO_BIN_DIR=${CMAKE_BINARY_DIR}/bin
          ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/firstpicture/picture_bench.py
  DEPENDS Snapstart TaveloCamera devicectl host
  USES_TERMINAL)
