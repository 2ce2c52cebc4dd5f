/*
 * Builds the file in memory, a 44-byte header and then the samples, with each number written low
 * byte first whatever the machine's byte order.
 */
#include "WavWriter.h"

namespace soundsynth {
namespace {

void put32(std::string* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(char((value >> shift) & 0xFF));
}

void put16(std::string* out, uint16_t value) {
  out->push_back(char(value & 0xFF));
  out->push_back(char(value >> 8));
}

}  // namespace

std::string wavImage(const std::vector<int16_t>& samples, uint32_t sampleRate) {
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  // Counts what follows this field: the 44 header bytes less the first 8, plus the data.
  put32(&out, 36 + dataBytes);
  out += "WAVEfmt ";
  put32(&out, 16);
  put16(&out, 1);  // PCM
  put16(&out, 1);  // mono
  put32(&out, sampleRate);
  put32(&out, sampleRate * 2);
  put16(&out, 2);
  put16(&out, 16);
  out += "data";
  put32(&out, dataBytes);
  // The cast keeps the bit pattern: -1 is written as FF FF.
  for (int16_t sample : samples) put16(&out, uint16_t(sample));
  return out;
}

}  // namespace soundsynth
