# Tests of the UI toolkit: the UI manager's paint passes with counting widgets, every widget's behaviour, the
# overlay controller and the splash, and golden pictures of each layout (golden/; TAVELO_UPDATE_GOLDEN=1 rewrites
# them on purpose).
set(ui_test_support
  ui/tests/UiTestSupport.cpp
  ui/tests/TestResources.cpp
  ${PROJECT_SOURCE_DIR}/platform/tests/gdi/GoldenImage.cpp)

tavelo_add_gtest(camera_ui_tests
  SOURCES
    ${ui_test_support}
    ui/tests/UiManagerTest.cpp
    ui/tests/WidgetTest.cpp
    ui/tests/MDPControlTest.cpp
    ui/tests/StartupSplashTest.cpp
    ui/tests/GoldenTest.cpp
    ui/tests/ResourceManagerSourceTest.cpp
  LIBS camera_ui platform_internal PkgConfig::TAVELO_GDI_LIBS
  THREADED)
if(TARGET camera_ui_tests)
  target_include_directories(camera_ui_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/platform/tests/gdi)
  target_compile_definitions(camera_ui_tests PRIVATE
    GDI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden" GDI_ACTUAL_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    TAVELO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
