# Still capture and saving, the JPEG writer and the picture tools, added to the camera pipeline's library.
target_sources(camera_camera PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/StillImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StillCapture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DaxStillCamera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AsyncDataWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoCapture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DaxVideoCamera.cpp)
pkg_check_modules(TAVELO_CAPTURE_JPEG REQUIRED IMPORTED_TARGET libjpeg)
# Pictures are saved through the storage object's hidden folder (the storage part is made after this one).
target_link_libraries(camera_camera PUBLIC PkgConfig::TAVELO_CAPTURE_JPEG camera_storage)

tavelo_add_gtest(camera_capture_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/CaptureDevice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/StillImageTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/StillCaptureTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/JpegWriterTest.cpp
  LIBS camera_camera platform_internal PkgConfig::TAVELO_CAPTURE_JPEG)

tavelo_add_gtest(camera_video_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/CaptureDevice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AsyncDataWriterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/VideoCaptureTest.cpp
  LIBS camera_camera platform_internal
  THREADED)
