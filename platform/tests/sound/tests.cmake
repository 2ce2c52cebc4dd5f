# Tests of the sound calls: WAV images, timing on the manual clock, the journal and the volume.
tavelo_add_gtest(platform_sound_tests
  SOURCES
    tests/sound/WavImages.cpp
    tests/sound/WavSoundTest.cpp
    tests/sound/SoundTest.cpp
  LIBS platform_sound platform_internal
  THREADED)
