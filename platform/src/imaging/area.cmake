# The imaging library: PNG (libpng) and JPEG (libjpeg) decoding, ARGB bitmaps, scaling, and drawing into DCs
# through the drawing area. Its factory registers itself with the COM class table.
pkg_check_modules(TAVELO_IMAGING_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)

tavelo_platform_area(imaging
  SOURCES
    src/imaging/Decoder.cpp
    src/imaging/Resample.cpp
    src/imaging/ArgbSource.cpp
    src/imaging/ArgbBitmap.cpp
    src/imaging/EncodedImage.cpp
    src/imaging/ImagingFactory.cpp
  DEPS com gdi files
  LIBS PkgConfig::TAVELO_IMAGING_LIBS)

include(tests/imaging/tests.cmake OPTIONAL)
