# The device area: the screen planes (video and overlay) that the display escapes, the camera driver emulation and
# the host share. The journal writer lives in the platform base.
tavelo_platform_area(device SOURCES ${CMAKE_CURRENT_LIST_DIR}/planes.cpp)

tavelo_add_gtest(platform_device_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PlanesTest.cpp
  LIBS platform_device
  THREADED)

# The video plane converts a frame per preview tick; let the compiler vectorise its row loops.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/planes.cpp PROPERTIES COMPILE_OPTIONS "-O3")
