# The user interface end to end: the boot picture on the overlay and the first screen, from screenshots.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(case Splash VideoSplash FirstScreen)
  add_test(NAME e2e_ui_${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/ui/test_ui_screens.py -v ${case})
  set_tests_properties(e2e_ui_${case} PROPERTIES LABELS "e2e;no-sanitizer" TIMEOUT 180
    ENVIRONMENT "TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR};TAVELO_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endforeach()
