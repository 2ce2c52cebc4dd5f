# The screens of the first picture: the bottom of the stack, the quick menu and the photo screen, with tests.
target_sources(camera_states PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MainState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainMenuState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewfinderAdapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhotoState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MovieState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../app/SoundMuter.cpp)
target_link_libraries(camera_states PUBLIC camera_ui camera_settings camera_resources camera_camera camera_storage)

# The UI toolkit's test support: a fresh device, drawn pictures, a window and captures of the bitmap.
set(photo_test_support
  ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/UiTestSupport.cpp
  ${PROJECT_SOURCE_DIR}/platform/tests/gdi/GoldenImage.cpp)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/TestResources.cpp)
  list(APPEND photo_test_support ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/TestResources.cpp)
endif()

tavelo_add_gtest(camera_photo_tests
  SOURCES
    ${photo_test_support}
    ${CMAKE_CURRENT_LIST_DIR}/tests/PhotoTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MainMenuStateTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PhotoStateTest.cpp
  LIBS camera_states platform_internal PkgConfig::TAVELO_GDI_LIBS
  THREADED)
if(TARGET camera_photo_tests)
  target_include_directories(camera_photo_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests
    ${CMAKE_CURRENT_LIST_DIR}/../ui/tests ${PROJECT_SOURCE_DIR}/platform/tests/gdi)
  target_compile_definitions(camera_photo_tests PRIVATE
    GDI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/golden" GDI_ACTUAL_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    TAVELO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
