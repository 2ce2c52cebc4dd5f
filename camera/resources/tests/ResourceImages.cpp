/*
 * Assembles little-endian file images in strings: the two put functions append integers, and
 * stringTable writes a header, one record per text, then the texts themselves.
 */
#include "ResourceImages.h"

#include "testsupport/TestDevice.h"

namespace resourcetest {

void putU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putU16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

std::string container(const std::vector<std::pair<uint32_t, std::string>>& entries) {
  return testsupport::container(entries);
}

std::string stringTable(const std::vector<std::pair<uint32_t, std::u16string>>& texts) {
  std::string out = "STRT";
  putU32(out, 1);
  putU32(out, static_cast<uint32_t>(texts.size()));
  // Offsets count from the start of the file: with two texts the first begins at 12 + 24 = 36.
  // Lengths are in UTF-16 units, offsets in bytes.
  uint32_t offset = static_cast<uint32_t>(12 + 12 * texts.size());
  for (const auto& [id, text] : texts) {
    putU32(out, id);
    putU32(out, offset);
    putU32(out, static_cast<uint32_t>(text.size()));
    offset += static_cast<uint32_t>(2 * text.size());
  }
  for (const auto& entry : texts)
    for (char16_t c : entry.second) putU16(out, static_cast<uint16_t>(c));
  return out;
}

}  // namespace resourcetest
