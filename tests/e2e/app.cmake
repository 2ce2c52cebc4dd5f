# The camera's life, end to end: each test class is one ctest test.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(app_cases Boot YieldKeys PowerAndArbitration RefusedWhileHigherPriorityRuns SecondLauncher FocusRelaunch
    UnableToStartGerman UnableToStartSimplifiedChinese)
foreach(case ${app_cases})
  add_test(NAME e2e_app_${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/app/test_app_life.py -v ${case})
  set_tests_properties(e2e_app_${case} PROPERTIES LABELS "e2e;no-sanitizer" TIMEOUT 180
    ENVIRONMENT "TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR};TAVELO_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endforeach()
