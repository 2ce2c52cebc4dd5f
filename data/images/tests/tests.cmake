# Checks of the built containers and the contact sheet of the artwork (contact-sheet.png in this build folder).
find_package(PNG REQUIRED)
set(artwork_tests_dir "${CMAKE_CURRENT_LIST_DIR}")
add_library(camera_artwork_check STATIC
  ${artwork_tests_dir}/BlobContents.cpp
  ${artwork_tests_dir}/PictureList.cpp
  ${artwork_tests_dir}/PngPicture.cpp
  ${artwork_tests_dir}/ContactSheet.cpp
  ${artwork_tests_dir}/WavInfo.cpp)
target_include_directories(camera_artwork_check PUBLIC ${artwork_tests_dir})
target_link_libraries(camera_artwork_check PUBLIC PNG::PNG)

add_executable(camera_contact_sheet ${artwork_tests_dir}/contact_sheet_main.cpp)
target_link_libraries(camera_contact_sheet PRIVATE camera_artwork_check)

set(artwork_sheet "${CMAKE_CURRENT_BINARY_DIR}/images/contact-sheet.png")
add_custom_command(
  OUTPUT "${artwork_sheet}"
  COMMAND camera_contact_sheet "${TAVELO_IMAGES_BLOB}" "${TAVELO_IMAGES_LIST}" "${artwork_sheet}"
  DEPENDS camera_contact_sheet "${TAVELO_IMAGES_BLOB}" "${TAVELO_IMAGES_LIST}"
  COMMENT "Contact sheet of images.blob"
  VERBATIM)
add_custom_target(camera_images_contact_sheet ALL DEPENDS "${artwork_sheet}")
add_dependencies(camera_images_contact_sheet camera_images)

if(COMMAND tavelo_add_gtest)
  tavelo_add_gtest(camera_artwork_tests
    SOURCES ${artwork_tests_dir}/ArtworkTest.cpp ${artwork_tests_dir}/BlobContentsTest.cpp
    LIBS camera_artwork_check)
  if(TARGET camera_artwork_tests)
    target_compile_definitions(camera_artwork_tests PRIVATE
      TAVELO_IMAGES_LIST="${TAVELO_IMAGES_LIST}"
      TAVELO_IMAGES_BLOB="${TAVELO_IMAGES_BLOB}"
      TAVELO_SOUNDS_BLOB="${TAVELO_APP_DIR}/Resources/sounds.blob")
    add_dependencies(camera_artwork_tests camera_images camera_sounds)
  endif()
endif()

# The same pictures through the phone's imaging factory, as the camera decodes them.
if(COMMAND tavelo_add_gtest AND TARGET platform)
  tavelo_add_gtest(camera_artwork_platform_tests SOURCES ${artwork_tests_dir}/PlatformDecodeTest.cpp
    LIBS camera_artwork_check platform)
  if(TARGET camera_artwork_platform_tests)
    target_compile_definitions(camera_artwork_platform_tests PRIVATE
      TAVELO_IMAGES_LIST="${TAVELO_IMAGES_LIST}"
      TAVELO_IMAGES_BLOB="${TAVELO_IMAGES_BLOB}")
    add_dependencies(camera_artwork_platform_tests camera_images)
  endif()
endif()
