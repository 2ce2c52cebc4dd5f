# The UI manager: a full-screen repaint of a typical screen and one corner button's repaint, each from the
# invalidation to the composed host frame, beside the host's compose step alone.
if(TARGET camera_ui AND TARGET host_core)
  add_executable(bench_ui ${CMAKE_CURRENT_LIST_DIR}/ui/UiBench.cpp
    ${CMAKE_SOURCE_DIR}/camera/ui/tests/TestResources.cpp)
  target_include_directories(bench_ui PRIVATE ${CMAKE_SOURCE_DIR}/camera/ui/tests ${CMAKE_SOURCE_DIR}/host/src)
  target_compile_definitions(bench_ui PRIVATE TAVELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(bench_ui PRIVATE camera_ui host_core platform_internal benchmark::benchmark
    PkgConfig::TAVELO_GDI_LIBS)
endif()
