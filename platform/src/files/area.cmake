# Files, directories, volumes and the device's state.
tavelo_platform_area(files
  SOURCES
    src/files/DeviceState.cpp
)

tavelo_add_gtest(platform_files_devicestate_test
  SOURCES tests/files/DeviceStateTest.cpp
  LIBS platform_files platform_internal)
