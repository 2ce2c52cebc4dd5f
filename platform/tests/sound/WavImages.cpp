/*
 * Builds WAV images in memory byte by byte, with numbers in little-endian order on any host. The
 * pieces nest: pcmSound() makes a format body and samples, wraps each in a chunk and puts riff()
 * around them. Nothing is checked, so tests can also build malformed images from the same pieces.
 */
#include "WavImages.h"

namespace soundtest {

void putU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putU16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

std::string chunk(const char* id, const std::string& body) {
  std::string out(id, 4);
  putU32(out, static_cast<uint32_t>(body.size()));
  out += body;
  // The pad byte is not counted in the length word: a body of 3 bytes says 3 but takes up 4.
  if (body.size() % 2) out.push_back('\0');
  return out;
}

std::string formatBody(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign) {
  if (blockAlign == 0) blockAlign = static_cast<uint16_t>(channels * bits / 8);
  std::string out;
  putU16(out, format);
  putU16(out, channels);
  putU32(out, rate);
  putU32(out, rate * blockAlign);
  putU16(out, blockAlign);
  putU16(out, bits);
  return out;
}

std::string riff(const std::string& chunks) {
  std::string out = "RIFF";
  // The 4 counts the WAVE id; the first 8 bytes are left out.
  putU32(out, static_cast<uint32_t>(4 + chunks.size()));
  return out + "WAVE" + chunks;
}

std::string pcmSound(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames) {
  std::string samples;
  for (uint32_t i = 0; i < frames; ++i) {
    // The wave changes sides every 20 frames, whatever the rate.
    bool high = (i / 20) % 2 == 0;
    for (uint16_t c = 0; c < channels; ++c) {
      if (bits == 8) {
        samples.push_back(static_cast<char>(high ? 0xC0 : 0x40));
      } else {
        // 16-bit samples are signed, while 8-bit ones swing around 0x80.
        putU16(samples, static_cast<uint16_t>(high ? 8000 : -8000));
      }
    }
  }
  return riff(chunk("fmt ", formatBody(1, channels, rate, bits)) + chunk("data", samples));
}

}  // namespace soundtest
