# Language libraries: each readable source CameraXXXX.txt (lines "ID<TAB>TEXT", the ids of the built-in English
# table) becomes the string-table file Languages/CameraXXXX.dll in the camera's installed tree, named by the stem
# the resource manager chooses for the phone's UI language. US English, the library of every language without one
# of its own, is the built-in English table itself.
set(TAVELO_LANGUAGE_STEMS 0407 040c 0c0a 0410 0419 0804 0404 0413 041d 0406 0414 040b 0405 040e 0416 0816 0408 0412 0C04 0409)
set(TAVELO_LANGUAGE_DIR "${TAVELO_APP_DIR}/Languages")

set(language_outputs)
foreach(stem ${TAVELO_LANGUAGE_STEMS})
  if(stem STREQUAL "0409")
    set(source "${PROJECT_SOURCE_DIR}/camera/resources/texts/english.txt")
  else()
    set(source "${CMAKE_CURRENT_LIST_DIR}/Camera${stem}.txt")
  endif()
  set(output "${TAVELO_LANGUAGE_DIR}/Camera${stem}.dll")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${TAVELO_LANGUAGE_DIR}"
    COMMAND strtab compile "${source}" "${output}"
    DEPENDS strtab "${source}"
    COMMENT "Language library Camera${stem}"
    VERBATIM)
  list(APPEND language_outputs "${output}")
endforeach()
add_custom_target(camera_languages ALL DEPENDS ${language_outputs})
if(TARGET camera_texts_tests)
  add_dependencies(camera_texts_tests camera_languages)
endif()
