/*
 * Serves reads at a position from either an open file or a memory buffer. The constructor picks
 * fileRead or memoryRead once and stores it in m_read, so the parsers above call read without
 * knowing the source. A file source must pass through open before a read succeeds, and open also
 * records the size that bounds the reads; a memory source is ready at once.
 */
#include "GalParserImpl.h"

#include <cstring>

#include "runtime/Log.h"

GalParserImpl::GalParserImpl(const WCHAR* path)
    : m_path(path), m_read(&GalParserImpl::fileRead), m_sourceKind(kFileSource) {}

GalParserImpl::GalParserImpl(const uint8_t* buffer, uint32_t length)
    : m_buffer(buffer), m_length(length), m_read(&GalParserImpl::memoryRead), m_sourceKind(kMemorySource) {}

GalParserImpl::~GalParserImpl() {
  // Closed before the fields are cleared, because close names m_path in its log line.
  close();
  m_record = nullptr;
  m_path = nullptr;
  m_buffer = nullptr;
  m_length = 0;
  m_read = nullptr;
}

HRESULT GalParserImpl::parse(ExifSummary*) {
  return GAL_E_NOTIMPL;
}

HRESULT GalParserImpl::open() {
  if (m_sourceKind == kMemorySource) return GAL_S_OK;
  if (!m_path) return GAL_E_INVALIDARG;
  // A second open drops the earlier handle instead of leaking it.
  close();
  m_file = CreateFileW(m_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // The range holds the codes 29 to 33, among them a sharing violation (32); a missing file (2)
    // falls outside it and gives GAL_E_INVALIDARG.
    if (error >= ERROR_WRITE_FAULT && error <= ERROR_LOCK_VIOLATION) {
      Log(__FILE__, __LINE__, LOG_WARNING, u"[Gal WARN] :: I/O error %d for file %ls", static_cast<int>(error), m_path);
      return GAL_E_FAIL;
    }
    return GAL_E_INVALIDARG;
  }
  DWORD high = 0;
  SetLastError(NO_ERROR);
  DWORD low = GetFileSize(m_file, &high);
  // 0xFFFFFFFF can also be the low half of a real size, so the last error, cleared beforehand,
  // tells a failure apart. With the size then 0, fileRead refuses every read of one byte or more.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    m_fileSize = 0;
  } else {
    m_fileSize = (static_cast<uint64_t>(high) << 32) | low;
  }
  return GAL_S_OK;
}

void GalParserImpl::close() {
  if (m_file == INVALID_HANDLE_VALUE) return;
  if (!CloseHandle(m_file)) Log(__FILE__, __LINE__, LOG_ERROR, u"[Gal ERROR] :: failed to close %ls", m_path);
  m_file = INVALID_HANDLE_VALUE;
  m_fileSize = 0;
}

uint64_t GalParserImpl::sourceSize() const {
  return m_sourceKind == kMemorySource ? m_length : m_fileSize;
}

HRESULT GalParserImpl::read(void* destination, uint32_t size, uint64_t offset) {
  if (!m_read) return GAL_E_INVALIDARG;
  return (this->*m_read)(destination, size, offset);
}

HRESULT GalParserImpl::fileRead(void* destination, uint32_t size, uint64_t offset) {
  if (!destination || m_file == INVALID_HANDLE_VALUE || !m_path) return GAL_E_INVALIDARG;
  // Positions come from the file itself: nothing is asked of the file system beyond its end.
  if (offset > m_fileSize || size > m_fileSize - offset) {
    Log(__FILE__, __LINE__, LOG_ERROR, u"[Gal ERROR] :: failed to read file %ls, error code %d", m_path,
        static_cast<int>(ERROR_HANDLE_EOF));
    return GAL_E_INVALIDARG;
  }
  // The position goes in as two halves: 0x100000010 becomes high 1 and low 0x10.
  LONG high = static_cast<LONG>(offset >> 32);
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(m_file, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    Log(__FILE__, __LINE__, LOG_ERROR,
        u"[Gal ERROR] :: failed to set file pointer with 0x%x (method = %d) in file %ls, error code %d",
        static_cast<unsigned>(offset), FILE_BEGIN, m_path, static_cast<int>(GetLastError()));
    return GAL_E_INVALIDARG;
  }
  DWORD done = 0;
  // A read that delivers fewer bytes than asked counts as a failure, so callers need not check for
  // a partly filled buffer.
  if (!ReadFile(m_file, destination, size, &done, nullptr) || done != size) {
    Log(__FILE__, __LINE__, LOG_ERROR, u"[Gal ERROR] :: failed to read file %ls, error code %d", m_path,
        static_cast<int>(GetLastError()));
    return GAL_E_INVALIDARG;
  }
  return GAL_S_OK;
}

HRESULT GalParserImpl::memoryRead(void* destination, uint32_t size, uint64_t offset) {
  if (!destination || !m_buffer) return GAL_E_INVALIDARG;
  // Testing the offset first keeps the subtraction from wrapping. With 100 bytes, 4 bytes at 98
  // are refused because only 2 remain.
  if (offset > m_length || size > m_length - offset) return GAL_E_INVALIDARG;
  std::memcpy(destination, m_buffer + offset, size);
  return GAL_S_OK;
}
