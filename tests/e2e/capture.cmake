# Storage end to end: the camera folder name in the phone's language, the removal of pictures a crash left
# unfinished, and picture numbers across a clean shutdown and a kill. Each test class is one ctest test.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(capture_cases StorageBootEnglish StorageBootGerman UnfinishedPictures)
foreach(case ${capture_cases})
  add_test(NAME e2e_capture_${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/capture/test_storage_boot.py -v ${case})
  set_tests_properties(e2e_capture_${case} PROPERTIES LABELS "e2e;no-sanitizer" TIMEOUT 180
    ENVIRONMENT "TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR};TAVELO_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endforeach()
foreach(case CountersSavedAtShutdown KilledAfterShots)
  add_test(NAME e2e_capture_${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/capture/test_numbering_after_a_kill.py -v ${case})
  set_tests_properties(e2e_capture_${case} PROPERTIES LABELS "e2e;no-sanitizer" TIMEOUT 180
    ENVIRONMENT "TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR};TAVELO_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endforeach()
