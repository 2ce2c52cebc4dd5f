# Sound output: WAV sounds from memory or a file through SDL's audio (its dummy driver when headless), timed on
# the device clock and noted in the journal; the output volume.
pkg_check_modules(TAVELO_SOUND_LIBS REQUIRED IMPORTED_TARGET sdl2)

tavelo_platform_area(sound
  SOURCES
    src/sound/WavSound.cpp
    src/sound/SoundPlayer.cpp
    src/sound/sound.cpp
  DEPS kernel files
  LIBS PkgConfig::TAVELO_SOUND_LIBS)

include(tests/sound/tests.cmake OPTIONAL)
