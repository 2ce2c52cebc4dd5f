# Time of day, UI language, locale and date and time formatting.
tavelo_platform_area(locale
  SOURCES
    src/locale/LocaleData.cpp
    src/locale/Picture.cpp
    src/locale/time.cpp
    src/locale/locale.cpp
  DEPS kernel files
)

tavelo_add_gtest(platform_locale_test
  SOURCES tests/locale/LocaleTest.cpp
  LIBS platform_locale platform_internal)
