// Walks the TIFF structure of an EXIF block (or of a TIFF file): the chain of IFDs from the header and the EXIF
// and GPS IFDs they point to, and fills an ExifSummary.
//
// The structure comes from files anyone may have put on the card, so the walk is bounded: at most
// kMaxIfds IFDs in all, none walked twice (a chain or pointer that leads back ends there), and pointer IFDs nested
// at most kMaxDepth levels below the chain.
#pragma once

#include "GalParserImpl.h"

class GalTiffParser final : public GalParserImpl {
 public:
  static constexpr uint32_t kMaxIfds = 16;
  static constexpr uint32_t kMaxDepth = 2;

  // A TIFF structure in memory (an EXIF block after its "Exif" and two zero bytes): offsets count from buffer.
  GalTiffParser(const uint8_t* buffer, uint32_t length);
  // A TIFF file: offsets count from the start of the file, which is opened and closed around the walk.
  explicit GalTiffParser(const WCHAR* path);
  ~GalTiffParser() = default;

  // E_FAIL for a null record; otherwise fills what it finds and sets the record's status.
  HRESULT parse(ExifSummary* record) override;

  uint32_t byteOrder() const { return m_byteOrder; }

 private:
  HRESULT walk();
  HRESULT walkIfd(uint32_t& ifdOffset, uint32_t depth);
  HRESULT handleEntry(uint64_t entry, uint32_t depth);
  HRESULT read16(uint64_t offset, uint16_t& value);
  HRESULT read32(uint64_t offset, uint32_t& value);
  enum class Width { kShort, kLong };
  // An integer in the entry's value field, read at the width of its type (SHORT or LONG); an entry of another
  // type is read at the tag's natural width.
  HRESULT readInteger(uint64_t entry, uint32_t& value, Width natural);
  // Remembers an IFD about to be walked; false when it was walked before or the bound is reached.
  bool admit(uint32_t ifdOffset);

  uint32_t m_byteOrder = 0;
  uint32_t m_visited[kMaxIfds] = {};
  uint32_t m_visitedCount = 0;
};
