# The stack of screens and every screen.
tavelo_camera_part(states
  SOURCES
    states/StateManager.cpp
  DEPS runtime)

tavelo_add_gtest(camera_states_tests
  SOURCES states/tests/StateManagerTest.cpp
  LIBS camera_states
  THREADED)
include(${CMAKE_CURRENT_LIST_DIR}/photo.cmake OPTIONAL)

# The send screen with its hand-overs, and its tests on the screens' test fixture.
target_sources(camera_states PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SendAsState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EmailCommandLine.cpp)
target_link_libraries(camera_states PUBLIC camera_launcher)

tavelo_add_gtest(camera_send_tests
  SOURCES
    ${photo_test_support}
    ${CMAKE_CURRENT_LIST_DIR}/tests/PhotoTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/SendAsStateTest.cpp
  LIBS camera_states platform_internal PkgConfig::TAVELO_GDI_LIBS
  THREADED)
if(TARGET camera_send_tests)
  target_include_directories(camera_send_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests
    ${CMAKE_CURRENT_LIST_DIR}/../ui/tests ${PROJECT_SOURCE_DIR}/platform/tests/gdi)
  target_compile_definitions(camera_send_tests PRIVATE
    GDI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/golden" GDI_ACTUAL_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    TAVELO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # The messaging programs are built with the substitutes (not in the ThreadSanitizer build).
  if(TARGET getMMSCtxMenuInfo)
    add_dependencies(camera_send_tests getMMSCtxMenuInfo tmail)
    target_compile_definitions(camera_send_tests PRIVATE MESSAGING_LIBRARY="$<TARGET_FILE:getMMSCtxMenuInfo>"
      MAIL_PROGRAM="$<TARGET_FILE:tmail>")
  endif()
endif()
