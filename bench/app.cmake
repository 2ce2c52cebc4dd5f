# The boot benchmark: `cmake --build . --target bench_boot` runs it and prints the figures.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(bench_boot
  COMMAND ${CMAKE_COMMAND} -E env TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR} TAVELO_BIN_DIR=${CMAKE_BINARY_DIR}/bin
          ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/app/boot_bench.py
  DEPENDS Snapstart TaveloCamera ConcurrenceMgr devicectl host
  USES_TERMINAL)
