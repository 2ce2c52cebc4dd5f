# The picture container: every SVG under svg/ (written by generate.py from its table and listed in ids.txt) is
# rendered with rsvg-convert at the size ids.txt gives; the splash pictures become raw 0xAARRGGBB blocks; blobpack
# packs them into Resources/images.blob of the camera's installed tree.
find_program(TAVELO_RSVG_CONVERT rsvg-convert REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TAVELO_IMAGES_SOURCE "${CMAKE_CURRENT_LIST_DIR}")
set(TAVELO_IMAGES_WORK "${CMAKE_CURRENT_BINARY_DIR}/images")
set(TAVELO_IMAGES_BLOB "${TAVELO_APP_DIR}/Resources/images.blob")
set(TAVELO_IMAGES_LIST "${TAVELO_IMAGES_SOURCE}/ids.txt")
file(MAKE_DIRECTORY "${TAVELO_IMAGES_WORK}" "${TAVELO_APP_DIR}/Resources")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TAVELO_IMAGES_LIST}")

file(STRINGS "${TAVELO_IMAGES_LIST}" image_lines REGEX "^[0-9]")
set(image_outputs)
set(image_manifest "")
foreach(line IN LISTS image_lines)
  string(REPLACE "\t" ";" fields "${line}")
  list(GET fields 0 id)
  list(GET fields 1 stem)
  list(GET fields 2 size)
  list(GET fields 3 kind)
  string(REPLACE "x" ";" size "${size}")
  list(GET size 0 width)
  list(GET size 1 height)
  set(svg "${TAVELO_IMAGES_SOURCE}/svg/${stem}.svg")
  set(png "${TAVELO_IMAGES_WORK}/${stem}.png")
  add_custom_command(
    OUTPUT "${png}"
    COMMAND ${TAVELO_RSVG_CONVERT} --width ${width} --height ${height} --format png --output "${png}" "${svg}"
    DEPENDS "${svg}"
    VERBATIM)
  if(kind STREQUAL "raw")
    set(raw "${TAVELO_IMAGES_WORK}/${stem}.argb")
    add_custom_command(
      OUTPUT "${raw}"
      COMMAND ${Python3_EXECUTABLE} "${TAVELO_IMAGES_SOURCE}/png2argb.py" "${png}" "${raw}" ${width} ${height}
      DEPENDS "${png}" "${TAVELO_IMAGES_SOURCE}/png2argb.py"
      VERBATIM)
    list(APPEND image_outputs "${raw}")
    string(APPEND image_manifest "${id}\traw-argb:${stem}.argb\n")
  else()
    list(APPEND image_outputs "${png}")
    string(APPEND image_manifest "${id}\t${stem}.png\n")
  endif()
endforeach()

set(image_manifest_file "${TAVELO_IMAGES_WORK}/images.manifest")
file(GENERATE OUTPUT "${image_manifest_file}" CONTENT "${image_manifest}")

add_custom_command(
  OUTPUT "${TAVELO_IMAGES_BLOB}"
  COMMAND blobpack "${TAVELO_IMAGES_BLOB}" "${image_manifest_file}"
  DEPENDS blobpack ${image_outputs} "${image_manifest_file}" "${TAVELO_IMAGES_LIST}"
  COMMENT "Picture container images.blob"
  VERBATIM)
add_custom_target(camera_images ALL DEPENDS "${TAVELO_IMAGES_BLOB}")

include("${CMAKE_CURRENT_LIST_DIR}/tests/tests.cmake" OPTIONAL)
