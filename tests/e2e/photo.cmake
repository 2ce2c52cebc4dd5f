# The first picture, end to end: each test class is one ctest test.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(photo_cases SingleShot SelfTimer MultiShot)
foreach(case ${photo_cases})
  add_test(NAME e2e_photo_${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/photo/test_photo.py -v ${case})
  set_tests_properties(e2e_photo_${case} PROPERTIES LABELS "e2e;no-sanitizer" TIMEOUT 240
    ENVIRONMENT "TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR};TAVELO_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endforeach()
