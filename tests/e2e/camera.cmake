# The live camera, end to end: each test class is one ctest test.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(camera_cases LiveViewfinder HalfPressFocus Effect Policy)
foreach(case ${camera_cases})
  add_test(NAME e2e_camera_${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/camera/test_camera_live.py -v ${case})
  set_tests_properties(e2e_camera_${case} PROPERTIES LABELS "e2e;no-sanitizer" TIMEOUT 180
    ENVIRONMENT "TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR};TAVELO_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endforeach()
