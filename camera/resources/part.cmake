# The resource manager: pictures and sounds from the two containers, the texts, the GDI cache and custom texts.
tavelo_camera_part(resources
  SOURCES
    resources/BlobFile.cpp
  DEPS runtime
)

tavelo_add_gtest(camera_resources_tests
  SOURCES
    resources/tests/TestDevice.cpp
    resources/tests/BlobFileTest.cpp
  LIBS camera_resources platform_internal
)
