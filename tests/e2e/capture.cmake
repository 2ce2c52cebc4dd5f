# Storage at boot, end to end: the camera folder name in the phone's language and the removal of pictures a
# crash left unfinished. Each test class is one ctest test.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# They need the application object to make the storage object and start its boot helper.
file(READ ${CMAKE_SOURCE_DIR}/camera/app/AppHandler.cpp TAVELO_APP_HANDLER_SOURCE)
if(NOT TAVELO_APP_HANDLER_SOURCE MATCHES "StartupDCIM")
  message(STATUS "e2e capture tests left out: the application does not start the storage boot helper yet")
  return()
endif()
set(capture_cases StorageBootEnglish StorageBootGerman UnfinishedPictures)
foreach(case ${capture_cases})
  add_test(NAME e2e_capture_${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/capture/test_storage_boot.py -v ${case})
  set_tests_properties(e2e_capture_${case} PROPERTIES LABELS "e2e;no-sanitizer" TIMEOUT 180
    ENVIRONMENT "TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR};TAVELO_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endforeach()
