/*
 * Reads and writes the binary string table: a 12-byte header, then 12-byte entries of id, offset
 * and length, then the texts as UTF-16 little-endian. A source text goes through parseSource into
 * an ordered map, and build turns that map into an image. An image read back must pass parse
 * before find is used, because find trusts the offsets and the id order that parse checked.
 */
#include "StringTable.h"

#include <charconv>
#include <cstring>

#include "platform/wstring.h"

namespace platform {
namespace {

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t readU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void writeU32(std::vector<unsigned char>& out, size_t at, uint32_t value) {
  out[at] = static_cast<unsigned char>(value);
  out[at + 1] = static_cast<unsigned char>(value >> 8);
  out[at + 2] = static_cast<unsigned char>(value >> 16);
  out[at + 3] = static_cast<unsigned char>(value >> 24);
}

bool fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

}  // namespace

// Fills `table` only after the last check, so a refused image leaves it as it was. With two
// entries the texts start at 12 + 2 * 12 = 36; a text of 3 units at offset 36 then needs an image
// of at least 42 bytes.
bool StringTable::parse(const unsigned char* data, size_t size, StringTable& table, std::string* why) {
  if (!data || size < kHeaderSize) return fail(why, "shorter than the header");
  if (std::memcmp(data, "STRT", 4) != 0) return fail(why, "bad magic");
  if (readU32(data + 4) != kVersion) return fail(why, "unknown version");
  uint64_t count = readU32(data + 8);
  // 64-bit arithmetic: a count near 2^32 must not wrap around the size check.
  uint64_t textsStart = kHeaderSize + count * kEntrySize;
  if (textsStart > size) return fail(why, "entries run past the end");
  uint64_t previousId = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const unsigned char* entry = data + kHeaderSize + i * kEntrySize;
    uint64_t id = readU32(entry);
    uint64_t offset = readU32(entry + 4);
    uint64_t length = readU32(entry + 8);
    // Strictly ascending ids rule out duplicates and are what the binary search in find depends
    // on.
    if (i > 0 && id <= previousId) return fail(why, "ids not ascending");
    if (offset < textsStart || offset + length * 2 > size) return fail(why, "text outside the table");
    previousId = id;
  }
  table.m_data = data;
  table.m_size = size;
  table.m_count = static_cast<uint32_t>(count);
  return true;
}

// Binary search over the half-open range [low, high). A table that was never parsed has a count of
// 0 and finds nothing. The text points into the image, and its length counts units, not bytes.
bool StringTable::find(uint32_t id, const unsigned char*& text, uint32_t& length) const {
  size_t low = 0, high = m_count;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    const unsigned char* entry = m_data + kHeaderSize + middle * kEntrySize;
    uint32_t entryId = readU32(entry);
    if (entryId == id) {
      text = m_data + readU32(entry + 4);
      length = readU32(entry + 8);
      return true;
    }
    if (entryId < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return false;
}

// For {5: "ab", 9: "c"} the texts start at 36 and the image takes 42 bytes: id 5 gets offset 36
// and length 2, id 9 gets offset 40 and length 1.
std::vector<unsigned char> StringTable::build(const std::map<uint32_t, std::u16string>& texts) {
  size_t textsStart = kHeaderSize + texts.size() * kEntrySize;
  size_t total = textsStart;
  for (const auto& [id, text] : texts) total += text.size() * 2;
  std::vector<unsigned char> out(total, 0);
  std::memcpy(out.data(), "STRT", 4);
  writeU32(out, 4, kVersion);
  writeU32(out, 8, static_cast<uint32_t>(texts.size()));
  size_t entry = kHeaderSize;
  size_t at = textsStart;
  for (const auto& [id, text] : texts) {
    writeU32(out, entry, id);
    writeU32(out, entry + 4, static_cast<uint32_t>(at));
    writeU32(out, entry + 8, static_cast<uint32_t>(text.size()));
    entry += kEntrySize;
    for (char16_t c : text) {
      out[at++] = static_cast<unsigned char>(c);
      out[at++] = static_cast<unsigned char>(c >> 8);
    }
  }
  return out;
}

// Stops at the first bad line; entries read before it stay in `texts`.
bool StringTable::parseSource(std::string_view source, std::map<uint32_t, std::u16string>& texts,
                              std::string& error) {
  size_t lineNumber = 0;
  while (!source.empty()) {
    ++lineNumber;
    size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (line.empty() || line.front() == '#') continue;

    auto where = [&](const char* what) { error = "line " + std::to_string(lineNumber) + ": " + what; };
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return where("expected ID<TAB>TEXT"), false;
    uint32_t id = 0;
    auto [next, status] = std::from_chars(line.data(), line.data() + tab, id);
    // The number must reach right up to the tab, so "12x", an empty id and a value beyond 32 bits
    // are all refused.
    if (status != std::errc() || next != line.data() + tab || tab == 0) return where("the id is not a number"), false;
    std::string text;
    std::string_view raw = line.substr(tab + 1);
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\\') {
        text += raw[i];
        continue;
      }
      if (i + 1 == raw.size()) return where("a backslash ends the line"), false;
      char escaped = raw[++i];
      if (escaped == 'n') {
        text += '\n';
      } else if (escaped == 't') {
        text += '\t';
      } else if (escaped == '\\') {
        text += '\\';
      } else {
        return where("unknown escape"), false;
      }
    }
    // Ids are compared as numbers, so "7" and "007" collide, as does an id the caller's map
    // already held.
    if (!texts.emplace(id, utf8ToUtf16(text)).second) return where("the id is given twice"), false;
  }
  return true;
}

}  // namespace platform
