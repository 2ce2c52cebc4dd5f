# Hostile input through the control channel, end to end.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(hostile_cases ForgedMessages HeldControlChannel StoredPower)
foreach(case ${hostile_cases})
  add_test(NAME e2e_hostile_${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/hostile/test_hostile_input.py -v ${case})
  set_tests_properties(e2e_hostile_${case} PROPERTIES LABELS "e2e;no-sanitizer" TIMEOUT 180
    ENVIRONMENT "TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR};TAVELO_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endforeach()
