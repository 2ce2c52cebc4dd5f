/*
 * Turns manifest text into entries, and payloads into the bytes of a container. parseManifest goes
 * through the text line by line and stops at the first bad one. buildContainer adds up the size
 * before it writes, so the later casts to 32 bits lose nothing. The two share no state: the caller
 * loads the files the entries name and passes their bytes on.
 */
#include "BlobWriter.h"

#include <cerrno>
#include <cstdlib>
#include <set>

namespace blobpack {
namespace {

void putU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool parseId(const std::string& text, uint32_t* id) {
  // 4294967295 has ten digits, so longer text cannot fit and strtoull stays far from overflow. The
  // digit check also refuses the signs and spaces strtoull would accept.
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (value > 0xFFFFFFFFull) return false;
  *id = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

bool parseManifest(const std::string& text, std::vector<ManifestEntry>* entries, std::string* error) {
  constexpr const char kRawPrefix[] = "raw-argb:";
  std::set<uint32_t> seen;
  size_t start = 0;
  int lineNumber = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Without a final newline, end is text.size(), so this steps past it and the loop stops.
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    ManifestEntry entry;
    entry.line = lineNumber;
    if (tab == std::string::npos || !parseId(line.substr(0, tab), &entry.id)) {
      *error = "line " + std::to_string(lineNumber) + ": expected ID<TAB>PATH";
      return false;
    }
    entry.path = line.substr(tab + 1);
    if (entry.path.rfind(kRawPrefix, 0) == 0) {
      entry.rawArgb = true;
      // sizeof counts the closing zero, so 9 characters go.
      entry.path.erase(0, sizeof kRawPrefix - 1);
    }
    if (entry.path.empty()) {
      *error = "line " + std::to_string(lineNumber) + ": empty path";
      return false;
    }
    if (!seen.insert(entry.id).second) {
      *error = "line " + std::to_string(lineNumber) + ": id " + std::to_string(entry.id) + " given twice";
      return false;
    }
    entries->push_back(entry);
  }
  return true;
}

bool buildContainer(const std::vector<std::pair<uint32_t, std::string>>& payloads, std::string* out,
                    std::string* error) {
  if (payloads.empty()) {
    *error = "no entries: a container needs at least one";
    return false;
  }
  // 8 bytes of header and 8 per index pair: payloads of 3, 0 and 5 bytes give 8 + 24 + 8 = 40.
  uint64_t total = 8 + 8ull * payloads.size();
  for (const auto& [id, bytes] : payloads) total += bytes.size();
  if (total > 0xFFFFFFFFull) {
    *error = "the container would exceed 4 GB";
    return false;
  }
  out->clear();
  out->reserve(static_cast<size_t>(total));
  putU32(*out, 0xDEADC0DEu);
  putU32(*out, static_cast<uint32_t>(payloads.size()));
  for (const auto& [id, bytes] : payloads) {
    putU32(*out, id);
    putU32(*out, static_cast<uint32_t>(bytes.size()));
  }
  for (const auto& entry : payloads) out->append(entry.second);
  return true;
}

}  // namespace blobpack
