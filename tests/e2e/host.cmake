# The device host end to end: the demo on fresh device folders, driven through devicectl only.
set(host_e2e_dir ${CMAKE_CURRENT_SOURCE_DIR}/host)

function(host_e2e_program name source)
  add_executable(${name} ${source})
  target_include_directories(${name} PRIVATE ${host_e2e_dir} ${CMAKE_SOURCE_DIR}/devices/demo)
  target_link_libraries(${name} PRIVATE host_core GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE DEVICECTL="$<TARGET_FILE:devicectl>"
                                             TAVELO_DEMO="$<TARGET_FILE:tavelo-demo>")
  add_dependencies(${name} devicectl tavelo-demo host)
endfunction()

host_e2e_program(host_e2e_tests ${host_e2e_dir}/HostEndToEndTest.cpp)
gtest_discover_tests(host_e2e_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX e2e_
  PROPERTIES LABELS e2e TIMEOUT 120 ENVIRONMENT "TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR}")

host_e2e_program(host_sdl_e2e_tests ${host_e2e_dir}/HostSdlTest.cpp)
add_test(NAME e2e_host_sdl_under_xvfb COMMAND ${host_e2e_dir}/run-under-xvfb.sh $<TARGET_FILE:host_sdl_e2e_tests>)
# SDL and the X libraries keep allocations to the end of the process, which the leak checker would report.
set_tests_properties(e2e_host_sdl_under_xvfb PROPERTIES LABELS "e2e;no-sanitizer" SKIP_RETURN_CODE 77 TIMEOUT 120
  ENVIRONMENT "TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR}")
