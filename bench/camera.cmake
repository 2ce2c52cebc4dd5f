# The camera driver emulation: JPEG encoding against libjpeg-turbo's cjpeg, and the cost of making frames.
if(TARGET camera_emulation_core)
  find_program(CJPEG_PROGRAM cjpeg)
  add_executable(camera_jpeg_bench ${CMAKE_CURRENT_LIST_DIR}/camera/JpegVersusCjpeg.cpp)
  target_link_libraries(camera_jpeg_bench PRIVATE camera_emulation_core platform_base)
  target_compile_definitions(camera_jpeg_bench PRIVATE CJPEG_PROGRAM="${CJPEG_PROGRAM}")

  add_executable(camera_frame_bench ${CMAKE_CURRENT_LIST_DIR}/camera/FrameBench.cpp)
  target_link_libraries(camera_frame_bench PRIVATE camera_emulation_core platform_base benchmark::benchmark
    benchmark::benchmark_main)
endif()
