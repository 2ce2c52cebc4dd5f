# Text: DrawTextW of one 30-character line (FreeType through the glyph cache, blended into a 32-bit bitmap)
# against FreeType loading and rendering the same characters itself.
if(TARGET platform_gdi)
  add_executable(bench_gdi_text ${CMAKE_CURRENT_LIST_DIR}/gdi/TextBench.cpp)
  target_link_libraries(bench_gdi_text PRIVATE platform_gdi benchmark::benchmark PkgConfig::TAVELO_GDI_LIBS)
endif()
