// The string-table image (format in platform/module.h): checking a table read from outside, looking texts up,
// and building tables from text sources. Shared by the loader and the strtab tool; no other platform calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class StringTable {
 public:
  // Checks the whole image once; a table that fails any check is refused. The bytes must outlive the table.
  static bool parse(const unsigned char* data, size_t size, StringTable& table, std::string* why = nullptr);

  // The text of `id`: its start in the image and its length in UTF-16 units; false when the id is missing.
  bool find(uint32_t id, const unsigned char*& text, uint32_t& length) const;
  uint32_t count() const { return m_count; }

  // The image of a table holding `texts` (ids ascending by construction).
  static std::vector<unsigned char> build(const std::map<uint32_t, std::u16string>& texts);

  // Reads a text source: lines "ID<TAB>TEXT" in UTF-8, escapes \n \t \\, lines starting with '#' and blank lines
  // ignored. False with a message naming the line for a malformed line or a repeated id.
  static bool parseSource(std::string_view source, std::map<uint32_t, std::u16string>& texts, std::string& error);

  static constexpr uint32_t kVersion = 1;
  static constexpr size_t kHeaderSize = 12;
  static constexpr size_t kEntrySize = 12;

 private:
  const unsigned char* m_data = nullptr;
  size_t m_size = 0;
  uint32_t m_count = 0;
};

}  // namespace platform
