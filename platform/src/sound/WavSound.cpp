/*
 * Reads PCM sound out of a RIFF/WAVE image without copying it. The RIFF header bounds the image
 * first, then the chunks inside that bound are walked until the data chunk is reached. The
 * resulting sound points into the caller's bytes, so those must outlive it. A refused image leaves
 * the caller's sound in its empty default state.
 */
#include "sound/WavSound.h"

#include <cstring>

namespace platform::sound {
namespace {

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Rounds up by adding sampleRate - 1: at 44100, 441 frames give 10 ms and 442 give 11. The product
// needs 64 bits, since 5,000,000 frames times 1000 passes 32.
uint32_t WavSound::lengthMs() const {
  if (sampleRate == 0) return 0;
  uint64_t ms = (static_cast<uint64_t>(frames()) * 1000 + sampleRate - 1) / sampleRate;
  return static_cast<uint32_t>(ms);
}

uint32_t riffImageBytes(const uint8_t* bytes, size_t available) {
  if (!bytes || available < 12 || std::memcmp(bytes, "RIFF", 4) != 0) return 0;
  // The 64-bit 8 keeps a stored size near 0xFFFFFFFF from wrapping to a small total.
  uint64_t total = 8ull + le32(bytes + 4);
  if (total > kMaxImageBytes) return 0;
  return static_cast<uint32_t>(total);
}

bool parseWav(const uint8_t* bytes, size_t size, WavSound* sound) {
  *sound = WavSound{};
  uint32_t image = riffImageBytes(bytes, size);
  if (image < 12 || image > size || std::memcmp(bytes + 8, "WAVE", 4) != 0) return false;

  bool haveFormat = false;
  WavSound found;
  found.imageBytes = image;
  uint64_t at = 12;
  while (at + 8 <= image) {
    const uint8_t* chunk = bytes + at;
    uint32_t length = le32(chunk + 4);
    uint64_t bodyEnd = at + 8 + static_cast<uint64_t>(length);
    if (bodyEnd > image) return false;
    const uint8_t* body = chunk + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16) return false;
      uint16_t format = le16(body);
      found.channels = le16(body + 2);
      found.sampleRate = le32(body + 4);
      found.bitsPerSample = le16(body + 14);
      uint16_t blockAlign = le16(body + 12);
      if (format != 1 || (found.channels != 1 && found.channels != 2) ||
          (found.bitsPerSample != 8 && found.bitsPerSample != 16) || found.sampleRate < 1000 ||
          found.sampleRate > 192000 || blockAlign != found.frameBytes())
        return false;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // Without a format, frameBytes() is 0 and the remainder below would divide by zero.
      if (!haveFormat) return false;
      found.samples = body;
      found.sampleBytes = length - length % found.frameBytes();
      *sound = found;
      return true;
    }
    // An odd body has a pad byte: a 17-byte body ending at 37 puts the next chunk at 38.
    at = bodyEnd + (length & 1);
  }
  return false;
}

}  // namespace platform::sound
