/*
 * Walks the segments of a JPEG from its first bytes and passes each block that begins with "Exif"
 * to a GalTiffParser, which fills the caller's ExifSummary. parse opens the source, checks the
 * start-of-image marker and steps from segment to segment. app1 copies one segment into memory,
 * runs the TIFF walk over it and turns the thumbnail offset into a file position. Both write to
 * the record that parse keeps in m_record, so app1 depends on parse having set it.
 */
#include "GalJPGParser.h"

#include <cstring>
#include <new>

#include "GalTiffParser.h"
#include "runtime/Log.h"

namespace {

constexpr uint16_t kApp1 = 0xFFE1;
constexpr uint16_t kStartOfScan = 0xFFDA;
constexpr uint16_t kEndOfImage = 0xFFD9;
// "Exif", two zero bytes, and the 8-byte TIFF header.
constexpr uint32_t kExifPrefix = 6;
constexpr uint32_t kShortestExif = kExifPrefix + 2;

}  // namespace

GalJPGParser::GalJPGParser(const WCHAR* path) : GalParserImpl(path) {}

GalJPGParser::GalJPGParser(const uint8_t* buffer, uint32_t length) : GalParserImpl(buffer, length) {}

HRESULT GalJPGParser::parse(ExifSummary* record) {
  if (!record || (sourceKind() == kFileSource && !path())) return GAL_E_INVALIDARG;
  m_record = record;
  HRESULT result = open();
  if (result >= 0) {
    uint8_t soi[2] = {};
    result = read(soi, sizeof soi, 0);
    if (result < 0) {
      Log(__FILE__, __LINE__, LOG_ERROR, u"L[Gal ERROR] :: failed to read from %ls", path() ? path() : u"");
    } else if (soi[0] != 0xFF || soi[1] != 0xD8) {
      Log(__FILE__, __LINE__, LOG_WARNING, u"[Gal WARN] :: %ls missing SOI", path() ? path() : u"");
    } else {
      uint64_t offset = 2;
      for (;;) {
        uint8_t head[4] = {};
        result = read(head, sizeof head, offset);
        // A header cut off by the end of the source leaves the result negative, so the status
        // becomes failed, while fields filled from earlier segments stay.
        if (result < 0) break;
        const uint16_t marker = static_cast<uint16_t>(head[0] << 8 | head[1]);
        const uint32_t length = static_cast<uint32_t>(head[2] << 8 | head[3]);
        if (marker == kStartOfScan || marker == kEndOfImage) break;
        // The length counts its own two bytes but not the marker, so 2 means a segment without
        // data; below that, length - 2 would wrap round.
        if (length < 2) {
          Log(__FILE__, __LINE__, LOG_ERROR, "[Gal ERROR] :: segment 0x%x with length %u", marker, length);
          result = GAL_E_FAIL;
          break;
        }
        if (marker == kApp1) {
          result = app1(offset + 4, length - 2);
        } else {
          Log(__FILE__, __LINE__, LOG_INFO, "[Gal INFO] :: unsupported marker 0x%x", marker);
        }
        // For a segment at 2 with length 16, the data are the 14 bytes from 6 and the next marker
        // is at 20.
        offset += static_cast<uint64_t>(length) + 2;
        if (result < 0 || head[0] != 0xFF) break;
      }
    }
  }
  close();
  record->status = result >= 0 ? EXIF_STATUS_PARSED : EXIF_STATUS_FAILED;
  return result;
}

HRESULT GalJPGParser::app1(uint64_t dataOffset, uint32_t dataLength) {
  uint8_t* data = new (std::nothrow) uint8_t[dataLength];
  if (!data) return GAL_E_INVALIDARG;
  HRESULT result = read(data, dataLength, dataOffset);
  if (result >= 0) {
    if (dataLength < kShortestExif || std::memcmp(data, "Exif", 4) != 0) {
      Log(__FILE__, __LINE__, LOG_INFO, u"[Gal INFO] :: %ls missing \"Exif\"", path() ? path() : u"");
    } else {
      // The thumbnail position in the block counts from the TIFF header; it becomes a file position. Only what
      // this block gives is moved (a file may carry more than one EXIF block).
      const uint32_t earlierOffset = m_record->thumbnailOffset;
      // Zero marks that this block has given no position yet; if it is still zero after the walk,
      // the earlier one is put back.
      m_record->thumbnailOffset = 0;
      GalTiffParser* tiff = new (std::nothrow) GalTiffParser(data + kExifPrefix, dataLength - kExifPrefix);
      if (tiff) {
        result = tiff->parse(m_record);
        delete tiff;
      }
      if (m_record->thumbnailOffset == 0) {
        m_record->thumbnailOffset = earlierOffset;
      } else if (result >= 0) {
        // With APP1 right after the start marker the data begin at 6 and the TIFF header at 12, so
        // an offset of 500 becomes 512.
        const uint64_t inFile = m_record->thumbnailOffset + dataOffset + kExifPrefix;
        if (inFile > 0xFFFFFFFFu) {
          m_record->thumbnailOffset = 0;
          m_record->thumbnailLength = 0;
        } else {
          m_record->thumbnailOffset = static_cast<uint32_t>(inFile);
        }
      }
    }
  }
  delete[] data;
  return result;
}
