# The device area: the screen planes (video and overlay) that the display escapes, the camera driver emulation and
# the host share. The journal writer lives in the platform base.
# Frames are scaled and converted by libyuv.
find_library(TAVELO_LIBYUV yuv REQUIRED)
tavelo_platform_area(device SOURCES ${CMAKE_CURRENT_LIST_DIR}/planes.cpp LIBS ${TAVELO_LIBYUV})

tavelo_add_gtest(platform_device_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PlanesTest.cpp
  LIBS platform_device
  THREADED)

