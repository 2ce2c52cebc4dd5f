# Files, folders, volumes, stream devices and the device's state.
tavelo_platform_area(files
  SOURCES
    src/files/DeviceState.cpp
    src/files/Paths.cpp
    src/files/FileInfo.cpp
    src/files/FileObject.cpp
    src/files/Volumes.cpp
    src/files/Wildcard.cpp
    src/files/StreamDevices.cpp
    src/files/file.cpp
    src/files/directory.cpp
    src/files/find.cpp
    src/files/volume.cpp
  DEPS kernel registry
)

tavelo_add_gtest(platform_files_devicestate_test
  SOURCES tests/files/DeviceStateTest.cpp
  LIBS platform_files platform_internal)

tavelo_add_gtest(platform_files_test
  SOURCES
    tests/files/FileErrorTest.cpp
    tests/files/FileTest.cpp
    tests/files/PathEscapeTest.cpp
    tests/files/FindTest.cpp
    tests/files/CardTest.cpp
  LIBS platform_files platform_locale platform_internal)
