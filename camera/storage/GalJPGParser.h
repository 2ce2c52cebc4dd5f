// Finds the EXIF block (the APP1 segment that begins with "Exif") of a JPEG file and hands it to GalTiffParser.
// The segment walk stops at the start of the scan data, at the end-of-image marker, or at the first segment that
// cannot be read; a segment length below 2 is a corrupt file.
#pragma once

#include "GalParserImpl.h"

class GalJPGParser final : public GalParserImpl {
 public:
  // A file: opened and closed inside parse.
  explicit GalJPGParser(const WCHAR* path);
  // The bytes of a whole JPEG file in memory.
  GalJPGParser(const uint8_t* buffer, uint32_t length);
  ~GalJPGParser() = default;

  // E_INVALIDARG for a null record or a file source without a path (the record is not touched). A file that is
  // not a JPEG, or a JPEG without EXIF, succeeds with an empty record. On success a thumbnail offset found is a
  // position in the file.
  HRESULT parse(ExifSummary* record) override;

 private:
  HRESULT app1(uint64_t dataOffset, uint32_t dataLength);
};
