# Still capture: the downscaler against libyuv's NV12 scaling of the same frame, and the JPEG writer.
if(TARGET camera_camera)
  find_library(TAVELO_LIBYUV yuv)
  if(TAVELO_LIBYUV)
    add_executable(bench_capture ${CMAKE_CURRENT_LIST_DIR}/capture/CaptureBench.cpp)
    target_link_libraries(bench_capture PRIVATE camera_camera platform_internal ${TAVELO_LIBYUV})
  endif()
endif()
