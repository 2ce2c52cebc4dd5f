/*
 * Checks a container's header and index once, then finds payloads by id and reads them on request.
 * open() builds the entry table with file offsets, and getEntry() goes through loadPayload() until
 * an entry has been read successfully. close() serves as destructor, as reset before a new open
 * and as cleanup when open() fails half way. The file position, the table and the use counts are
 * shared without a lock, so callers must not overlap.
 */
#include "BlobFile.h"

#include <cstring>
#include <new>

#include "runtime/Log.h"

namespace {

// Assembled byte by byte, so neither alignment nor host byte order matters: DE C0 AD DE gives
// 0xDEADC0DE.
uint32_t readU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

BlobFile::BlobFile()
    : m_file(INVALID_HANDLE_VALUE), m_entries(nullptr), m_count(0), m_singleBuffer(false), m_buffer(nullptr) {}

BlobFile::~BlobFile() { close(); }

// ReadFile also succeeds at the end of the file with fewer bytes, hence the check of the count.
bool BlobFile::readExactly(void* buffer, uint32_t size) {
  DWORD read = 0;
  return ReadFile(m_file, buffer, size, &read, nullptr) && read == size;
}

bool BlobFile::open(const WCHAR* path, BufferMode mode) {
  // Must come before the mode changes: close() uses the old mode to decide whether payloads are
  // freed one by one.
  close();
  m_singleBuffer = mode == BufferMode::Single;
  if (!path) return false;
  m_file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (m_file == INVALID_HANDLE_VALUE) {
    Log(__FILE__, __LINE__, LOG_WARNING, u"BlobFile: cannot open \"%s\"", path);
    return false;
  }

  DWORD sizeHigh = 0;
  DWORD fileSize = GetFileSize(m_file, &sizeHigh);
  uint8_t header[8];
  if (fileSize == INVALID_FILE_SIZE || sizeHigh != 0 || !readExactly(header, 8) || readU32(header) != kMagic) {
    Trace(__FILE__, __LINE__, LOG_WARNING, "BlobFile: not a resource container");
    close();
    return false;
  }
  uint32_t count = readU32(header + 4);
  // The index and every payload must lie inside the file: this bounds the allocations below by the file's size.
  uint64_t indexEnd = 8 + 8ull * count;
  // The 64-bit sum matters: with a count of 0x20000000, 32 bits would wrap indexEnd to 8 and pass.
  if (count == 0 || indexEnd > fileSize) {
    Log(__FILE__, __LINE__, LOG_WARNING, "BlobFile: entry count %u does not fit the file", count);
    close();
    return false;
  }

  m_entries = new (std::nothrow) BlobEntry[count];
  if (!m_entries) {
    close();
    return false;
  }
  std::memset(m_entries, 0, sizeof(BlobEntry) * count);
  // The whole index in one read; its size is bounded by the file's, checked above.
  uint8_t* index = new (std::nothrow) uint8_t[8ull * count];
  if (!index || !readExactly(index, 8 * count)) {
    Trace(__FILE__, __LINE__, LOG_WARNING, "BlobFile: short index");
    delete[] index;
    close();
    return false;
  }
  // Offsets are running sums: two entries of 10 and 20 bytes start at 24 and 34 and end at 54. The
  // loop stops at the first overrun, so a stored offset never exceeds the file size and fits 32
  // bits.
  uint64_t offset = indexEnd;
  bool fits = true;
  for (uint32_t i = 0; i < count && fits; ++i) {
    m_entries[i].id = readU32(index + 8ull * i);
    m_entries[i].size = readU32(index + 8ull * i + 4);
    m_entries[i].offset = static_cast<uint32_t>(offset);
    offset += m_entries[i].size;
    fits = offset <= fileSize;
  }
  delete[] index;
  if (!fits) {
    Trace(__FILE__, __LINE__, LOG_WARNING, "BlobFile: an entry runs past the end of the file");
    close();
    return false;
  }

  if (m_singleBuffer) {
    uint64_t payloadBytes = fileSize - indexEnd;
    m_buffer = new (std::nothrow) uint8_t[payloadBytes > 0 ? payloadBytes : 1];
    if (!m_buffer) {
      close();
      return false;
    }
    // These pointers are set before any bytes are read, so useCount, not payload, tells whether an
    // entry is loaded.
    for (uint32_t i = 0; i < count; ++i) m_entries[i].payload = m_buffer + (m_entries[i].offset - indexEnd);
  }
  m_count = count;
  return true;
}

void BlobFile::close() {
  if (m_entries && !m_singleBuffer) {
    for (uint32_t i = 0; i < m_count; ++i) delete[] m_entries[i].payload;
  }
  delete[] m_entries;
  m_entries = nullptr;
  delete[] m_buffer;
  m_buffer = nullptr;
  if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
  m_count = 0;
}

const BlobEntry* BlobFile::findEntry(uint32_t id) const {
  for (uint32_t i = 0; i < m_count; ++i)
    if (m_entries[i].id == id) return &m_entries[i];
  return nullptr;
}

// 0 stands both for a missing id and for an empty payload.
uint32_t BlobFile::getEntrySize(uint32_t id) const {
  const BlobEntry* entry = findEntry(id);
  return entry ? entry->size : 0;
}

bool BlobFile::loadPayload(BlobEntry& entry) {
  LONG high = 0;
  // With the high part passed in, the low part counts as unsigned, so offsets from 2 GB up do not
  // turn negative.
  DWORD low = SetFilePointer(m_file, static_cast<LONG>(entry.offset), &high, FILE_BEGIN);
  if (low != entry.offset || high != 0) return false;
  if (!m_singleBuffer) {
    entry.payload = new (std::nothrow) uint8_t[entry.size > 0 ? entry.size : 1];
    if (!entry.payload) return false;
  }
  if (!readExactly(entry.payload, entry.size)) {
    // Only a buffer allocated here is dropped; the shared one stays. useCount is still 0, so the
    // next request tries again.
    if (!m_singleBuffer) {
      delete[] entry.payload;
      entry.payload = nullptr;
    }
    return false;
  }
  return true;
}

bool BlobFile::getEntry(uint32_t id, void** data) {
  if (!data) return false;
  BlobEntry* entry = const_cast<BlobEntry*>(findEntry(id));
  if (!entry) return false;
  if (entry->useCount == 0 && !loadPayload(*entry)) {
    Log(__FILE__, __LINE__, LOG_WARNING, "BlobFile: cannot read entry %u", id);
    return false;
  }
  // The caller must set *data before the call, as any value but null is taken as a destination.
  if (*data == nullptr) {
    *data = entry->payload;
  } else {
    std::memcpy(*data, entry->payload, entry->size);
  }
  ++entry->useCount;
  return true;
}
