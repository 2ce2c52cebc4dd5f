# The resource manager: pictures and sounds from the two containers, the texts, the GDI cache and custom texts.
tavelo_camera_part(resources
  SOURCES
    resources/BlobFile.cpp
    resources/ResourceManager.cpp
  DEPS runtime
)

# The tests carry a small built-in table of their own (the program's exported string table), so that the
# fall-back to the built-in texts is checked against known texts.
set(TAVELO_RESOURCE_TEST_TEXTS_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/resources/tests/BuiltinTestTexts.cpp")
add_custom_command(
  OUTPUT "${TAVELO_RESOURCE_TEST_TEXTS_SOURCE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/resources/tests"
  COMMAND strtab embed "${CMAKE_CURRENT_LIST_DIR}/tests/builtin-texts.txt" "${TAVELO_RESOURCE_TEST_TEXTS_SOURCE}"
  DEPENDS strtab "${CMAKE_CURRENT_LIST_DIR}/tests/builtin-texts.txt"
  COMMENT "Built-in texts of the resource tests"
  VERBATIM)

pkg_check_modules(TAVELO_RESOURCE_TEST_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)
tavelo_add_gtest(camera_resources_tests
  SOURCES
    resources/tests/ResourceImages.cpp
    resources/tests/TestDevice.cpp
    resources/tests/BlobFileTest.cpp
    resources/tests/ResourceManagerTest.cpp
    ${CMAKE_SOURCE_DIR}/platform/tests/imaging/PictureFiles.cpp
    "${TAVELO_RESOURCE_TEST_TEXTS_SOURCE}"
  LIBS camera_resources platform_internal PkgConfig::TAVELO_RESOURCE_TEST_LIBS
  THREADED
)
if(TARGET camera_resources_tests)
  # LoadStringW finds the program's own table among its exported symbols.
  set_target_properties(camera_resources_tests PROPERTIES ENABLE_EXPORTS ON)
  # The small PNG maker of the imaging tests.
  target_include_directories(camera_resources_tests PRIVATE ${CMAKE_SOURCE_DIR}/platform/tests/imaging)
endif()
