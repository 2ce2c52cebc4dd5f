# The application library: every part of the camera folder, the built-in English texts and the library's own
# allocation operators, as the module the launcher loads with LoadLibraryW("TaveloCamera").
include(${CMAKE_CURRENT_LIST_DIR}/../resources/texts/texts.cmake OPTIONAL)
get_property(parts GLOBAL PROPERTY TAVELO_CAMERA_PARTS)
set(part_objects "")
set(part_libs "")
foreach(part ${parts})
  list(APPEND part_objects $<TARGET_OBJECTS:${part}>)
  get_target_property(libs ${part} INTERFACE_LINK_LIBRARIES)
  foreach(lib ${libs})
    if(NOT lib MATCHES "^camera_")
      list(APPEND part_libs ${lib})
    endif()
  endforeach()
endforeach()
tavelo_add_module(TaveloCamera FOLDER app
  SOURCES ${part_objects} ${TAVELO_CAMERA_EXPORTS_SOURCE} ${TAVELO_CAMERA_OPERATOR_NEW_SOURCE}
    ${TAVELO_BUILTIN_TEXTS_SOURCE}
  LIBS platform ${part_libs})
target_include_directories(TaveloCamera PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_options(TaveloCamera PRIVATE ${TAVELO_CAMERA_OPERATOR_NEW_LINK_OPTIONS})
