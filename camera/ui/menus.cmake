# The menus (quick menu icon bar and sub menu, settings lists with their paging arrows) and the frozen picture
# of the capture screens, with their tests.
target_sources(camera_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PagingMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IconBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SubMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsValueList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FreezeImage.cpp)
# The icon bar, the settings lists and the frozen picture read settings.
target_link_libraries(camera_ui PUBLIC camera_settings)

# The UI toolkit's test support: a fresh device, drawn pictures, a window and captures of the bitmap.
set(menu_test_support
  ${CMAKE_CURRENT_LIST_DIR}/tests/UiTestSupport.cpp
  ${PROJECT_SOURCE_DIR}/platform/tests/gdi/GoldenImage.cpp)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/TestResources.cpp)
  list(APPEND menu_test_support ${CMAKE_CURRENT_LIST_DIR}/tests/TestResources.cpp)
endif()

tavelo_add_gtest(camera_ui_menu_tests
  SOURCES
    ${menu_test_support}
    ${CMAKE_CURRENT_LIST_DIR}/tests/MenuTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/SettingsListTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/FreezeImageTest.cpp
  LIBS camera_ui platform_internal PkgConfig::TAVELO_GDI_LIBS
  THREADED)
if(TARGET camera_ui_menu_tests)
  target_include_directories(camera_ui_menu_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests
    ${PROJECT_SOURCE_DIR}/platform/tests/gdi)
  target_compile_definitions(camera_ui_menu_tests PRIVATE
    GDI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/golden" GDI_ACTUAL_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    TAVELO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
