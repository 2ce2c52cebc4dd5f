# The first pictures, end to end: each test class is one ctest test.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(firstpicture_cases SingleShot PictureSizes FolderInGerman Zoom DateStamp SelfTimer MultiShot Card PhoneFull
    Counters)
foreach(case ${firstpicture_cases})
  add_test(NAME e2e_firstpicture_${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/firstpicture/test_first_picture.py -v ${case})
  set_tests_properties(e2e_firstpicture_${case} PROPERTIES LABELS "e2e;no-sanitizer" TIMEOUT 300
    ENVIRONMENT "TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR};TAVELO_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endforeach()
