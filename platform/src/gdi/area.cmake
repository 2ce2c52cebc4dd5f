# Drawing: DCs, bitmaps, raster operations, pens, brushes, fonts and text (FreeType, fontconfig), clipping,
# window DCs and the display escapes.
pkg_check_modules(TAVELO_GDI_LIBS REQUIRED IMPORTED_TARGET GLOBAL freetype2 fontconfig libpng)

tavelo_platform_area(gdi
  SOURCES
    src/gdi/GdiObject.cpp
    src/gdi/Bitmap.cpp
    src/gdi/Brush.cpp
    src/gdi/FontEngine.cpp
    src/gdi/Font.cpp
    src/gdi/TextLayout.cpp
    src/gdi/DeviceContext.cpp
    src/gdi/Raster.cpp
    src/gdi/Trace.cpp
    src/gdi/WindowDc.cpp
    src/gdi/DrawArgb.cpp
    src/gdi/dc.cpp
    src/gdi/bitmap.cpp
    src/gdi/blit.cpp
    src/gdi/draw.cpp
    src/gdi/text.cpp
    src/gdi/clip.cpp
    src/gdi/escape.cpp
  DEPS kernel device
  LIBS PkgConfig::TAVELO_GDI_LIBS)

include(tests/gdi/tests.cmake OPTIONAL)
