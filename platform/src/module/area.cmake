# Modules: the loader, entry points, exports and string tables; and the strtab tool that builds the tables.
set(module_deps)
if(TARGET platform_kernel)
  list(APPEND module_deps kernel)
endif()
tavelo_platform_area(module
  SOURCES
    src/module/module.cpp
    src/module/Loader.cpp
    src/module/ModuleSearch.cpp
    src/module/StringTable.cpp
  DEPS ${module_deps}
  LIBS ${CMAKE_DL_LIBS})

add_subdirectory(tools/strtab)
add_subdirectory(tests/module)
