/*
 * Reads the TIFF header for the byte order and the first IFD, then follows the chain of IFDs and
 * copies the tags it knows into the ExifSummary. walk drives the chain, walkIfd goes through the
 * entries of one IFD, and handleEntry stores a value or descends into an EXIF or GPS IFD through
 * walkIfd again. Multi-byte numbers are read through read16 and read32, which depend on the byte
 * order walk has set. admit is asked before each IFD and keeps the walk finite.
 */
#include "GalTiffParser.h"

#include "runtime/Log.h"

namespace {

constexpr uint32_t kLittleEndian = 0x4949;  // "II"
constexpr uint32_t kBigEndian = 0x4D4D;     // "MM"
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

// One switch serves all IFDs and does not know which one it is in, so a tag has the same meaning
// wherever it is met.
enum : uint16_t {
  TAG_GPS_LATITUDE_REF = 0x0001,
  TAG_GPS_LATITUDE = 0x0002,
  TAG_GPS_LONGITUDE_REF = 0x0003,
  TAG_GPS_LONGITUDE = 0x0004,
  TAG_IMAGE_WIDTH = 0x0100,
  TAG_IMAGE_LENGTH = 0x0101,
  TAG_ORIENTATION = 0x0112,
  TAG_THUMBNAIL_OFFSET = 0x0201,
  TAG_THUMBNAIL_LENGTH = 0x0202,
  TAG_EXPOSURE_TIME = 0x829A,
  TAG_EXIF_IFD = 0x8769,
  TAG_GPS_IFD = 0x8825,
  TAG_ISO_SPEED = 0x8827,
  TAG_DATE_TIME_ORIGINAL = 0x9003,
  TAG_FLASH = 0x9209,
  TAG_PIXEL_X_DIMENSION = 0xA002,
  TAG_PIXEL_Y_DIMENSION = 0xA003,
};

}  // namespace

GalTiffParser::GalTiffParser(const uint8_t* buffer, uint32_t length) : GalParserImpl(buffer, length) {}

GalTiffParser::GalTiffParser(const WCHAR* path) : GalParserImpl(path) {}

HRESULT GalTiffParser::parse(ExifSummary* record) {
  if (!record) return GAL_E_FAIL;
  m_record = record;
  // Offsets remembered from an earlier parse would make admit refuse the same IFDs when the parser
  // is used again.
  m_visitedCount = 0;
  HRESULT result;
  if (sourceKind() == kFileSource) {
    result = open();
    if (result >= 0) {
      result = walk();
      close();
    }
  } else if (sourceKind() == kMemorySource) {
    result = walk();
  } else {
    record->status = EXIF_STATUS_FAILED;
    return GAL_E_FAIL;
  }
  record->status = result >= 0 ? EXIF_STATUS_PARSED : EXIF_STATUS_FAILED;
  return result;
}

// The output is written only on success. With a byte order that is neither of the two known ones
// the read fails, even though the bytes were there.
HRESULT GalTiffParser::read16(uint64_t offset, uint16_t& value) {
  uint8_t bytes[2];
  HRESULT result = read(bytes, sizeof bytes, offset);
  if (result < 0) return result;
  if (m_byteOrder == kLittleEndian) {
    value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  } else if (m_byteOrder == kBigEndian) {
    value = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
  } else {
    Log(__FILE__, __LINE__, LOG_ERROR, "[Gal ERROR] :: corrupt byte order 0x%x", m_byteOrder);
    return GAL_E_FAIL;
  }
  return GAL_S_OK;
}

HRESULT GalTiffParser::read32(uint64_t offset, uint32_t& value) {
  uint8_t bytes[4];
  HRESULT result = read(bytes, sizeof bytes, offset);
  if (result < 0) return result;
  if (m_byteOrder == kLittleEndian) {
    value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  } else if (m_byteOrder == kBigEndian) {
    value = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
            static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
  } else {
    Log(__FILE__, __LINE__, LOG_ERROR, "[Gal ERROR] :: corrupt byte order 0x%x", m_byteOrder);
    return GAL_E_FAIL;
  }
  return GAL_S_OK;
}

HRESULT GalTiffParser::readInteger(uint64_t entry, uint32_t& value, Width natural) {
  // A SHORT sits in the first two bytes of the value field; read as 32 bits in big-endian order it would come
  // out multiplied by 65536.
  uint16_t type = 0;
  HRESULT result = read16(entry + 2, type);
  if (result < 0) return result;
  // In big-endian order the SHORT 6 is stored as 00 06 00 00: its first two bytes give 6, while
  // all four would give 393216.
  if (type == kTypeShort || (type != kTypeLong && natural == Width::kShort)) {
    uint16_t shortValue = 0;
    result = read16(entry + 8, shortValue);
    if (result >= 0) value = shortValue;
    return result;
  }
  return read32(entry + 8, value);
}

// Repeats are looked for before the bound is tested. Chain IFDs and nested ones share the table,
// so the 17th distinct IFD is refused wherever it stands.
bool GalTiffParser::admit(uint32_t ifdOffset) {
  for (uint32_t i = 0; i < m_visitedCount; ++i) {
    if (m_visited[i] == ifdOffset) {
      Log(__FILE__, __LINE__, LOG_WARNING, "[Gal WARN] :: IFD at 0x%x already walked", ifdOffset);
      return false;
    }
  }
  if (m_visitedCount == kMaxIfds) {
    Log(__FILE__, __LINE__, LOG_WARNING, "[Gal WARN] :: more than %u IFDs", kMaxIfds);
    return false;
  }
  m_visited[m_visitedCount++] = ifdOffset;
  return true;
}

HRESULT GalTiffParser::walk() {
  uint8_t header[8];
  HRESULT result = read(header, sizeof header, 0);
  if (result < 0) {
    Trace(__FILE__, __LINE__, LOG_WARNING, "[Gal WARN] :: failed to read tiff header");
    return result;
  }
  // Both letters of a mark are the same, so this gives 0x4949 or 0x4D4D without knowing the order
  // yet. It has to be set before the first read32, which rejects any other value and so ends the
  // walk.
  m_byteOrder = header[0] | header[1] << 8;
  uint32_t ifdOffset = 0;
  result = read32(4, ifdOffset);
  // A chain that comes back to an IFD already walked, or goes on past the bound, ends there: what was read stays.
  while (result >= 0 && ifdOffset != 0 && admit(ifdOffset)) result = walkIfd(ifdOffset, 0);
  return result;
}

HRESULT GalTiffParser::walkIfd(uint32_t& ifdOffset, uint32_t depth) {
  uint16_t count = 0;
  HRESULT result = read16(ifdOffset, count);
  if (result < 0) return result;
  // Entries are 12 bytes each after a 2-byte count: an IFD at 8 with 3 entries has them at 10, 22
  // and 34 and its link at 46. The sums are in 64 bits so that an offset near 4 GB does not wrap
  // to the start of the source.
  const uint64_t first = static_cast<uint64_t>(ifdOffset) + 2;
  for (uint32_t i = 0; i < count; ++i) {
    // After the first entry that cannot be read, the rest of this IFD is skipped; the walk goes on.
    if (handleEntry(first + 12 * static_cast<uint64_t>(i), depth) < 0) break;
  }
  // The link is read even after an entry has failed, so a bad entry alone does not fail the parse,
  // but a link that cannot be read does end the walk with an error.
  return read32(first + 12 * static_cast<uint64_t>(count), ifdOffset);
}

// An entry holds its tag at 0, its type at 2, a count at 4 and its value field at 8. A value
// longer than four bytes lies elsewhere, and the field then holds its offset.
HRESULT GalTiffParser::handleEntry(uint64_t entry, uint32_t depth) {
  uint16_t tag = 0;
  HRESULT result = read16(entry, tag);
  if (result < 0) return result;
  ExifSummary& record = *m_record;
  const uint64_t value = entry + 8;
  switch (tag) {
    case TAG_GPS_LATITUDE_REF:
    case TAG_GPS_LONGITUDE_REF: {
      uint8_t letter = 0;
      // The reference is a short text held in the value field itself, so its first byte is the
      // letter and byte order plays no part.
      result = read(&letter, 1, value);
      if (result < 0) return result;
      if (tag == TAG_GPS_LATITUDE_REF)
        record.latitudeNorth = letter == 'N';
      else
        record.longitudeWest = letter == 'W';
      return result;
    }
    case TAG_GPS_LATITUDE:
    case TAG_GPS_LONGITUDE: {
      uint32_t offset = 0;
      result = read32(value, offset);
      uint32_t parts[6] = {};
      // The 24 bytes at the offset are three fractions. They are gathered in parts first, so a
      // failure midway leaves the record's coordinates as they were.
      for (int i = 0; i < 6 && result >= 0; ++i) result = read32(static_cast<uint64_t>(offset) + 4 * i, parts[i]);
      if (result < 0) return result;
      uint32_t* target = tag == TAG_GPS_LATITUDE ? record.latitude : record.longitude;
      for (int i = 0; i < 6; ++i) target[i] = parts[i];
      return result;
    }
    case TAG_IMAGE_WIDTH:
    case TAG_PIXEL_X_DIMENSION:
    case TAG_IMAGE_LENGTH:
    case TAG_PIXEL_Y_DIMENSION:
    case TAG_ORIENTATION:
    case TAG_THUMBNAIL_OFFSET:
    case TAG_THUMBNAIL_LENGTH: {
      uint32_t number = 0;
      result = readInteger(entry, number, Width::kLong);
      if (result < 0) return result;
      // Two tags share the width and two the height; whichever is read last stays in the record.
      if (tag == TAG_IMAGE_WIDTH || tag == TAG_PIXEL_X_DIMENSION)
        record.width = number;
      else if (tag == TAG_IMAGE_LENGTH || tag == TAG_PIXEL_Y_DIMENSION)
        record.height = number;
      else if (tag == TAG_ORIENTATION)
        record.orientation = number;
      else if (tag == TAG_THUMBNAIL_OFFSET)
        record.thumbnailOffset = number;
      else
        record.thumbnailLength = number;
      return result;
    }
    case TAG_EXPOSURE_TIME: {
      uint32_t offset = 0, numerator = 0, denominator = 0;
      result = read32(value, offset);
      if (result >= 0) result = read32(offset, numerator);
      if (result >= 0) result = read32(static_cast<uint64_t>(offset) + 4, denominator);
      if (result < 0) return result;
      // Stored only once both halves are read, so the record does not get a numerator without its
      // denominator.
      record.exposureNumerator = numerator;
      record.exposureDenominator = denominator;
      return result;
    }
    case TAG_EXIF_IFD:
    case TAG_GPS_IFD: {
      uint32_t offset = 0;
      result = read32(value, offset);
      if (result < 0) return result;
      // A pointer back into an IFD already walked, or one nested too deep, is passed over.
      if (depth >= kMaxDepth || offset == 0 || !admit(offset)) return GAL_S_OK;
      // The nested IFD's link to a next one ends up in the local offset and is not followed; only
      // the main chain is.
      return walkIfd(offset, depth + 1);
    }
    case TAG_ISO_SPEED: {
      uint32_t number = 0;
      result = readInteger(entry, number, Width::kShort);
      if (result >= 0) record.isoSpeed = static_cast<uint16_t>(number);
      return result;
    }
    case TAG_DATE_TIME_ORIGINAL: {
      uint32_t offset = 0;
      result = read32(value, offset);
      uint8_t text[20] = {};
      // All 20 bytes are asked for whatever the length of the text, so a shorter text with fewer
      // than 20 bytes left behind its offset fails. The usual form, 2009:05:01 12:30:00, is 19
      // characters and a NUL.
      if (result >= 0) result = read(text, sizeof text, offset);
      if (result < 0) return result;
      // At most 19 characters: the field always keeps its terminator.
      size_t i = 0;
      for (; i + 1 < sizeof text && text[i] != 0; ++i) record.dateTime[i] = text[i];
      record.dateTime[i] = 0;
      return result;
    }
    case TAG_FLASH: {
      uint32_t number = 0;
      result = readInteger(entry, number, Width::kShort);
      // The lowest bit tells whether the flash fired and the others describe its mode: 0x19 gives
      // 1, 0x18 gives 0.
      if (result >= 0) record.flashFired = number & 1;
      return result;
    }
    default:
      // Unknown tags count as handled, because a negative answer would make walkIfd skip the rest
      // of the IFD.
      return GAL_S_OK;
  }
}
