# The settings property store and the phone's platform defaults.
tavelo_camera_part(settings
  SOURCES
    settings/PropertyTable.cpp
    settings/RegistryKey.cpp
    settings/Settings.cpp
  DEPS runtime
)

tavelo_add_gtest(camera_settings_tests
  SOURCES
    settings/tests/FreshDevice.cpp
    settings/tests/SettingsTest.cpp
  LIBS camera_settings platform_internal
)

tavelo_add_gtest(camera_settings_thread_tests
  SOURCES
    settings/tests/FreshDevice.cpp
    settings/tests/SettingsThreadsTest.cpp
  LIBS camera_settings platform_internal
  THREADED
)
