# Tests of the imaging library, through COM as the camera uses it. The area is linked whole so that its
# factory's registration with the class table is in the program.
tavelo_add_gtest(platform_imaging_tests
  SOURCES
    tests/imaging/PictureFiles.cpp
    tests/imaging/ImagingTest.cpp
  LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,platform_imaging> platform_window platform_internal
    PkgConfig::TAVELO_IMAGING_LIBS)
