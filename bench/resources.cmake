# Resources: the resource manager's loading sequence (texts, both containers) step by step and the first
# decode of every picture; and a PNG decoded through the imaging library against libpng directly, as a ratio.
# The real containers of the image are used when they are built, small generated ones otherwise.
if(TARGET camera_resources)
  pkg_check_modules(TAVELO_RESOURCE_BENCH_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)
  add_executable(bench_resources
    ${CMAKE_CURRENT_LIST_DIR}/resources/ResourcesBench.cpp
    ${CMAKE_SOURCE_DIR}/platform/tests/imaging/PictureFiles.cpp
    ${CMAKE_SOURCE_DIR}/camera/resources/tests/ResourceImages.cpp)
  target_include_directories(bench_resources PRIVATE ${CMAKE_SOURCE_DIR}/platform/tests/imaging
    ${CMAKE_SOURCE_DIR}/camera/resources/tests)
  target_link_libraries(bench_resources PRIVATE camera_resources platform_internal PkgConfig::TAVELO_RESOURCE_BENCH_LIBS)
  target_compile_definitions(bench_resources PRIVATE TAVELO_BUILT_IMAGE="${TAVELO_IMAGE_DIR}")
endif()
