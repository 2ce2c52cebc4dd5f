# The registry: one SQLite store per device, shared by its processes, with change notifications.
pkg_check_modules(TAVELO_SQLITE REQUIRED IMPORTED_TARGET sqlite3)

tavelo_platform_area(registry
  SOURCES
    src/registry/RegistryStore.cpp
    src/registry/RegistryNotifier.cpp
    src/registry/registry.cpp
  LIBS PkgConfig::TAVELO_SQLITE
)

# The registry tool: a library (the device control command runs the same code) and the program.
add_library(platform_regtool STATIC tools/regtool/Regtool.cpp)
target_include_directories(platform_regtool PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tools/regtool
  PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(platform_regtool PUBLIC platform)
add_executable(regtool tools/regtool/main.cpp)
target_link_libraries(regtool PRIVATE platform_regtool)

add_executable(registry_test_writer tests/registry/RegistryTestWriter.cpp)
target_link_libraries(registry_test_writer PRIVATE platform_registry platform_internal)

tavelo_add_gtest(platform_registry_test
  SOURCES tests/registry/RegistryTest.cpp tests/registry/RegtoolTest.cpp tools/regtool/Regtool.cpp
  LIBS platform_registry platform_internal PkgConfig::TAVELO_SQLITE)
if(TARGET platform_registry_test)
  target_include_directories(platform_registry_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools/regtool
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/registry)
endif()

tavelo_add_gtest(platform_registry_process_test
  SOURCES tests/registry/RegistryNotifyTest.cpp tests/registry/RegistryCrashTest.cpp
  LIBS platform_registry platform_internal PkgConfig::TAVELO_SQLITE
  THREADED)
target_include_directories(platform_registry_process_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/registry)
target_compile_definitions(platform_registry_process_test PRIVATE
  REGISTRY_TEST_WRITER="$<TARGET_FILE:registry_test_writer>")
add_dependencies(platform_registry_process_test registry_test_writer)
