// The byte source under the picture and clip readers: a file opened for reading, or a memory buffer, with reads
// at a position from the start. A read that would reach past the end of the source fails before it touches the
// destination; positions and sizes are compared with the source's size in 64 bits.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ExifSummary.h"

// The results of the readers: HRESULT-style, negative means failure.
constexpr HRESULT GAL_S_OK = 0;
constexpr HRESULT GAL_E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT GAL_E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT GAL_E_NOTIMPL = static_cast<HRESULT>(0x80004001);

class GalParserImpl {
 public:
  enum SourceKind : uint32_t { kFileSource = 0, kMemorySource = 1 };

  // A file source: the file is opened only inside parse (or open). The path is not copied and must outlive the
  // parser.
  explicit GalParserImpl(const WCHAR* path);
  // A memory source over length bytes; not copied.
  GalParserImpl(const uint8_t* buffer, uint32_t length);

  GalParserImpl(const GalParserImpl&) = delete;
  GalParserImpl& operator=(const GalParserImpl&) = delete;

  virtual HRESULT parse(ExifSummary* record);

  // Opens the file of a file source (a memory source needs no opening). E_FAIL after an I/O error, E_INVALIDARG
  // otherwise.
  HRESULT open();
  void close();
  // size bytes at offset from the start of the source into destination.
  HRESULT read(void* destination, uint32_t size, uint64_t offset);
  // The number of bytes of the source (of an open file); 0 when it is not known.
  uint64_t sourceSize() const;

  const WCHAR* path() const { return m_path; }
  uint32_t sourceKind() const { return m_sourceKind; }

 protected:
  // Parsers are destroyed as their concrete type.
  ~GalParserImpl();

  ExifSummary* m_record = nullptr;

 private:
  using ReadOperation = HRESULT (GalParserImpl::*)(void*, uint32_t, uint64_t);
  HRESULT fileRead(void* destination, uint32_t size, uint64_t offset);
  HRESULT memoryRead(void* destination, uint32_t size, uint64_t offset);

  HANDLE m_file = INVALID_HANDLE_VALUE;
  const WCHAR* m_path = nullptr;
  const uint8_t* m_buffer = nullptr;
  uint32_t m_length = 0;
  ReadOperation m_read = nullptr;
  uint32_t m_sourceKind = kFileSource;
  uint64_t m_fileSize = 0;
};

// A parser usable on its own, for the clip reader (the base's destructor is protected).
class GalByteSource final : public GalParserImpl {
 public:
  using GalParserImpl::GalParserImpl;
  ~GalByteSource() { close(); }
};
