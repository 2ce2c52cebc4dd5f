// The WAV parser on outside bytes: what it answers must lie inside the bytes it was given.
#include <cstddef>
#include <cstdint>

#include "sound/WavSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 12) (void)platform::sound::riffImageBytes(data, size);
  platform::sound::WavSound sound;
  if (!platform::sound::parseWav(data, size, &sound)) return 0;
  if (sound.samples < data || sound.samples + sound.sampleBytes > data + size) __builtin_trap();
  if (sound.frameBytes() == 0 || sound.sampleBytes % sound.frameBytes() != 0) __builtin_trap();
  // Every sample byte is readable.
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < sound.sampleBytes; ++i) sum = static_cast<uint8_t>(sum + sound.samples[i]);
  (void)sound.lengthMs();
  return 0;
}
