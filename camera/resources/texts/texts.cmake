# The built-in English texts: texts/english.txt becomes a C++ source that defines the module's own string table
# (the exported PlatformStringTable and PlatformStringTableSize that LoadStringW reads for the module itself).
# The TaveloCamera module lists ${TAVELO_BUILTIN_TEXTS_SOURCE} among its own sources, so that the exported table
# is linked into the module and not left behind in a static library.
set(TAVELO_ENGLISH_TEXTS "${CMAKE_CURRENT_LIST_DIR}/english.txt")
set(TAVELO_BUILTIN_TEXTS_SOURCE "${CMAKE_BINARY_DIR}/camera/resources/BuiltinTexts.cpp")
add_custom_command(
  OUTPUT "${TAVELO_BUILTIN_TEXTS_SOURCE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/camera/resources"
  COMMAND strtab embed "${TAVELO_ENGLISH_TEXTS}" "${TAVELO_BUILTIN_TEXTS_SOURCE}"
  DEPENDS strtab "${TAVELO_ENGLISH_TEXTS}"
  COMMENT "Built-in English texts"
  VERBATIM)
set_source_files_properties("${TAVELO_BUILTIN_TEXTS_SOURCE}" PROPERTIES GENERATED TRUE)

# The texts' own checks: the embedded table as LoadStringW reads it from the program, and every language library
# (built by data/languages/languages.cmake) against it.
tavelo_add_gtest(camera_texts_tests
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/tests/TextTablesTest.cpp"
    "${TAVELO_BUILTIN_TEXTS_SOURCE}"
  LIBS platform platform_internal
)
target_include_directories(camera_texts_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/..")
# LoadStringW finds the program's own table among its exported symbols.
set_target_properties(camera_texts_tests PROPERTIES ENABLE_EXPORTS ON)
# Whichever of this file and data/languages/languages.cmake comes second makes the tests wait for the libraries.
if(TARGET camera_languages)
  add_dependencies(camera_texts_tests camera_languages)
endif()
