// The entries of one resource container file (magic 0xDEADC0DE, count, {id, size} index, payloads back to back),
// read whole and checked against the file's length, for the artwork checks and the contact sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BlobContents {
 public:
  struct Entry {
    uint32_t id = 0;
    std::string payload;
  };

  // False with a message when the file cannot be read or is not a well-formed container: wrong magic, a count
  // of 0, an index or payloads that run past the end of the file, or bytes left over after the last payload.
  bool load(const std::string& path, std::string* error);

  const std::vector<Entry>& entries() const { return m_entries; }
  // The first entry with the id, as the camera's reader takes it; null when there is none.
  const Entry* find(uint32_t id) const;

 private:
  std::vector<Entry> m_entries;
};
