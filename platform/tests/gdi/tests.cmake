# Tests of the drawing calls: conformance in the Wine manner and golden pictures (golden/; TAVELO_UPDATE_GOLDEN=1
# rewrites them on purpose). The window DC cases also link the window manager.
tavelo_add_gtest(platform_gdi_tests
  SOURCES
    tests/gdi/GoldenImage.cpp
    tests/gdi/GdiTestSupport.cpp
    tests/gdi/ObjectsTest.cpp
    tests/gdi/BlitTest.cpp
    tests/gdi/ShapeTest.cpp
    tests/gdi/TextTest.cpp
    tests/gdi/ClipTest.cpp
    tests/gdi/EscapeTest.cpp
    tests/gdi/DrawArgbTest.cpp
    tests/gdi/WindowDcTest.cpp
  LIBS platform_gdi platform_window platform_internal PkgConfig::TAVELO_GDI_LIBS)
if(TARGET platform_gdi_tests)
  target_compile_definitions(platform_gdi_tests PRIVATE
    GDI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden" GDI_ACTUAL_DIR="${CMAKE_CURRENT_BINARY_DIR}")
endif()

# Drawing from several threads at once; also run under ThreadSanitizer.
tavelo_add_gtest(platform_gdi_threaded_tests THREADED
  SOURCES
    tests/gdi/GoldenImage.cpp
    tests/gdi/GdiTestSupport.cpp
    tests/gdi/ThreadedTest.cpp
  LIBS platform_gdi platform_internal PkgConfig::TAVELO_GDI_LIBS)
if(TARGET platform_gdi_threaded_tests)
  target_compile_definitions(platform_gdi_threaded_tests PRIVATE
    GDI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden" GDI_ACTUAL_DIR="${CMAKE_CURRENT_BINARY_DIR}")
endif()
