# Video clips, end to end: each test class is one ctest test.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(video_cases Record5s SharedNumbers SoundOff Muted)
foreach(case ${video_cases})
  add_test(NAME e2e_video_${case}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/video/test_video.py -v ${case})
  set_tests_properties(e2e_video_${case} PROPERTIES LABELS "e2e;no-sanitizer" TIMEOUT 300
    ENVIRONMENT "TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR};TAVELO_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endforeach()
