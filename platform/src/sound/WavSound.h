// Internal: the parts of a RIFF/WAVE image that playing it needs, read with every length checked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::sound {

struct WavSound {
  uint16_t channels = 0;       // 1 or 2
  uint32_t sampleRate = 0;     // frames a second
  uint16_t bitsPerSample = 0;  // 8 (unsigned) or 16 (signed, little-endian)
  const uint8_t* samples = nullptr;
  uint32_t sampleBytes = 0;  // whole frames only
  uint32_t imageBytes = 0;   // the RIFF image, header included

  uint32_t frameBytes() const { return static_cast<uint32_t>(channels) * (bitsPerSample / 8); }
  uint32_t frames() const { return frameBytes() ? sampleBytes / frameBytes() : 0; }
  // The playing time, rounded up to the next millisecond.
  uint32_t lengthMs() const;
};

// Images larger than this are refused.
constexpr uint32_t kMaxImageBytes = 64u * 1024 * 1024;

// The RIFF length of an image that starts with "RIFF", header included (8 + the stored size), or 0 when `bytes`
// does not start a RIFF image (at least 12 bytes must be readable). Bounds what parseWav may read.
uint32_t riffImageBytes(const uint8_t* bytes, size_t available);

// Reads the image in `bytes` (at most `size` bytes readable): the RIFF size must fit in `size`, the form must be
// WAVE, the "fmt " chunk PCM with 1 or 2 channels, 8 or 16 bits and a rate of 1000 to 192000, and the "data"
// chunk must lie inside the RIFF image. Chunks are walked on their even boundaries; unknown chunks are skipped.
bool parseWav(const uint8_t* bytes, size_t size, WavSound* sound);

}  // namespace platform::sound
