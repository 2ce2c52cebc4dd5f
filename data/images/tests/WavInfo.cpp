/*
 * Walks the RIFF chunks from offset 12, takes the format from "fmt " and stops at the first "data"
 * chunk, recording where its samples lie. Other chunks are skipped. The getters are meaningful
 * only after parse() returns true, since a late failure can leave format fields set.
 */
#include "WavInfo.h"

namespace {

uint32_t word32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

uint16_t word16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

}  // namespace

bool WavInfo::parse(const std::string& bytes, std::string* error) {
  *this = WavInfo();
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    *error = "not a RIFF/WAVE image";
    return false;
  }
  // The RIFF size leaves out its own first 8 bytes, so a 144-byte image must say 136.
  if (uint64_t(word32(bytes, 4)) + 8 != bytes.size()) {
    *error = "RIFF size does not match the image";
    return false;
  }
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const uint64_t size = word32(bytes, at + 4);
    if (at + 8 + size > bytes.size()) {
      *error = "chunk '" + id + "' runs past the end";
      return false;
    }
    if (id == "fmt ") {
      // The fields read below end 16 bytes into the chunk.
      if (size < 16) {
        *error = "format chunk too short";
        return false;
      }
      m_formatTag = word16(bytes, at + 8);
      m_channels = word16(bytes, at + 10);
      m_sampleRate = word32(bytes, at + 12);
      m_byteRate = word32(bytes, at + 16);
      m_blockAlign = word16(bytes, at + 20);
      m_bitsPerSample = word16(bytes, at + 22);
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) {
        *error = "sample data before the format chunk";
        return false;
      }
      m_dataBytes = uint32_t(size);
      m_dataOffset = at + 8;
      return true;
    }
    // Chunks are padded to even length: a size of 5 advances by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  *error = "no data chunk";
  return false;
}

uint32_t WavInfo::durationMs() const {
  // Avoids a division by zero, also for a WavInfo that was never parsed.
  if (m_byteRate == 0) return 0;
  return uint32_t(uint64_t(m_dataBytes) * 1000 / m_byteRate);
}
