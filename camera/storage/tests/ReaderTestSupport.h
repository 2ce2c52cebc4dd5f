// Helpers of the reader tests: the committed corpus, files placed on the device, the output of the independent
// tools, and small builders of EXIF blocks and clip boxes.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/Device.h"
#include "testsupport/TestDevice.h"

namespace readertest {

inline std::filesystem::path corpusFolder() {
  return READER_CORPUS_DIR;
}

inline std::string readHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Puts `bytes` on the phone memory as \ReaderTest\<name> and answers the device path.
inline std::u16string placeOnDevice(const std::string& name, const std::string& bytes) {
  testsupport::writeFile(platform::deviceRoot() / "root" / "ReaderTest" / name, bytes);
  std::u16string path = u"\\ReaderTest\\";
  for (char c : name) path += static_cast<char16_t>(static_cast<unsigned char>(c));
  return path;
}

// The standard output of a command (its standard error is dropped).
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

inline std::string quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// Big- or little-endian numbers into a byte string.
class Bytes {
 public:
  explicit Bytes(bool bigEndian = false) : m_big(bigEndian) {}
  Bytes& u8(uint8_t value) {
    m_data.push_back(static_cast<char>(value));
    return *this;
  }
  Bytes& u16(uint16_t value) {
    if (m_big) return u8(value >> 8).u8(value & 0xFF);
    return u8(value & 0xFF).u8(value >> 8);
  }
  Bytes& u32(uint32_t value) {
    if (m_big) return u16(value >> 16).u16(value & 0xFFFF);
    return u16(value & 0xFFFF).u16(value >> 16);
  }
  Bytes& text(const std::string& value) {
    m_data += value;
    return *this;
  }
  // Overwrites a 32-bit value already written.
  void put32(size_t at, uint32_t value) {
    Bytes patch(m_big);
    patch.u32(value);
    m_data.replace(at, 4, patch.str());
  }
  size_t size() const { return m_data.size(); }
  const std::string& str() const { return m_data; }

 private:
  bool m_big;
  std::string m_data;
};

// One IFD entry: tag, type, count, and the value field (4 bytes, already in the block's byte order).
struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;
};

// Appends an IFD at the end of `block` and answers its offset. The value of a SHORT entry goes in the first two
// bytes of its field.
inline uint32_t appendIfd(Bytes& block, const std::vector<Entry>& entries, uint32_t next) {
  const uint32_t at = static_cast<uint32_t>(block.size());
  block.u16(static_cast<uint16_t>(entries.size()));
  for (const Entry& entry : entries) {
    block.u16(entry.tag).u16(entry.type).u32(entry.count);
    if (entry.type == 3 && entry.count == 1)
      block.u16(static_cast<uint16_t>(entry.value)).u16(0);
    else
      block.u32(entry.value);
  }
  block.u32(next);
  return at;
}

// A JPEG file: SOI, the given segments (marker and payload), then a start of scan and a little scan data.
inline std::string jpegWith(const std::vector<std::pair<uint16_t, std::string>>& segments) {
  Bytes file(true);
  file.u16(0xFFD8);
  for (const auto& [marker, payload] : segments) {
    file.u16(marker).u16(static_cast<uint16_t>(payload.size() + 2)).text(payload);
  }
  file.u16(0xFFDA).u16(2).text(std::string("\x12\x34\xFF\x00\x56", 5)).u16(0xFFD9);
  return file.str();
}

// An ISO base media box.
inline std::string box(const char* type, const std::string& body) {
  Bytes out(true);
  out.u32(static_cast<uint32_t>(body.size() + 8)).text(std::string(type, 4)).text(body);
  return out.str();
}

// A version-0 mvhd with a timescale and a duration.
inline std::string mvhd(uint32_t timescale, uint32_t duration) {
  Bytes body(true);
  body.u32(0).u32(0).u32(0).u32(timescale).u32(duration);
  body.text(std::string(80, '\0'));
  return box("mvhd", body.str());
}

// A version-0 tkhd with a width and height (integer parts of the 16.16 fields).
inline std::string tkhd(uint32_t width, uint32_t height) {
  Bytes body(true);
  body.u32(0).text(std::string(72, '\0')).u32(width << 16).u32(height << 16);
  return box("tkhd", body.str());
}

}  // namespace readertest
