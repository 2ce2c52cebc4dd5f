// Reader of one resource container (images.blob, sounds.blob).
//
// The file is little-endian: the magic 0xDEADC0DE, the entry count N (never 0), an index of N {id, size} pairs,
// then the payloads back to back in index order. A payload is read from the file at most once, on its first
// request, and stays in memory until the reader is closed.
#pragma once

#include <windows.h>

#include <cstdint>

struct BlobEntry {
  uint32_t id;
  uint32_t size;
  uint32_t offset;    // of the payload in the file
  uint32_t useCount;  // successful requests; never lowered
  uint8_t* payload;   // null until first loaded
};

class BlobFile {
 public:
  static constexpr uint32_t kMagic = 0xDEADC0DEu;

  enum class BufferMode {
    PerEntry,  // each payload gets a buffer of its own on first request
    Single,    // one buffer for all payloads, allocated at open
  };

  BlobFile();
  ~BlobFile();
  BlobFile(const BlobFile&) = delete;
  BlobFile& operator=(const BlobFile&) = delete;

  // Opens the container read-only. A missing file, a wrong magic, a count of 0, a short index, or an index and
  // sizes that do not fit inside the file leave the reader empty and answer false.
  bool open(const WCHAR* path, BufferMode mode);
  void close();

  // Finds the first entry with `id` and loads its payload if this is its first request. With *data null, hands
  // out a pointer to the payload (still owned by the reader); otherwise copies getEntrySize(id) bytes to *data.
  bool getEntry(uint32_t id, void** data);
  // The payload size of the first entry with `id`, or 0.
  uint32_t getEntrySize(uint32_t id) const;
  uint32_t getEntryCount() const { return m_count; }
  // The entry record of the first entry with `id`, or null (for reports and tests).
  const BlobEntry* findEntry(uint32_t id) const;

 private:
  bool loadPayload(BlobEntry& entry);
  bool readExactly(void* buffer, uint32_t size);

  HANDLE m_file;
  BlobEntry* m_entries;
  uint32_t m_count;
  bool m_singleBuffer;
  uint8_t* m_buffer;
};
