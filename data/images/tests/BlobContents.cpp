/*
 * Reads a whole container file into memory and cuts it into entries, walking the index and the
 * payloads in step, since payloads have no offsets of their own. Every failing path leaves the
 * entry list empty. find() then searches that list in index order.
 */
#include "BlobContents.h"

#include <fstream>
#include <sstream>

namespace {

// Little-endian. The caller must make sure that four bytes exist at the offset.
uint32_t readWord(const std::string& bytes, size_t offset) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 3])) << 24;
}

}  // namespace

bool BlobContents::load(const std::string& path, std::string* error) {
  m_entries.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::ostringstream whole;
  whole << in.rdbuf();
  const std::string bytes = whole.str();
  if (bytes.size() < 8 || readWord(bytes, 0) != 0xDEADC0DEu) {
    *error = path + ": no container magic";
    return false;
  }
  // Held in 64 bits so that 8 + 8 * count cannot wrap for a count near 2^32.
  const uint64_t count = readWord(bytes, 4);
  if (count == 0) {
    *error = path + ": entry count 0";
    return false;
  }
  const uint64_t indexEnd = 8 + 8 * count;
  if (indexEnd > bytes.size()) {
    *error = path + ": index runs past the end of the file";
    return false;
  }
  uint64_t offset = indexEnd;
  for (uint64_t k = 0; k < count; ++k) {
    const uint32_t id = readWord(bytes, 8 + 8 * k);
    const uint64_t size = readWord(bytes, 12 + 8 * k);
    // An end equal to the file size is allowed, as is a payload of size 0.
    if (offset + size > bytes.size()) {
      *error = path + ": payload of id " + std::to_string(id) + " runs past the end of the file";
      m_entries.clear();
      return false;
    }
    m_entries.push_back({id, bytes.substr(offset, size)});
    offset += size;
  }
  // The sizes must use up the file exactly.
  if (offset != bytes.size()) {
    *error = path + ": " + std::to_string(bytes.size() - offset) + " bytes after the last payload";
    m_entries.clear();
    return false;
  }
  return true;
}

const BlobContents::Entry* BlobContents::find(uint32_t id) const {
  for (const Entry& entry : m_entries)
    if (entry.id == id) return &entry;
  return nullptr;
}
