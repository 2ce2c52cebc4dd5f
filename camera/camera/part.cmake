# The camera pipeline: the camera manager, the driver wrapper with its thread, the live viewfinder side.
tavelo_camera_part(camera
  SOURCES
    camera/CameraManager.cpp
    camera/CameraDax.cpp
    camera/CameraDaxLive.cpp
  DEPS runtime settings resources ui)

# The viewfinder's layers belong to the UI toolkit's library.
if(TARGET camera_ui)
  include(${CMAKE_CURRENT_LIST_DIR}/../ui/viewfinder.cmake)
endif()

# The still-capture path and its tests, when present.
include(${CMAKE_CURRENT_LIST_DIR}/capture.cmake OPTIONAL)

# Two stand-ins for the driver library, driven by the tests: a complete one (installed on the test device as
# "DaxCameraEmu") and one that lacks Camera_FlashLight (installed as "DaxCamera1").
foreach(variant full partial)
  add_library(camera_fake_driver_${variant} SHARED ${CMAKE_CURRENT_LIST_DIR}/tests/fake/FakeDriver.cpp)
  target_include_directories(camera_fake_driver_${variant} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/fake
    $<TARGET_PROPERTY:platform,INTERFACE_INCLUDE_DIRECTORIES>)
  set_target_properties(camera_fake_driver_${variant} PROPERTIES CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fakedriver/${variant})
endforeach()
set_target_properties(camera_fake_driver_full PROPERTIES OUTPUT_NAME DaxCameraEmu)
set_target_properties(camera_fake_driver_partial PROPERTIES OUTPUT_NAME DaxCamera1)
target_compile_definitions(camera_fake_driver_partial PRIVATE FAKE_DRIVER_WITHOUT_FLASHLIGHT=1)

tavelo_add_gtest(camera_camera_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/CameraDaxTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/CameraManagerTest.cpp
  LIBS camera_camera platform_internal
  THREADED)
if(TARGET camera_camera_tests)
  target_include_directories(camera_camera_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/fake)
  target_compile_definitions(camera_camera_tests PRIVATE
    FAKE_DRIVER_FULL="$<TARGET_FILE:camera_fake_driver_full>"
    FAKE_DRIVER_PARTIAL="$<TARGET_FILE:camera_fake_driver_partial>")
  add_dependencies(camera_camera_tests camera_fake_driver_full camera_fake_driver_partial)
endif()

tavelo_add_gtest(camera_viewfinder_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ViewfinderTest.cpp
  LIBS camera_ui camera_camera camera_ui
  THREADED)
if(TARGET camera_viewfinder_tests)
  target_include_directories(camera_viewfinder_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
