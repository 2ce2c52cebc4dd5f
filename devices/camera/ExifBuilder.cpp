/*
 * Reads a binary position record into a GpsFix and, separately, turns a picture's ExifFields into
 * a serialised EXIF block with libexif. The set helpers all get their storage from createEntry
 * and, for numbers, encode in the byte order held by the ExifData, so buildExif settles that order
 * before adding tags. Main, EXIF, GPS and thumbnail tags are added in turn, then the whole is
 * saved to memory and copied into the result. An unusable record gives no fix, and a block that
 * cannot be built or is too large comes back empty.
 */
#include "ExifBuilder.h"

#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-tag.h>
#include <libexif/exif-utils.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace camemu {

namespace {

// GPS_POSITION version 1: the fields read here and their offsets.
constexpr size_t kValidFieldsOffset = 8;
constexpr size_t kUtcTimeOffset = 16;  // SYSTEMTIME: year, month, day of week, day, hour, minute, second, ms
constexpr size_t kLatitudeOffset = 32;
constexpr size_t kLongitudeOffset = 40;
constexpr size_t kAltitudeOffset = 64;  // float, metres above sea level
// Bits of the record's valid-fields word. A value counts only if its bit is set.
constexpr uint32_t kValidUtcTime = 0x1;
constexpr uint32_t kValidLatitude = 0x2;
constexpr uint32_t kValidLongitude = 0x4;
constexpr uint32_t kValidAltitude = 0x40;

// Copies the bytes out, as the record may not be aligned for T. There is no length check: with the
// altitude read, the record must hold at least 68 bytes.
template <class T>
T readField(const void* record, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
  return value;
}

// A new entry for `tag` in `ifd`, replacing any there, with room for `components` of `format`.
ExifEntry* createEntry(ExifData* data, ExifIfd ifd, ExifTag tag, ExifFormat format, unsigned long components) {
  // The exif_data_fix call in buildExif may already have put a default entry under this tag, and a
  // second one beside it would be a duplicate.
  if (ExifEntry* old = exif_content_get_entry(data->ifd[ifd], tag)) exif_content_remove_entry(data->ifd[ifd], old);
  ExifMem* mem = exif_mem_new_default();
  ExifEntry* entry = exif_entry_new_mem(mem);
  const size_t size = exif_format_get_size(format) * components;
  entry->data = static_cast<unsigned char*>(exif_mem_alloc(mem, size));
  entry->size = static_cast<unsigned int>(size);
  entry->tag = tag;
  entry->components = components;
  entry->format = format;
  // The directory takes its own reference, so the two references held here are dropped below. The
  // returned pointer is borrowed: it lasts until the entry is replaced or the ExifData is freed.
  exif_content_add_entry(data->ifd[ifd], entry);
  exif_mem_unref(mem);
  exif_entry_unref(entry);
  return entry;
}

// An ASCII value counts its closing zero, so "N" has two components.
void setAscii(ExifData* data, ExifIfd ifd, ExifTag tag, const std::string& text) {
  ExifEntry* entry = createEntry(data, ifd, tag, EXIF_FORMAT_ASCII, text.size() + 1);
  std::memcpy(entry->data, text.c_str(), text.size() + 1);
}

// Stores exactly the given bytes with no closing zero, which is why the size is passed and not
// measured.
void setUndefined(ExifData* data, ExifIfd ifd, ExifTag tag, const char* bytes, size_t size) {
  ExifEntry* entry = createEntry(data, ifd, tag, EXIF_FORMAT_UNDEFINED, size);
  std::memcpy(entry->data, bytes, size);
}

void setShort(ExifData* data, ExifIfd ifd, ExifTag tag, uint16_t value) {
  ExifEntry* entry = createEntry(data, ifd, tag, EXIF_FORMAT_SHORT, 1);
  exif_set_short(entry->data, exif_data_get_byte_order(data), value);
}

void setLong(ExifData* data, ExifIfd ifd, ExifTag tag, uint32_t value) {
  ExifEntry* entry = createEntry(data, ifd, tag, EXIF_FORMAT_LONG, 1);
  exif_set_long(entry->data, exif_data_get_byte_order(data), value);
}

void setRationals(ExifData* data, ExifIfd ifd, ExifTag tag, std::initializer_list<ExifRational> values) {
  ExifEntry* entry = createEntry(data, ifd, tag, EXIF_FORMAT_RATIONAL, values.size());
  size_t i = 0;
  for (const ExifRational& value : values) {
    // A rational takes eight bytes, two 32-bit numbers, so each value starts eight bytes after the
    // last.
    exif_set_rational(entry->data + 8 * i++, exif_data_get_byte_order(data), value);
  }
}

// Degrees as degrees, minutes and seconds in hundredths.
void setDegrees(ExifData* data, ExifTag tag, double degrees) {
  // The sign is dropped here; the N/S or E/W reference tag carries it. For example, 47.5125
  // becomes 47 degrees, 30 minutes and 4500/100 seconds.
  degrees = std::fabs(degrees);
  uint32_t whole = static_cast<uint32_t>(degrees);
  double minutes = (degrees - whole) * 60.0;
  uint32_t wholeMinutes = static_cast<uint32_t>(minutes);
  uint32_t centiSeconds = static_cast<uint32_t>(std::lround((minutes - wholeMinutes) * 60.0 * 100.0));
  // Rounding can reach a full minute: 30.99999 minutes leaves 59.9994 seconds, which rounds to
  // 6000 hundredths and becomes 31 minutes and 0 seconds.
  if (centiSeconds >= 6000) {
    centiSeconds -= 6000;
    ++wholeMinutes;
  }
  setRationals(data, EXIF_IFD_GPS, tag, {{whole, 1}, {wholeMinutes, 1}, {centiSeconds, 100}});
}

std::string formatDateTime(const std::tm& t) {
  char text[64];
  // EXIF separates the date with colons too. std::tm counts years from 1900 and months from 0,
  // hence the additions.
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

}  // namespace

std::optional<GpsFix> parseGpsPosition(const void* record) {
  if (!record) return std::nullopt;
  const uint32_t valid = readField<uint32_t>(record, kValidFieldsOffset);
  // A position needs both coordinates; one alone gives no fix.
  if ((valid & (kValidLatitude | kValidLongitude)) != (kValidLatitude | kValidLongitude)) return std::nullopt;
  GpsFix fix;
  fix.latitude = readField<double>(record, kLatitudeOffset);
  fix.longitude = readField<double>(record, kLongitudeOffset);
  // Written as a negated comparison so that NaN, which fails every comparison, is rejected too.
  if (!(std::fabs(fix.latitude) <= 90.0) || !(std::fabs(fix.longitude) <= 180.0)) return std::nullopt;
  if (valid & kValidAltitude) {
    float altitude = readField<float>(record, kAltitudeOffset);
    // An implausible altitude is left out, but the position is kept. The limit also keeps the
    // tenths of a metre written by buildExif well inside 32 bits.
    if (std::isfinite(altitude) && std::fabs(altitude) < 100000.0f) fix.altitude = altitude;
  }
  if (valid & kValidUtcTime) {
    // Indexes the time as 16-bit words; word 2 is the day of the week and is skipped.
    auto word = [&](int index) { return static_cast<int>(readField<uint16_t>(record, kUtcTimeOffset + 2 * index)); };
    fix.year = word(0);
    fix.month = word(1);
    fix.day = word(3);
    fix.hour = word(4);
    fix.minute = word(5);
    fix.second = word(6);
    // A second of 60 is let through for leap seconds. A time outside these ranges only leaves
    // hasTime false, and the fix is still returned.
    fix.hasTime = fix.year >= 1980 && fix.year < 10000 && fix.month >= 1 && fix.month <= 12 && fix.day >= 1 &&
                  fix.day <= 31 && fix.hour < 24 && fix.minute < 60 && fix.second < 61;
  }
  return fix;
}

std::vector<uint8_t> buildExif(const ExifFields& fields) {
  ExifData* data = exif_data_new();
  if (!data) return {};
  exif_data_set_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_data_type(data, EXIF_DATA_TYPE_COMPRESSED);
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
  // Adds the tags the specification requires for a compressed picture, with default values. It
  // runs before the setters so that their values replace the defaults.
  exif_data_fix(data);

  const std::string dateTime = formatDateTime(fields.dateTime);
  setAscii(data, EXIF_IFD_0, EXIF_TAG_MAKE, fields.make);
  setAscii(data, EXIF_IFD_0, EXIF_TAG_MODEL, fields.model);
  setAscii(data, EXIF_IFD_0, EXIF_TAG_SOFTWARE, fields.software);
  setAscii(data, EXIF_IFD_0, EXIF_TAG_DATE_TIME, dateTime);
  // 1 means the rows are stored upright, with the first row at the top.
  setShort(data, EXIF_IFD_0, EXIF_TAG_ORIENTATION, 1);
  setRationals(data, EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, {{72, 1}});
  setRationals(data, EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION, {{72, 1}});
  // 2 means inches, so the resolution above reads as 72 dots per inch.
  setShort(data, EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, 2);
  setShort(data, EXIF_IFD_0, EXIF_TAG_YCBCR_POSITIONING, 1);

  setUndefined(data, EXIF_IFD_EXIF, EXIF_TAG_EXIF_VERSION, "0220", 4);
  setUndefined(data, EXIF_IFD_EXIF, EXIF_TAG_FLASH_PIX_VERSION, "0100", 4);
  // The channel order Y, Cb, Cr and an unused fourth. The last byte is zero, so the length cannot
  // come from the string.
  setUndefined(data, EXIF_IFD_EXIF, EXIF_TAG_COMPONENTS_CONFIGURATION, "\1\2\3\0", 4);
  setAscii(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, dateTime);
  setAscii(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_DIGITIZED, dateTime);
  setShort(data, EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE, 1);
  setLong(data, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, static_cast<uint32_t>(fields.width));
  setLong(data, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, static_cast<uint32_t>(fields.height));

  if (fields.gps) {
    const GpsFix& gps = *fields.gps;
    // GPS tag numbers overlap those of other directories, so libexif defines them as macros
    // outside the ExifTag enum; hence the casts in this block.
    ExifEntry* version =
        createEntry(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_VERSION_ID), EXIF_FORMAT_BYTE, 4);
    const uint8_t versionBytes[4] = {2, 2, 0, 0};
    std::memcpy(version->data, versionBytes, 4);
    setAscii(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), gps.latitude < 0 ? "S" : "N");
    setDegrees(data, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE), gps.latitude);
    setAscii(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF), gps.longitude < 0 ? "W" : "E");
    setDegrees(data, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE), gps.longitude);
    if (gps.altitude) {
      ExifEntry* ref =
          createEntry(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_ALTITUDE_REF), EXIF_FORMAT_BYTE, 1);
      // Altitude is stored without a sign: 1 here means below sea level. An altitude of -12.34 m
      // gives reference 1 and the value 123/10.
      ref->data[0] = *gps.altitude < 0 ? 1 : 0;
      setRationals(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_ALTITUDE),
                   {{static_cast<uint32_t>(std::lround(std::fabs(*gps.altitude) * 10.0)), 10}});
    }
    if (gps.hasTime) {
      setRationals(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_TIME_STAMP),
                   {{static_cast<uint32_t>(gps.hour), 1},
                    {static_cast<uint32_t>(gps.minute), 1},
                    {static_cast<uint32_t>(gps.second), 1}});
      char date[32];
      std::snprintf(date, sizeof date, "%04d:%02d:%02d", gps.year, gps.month, gps.day);
      setAscii(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_DATE_STAMP), date);
    }
    setAscii(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_MAP_DATUM), "WGS-84");
  }

  // The thumbnail: IFD1 describes it; libexif writes its offset and length beside it.
  constexpr size_t kMarkerRoom = 65533;
  // A JPEG segment's 16-bit length counts its own two bytes, which leaves 65533 for the block.
  // With 4096 set aside for tags the largest thumbnail is 61436 bytes; a larger one is left out
  // and the rest is still built.
  constexpr size_t kTagRoom = 4096;
  if (!fields.thumbnail.empty() && fields.thumbnail.size() + kTagRoom < kMarkerRoom) {
    // 6 marks the thumbnail as JPEG data.
    setShort(data, EXIF_IFD_1, EXIF_TAG_COMPRESSION, 6);
    setRationals(data, EXIF_IFD_1, EXIF_TAG_X_RESOLUTION, {{72, 1}});
    setRationals(data, EXIF_IFD_1, EXIF_TAG_Y_RESOLUTION, {{72, 1}});
    setShort(data, EXIF_IFD_1, EXIF_TAG_RESOLUTION_UNIT, 2);
    // The ExifData takes this buffer over and frees it with its default allocator, so it must come
    // from malloc. If that fails, no thumbnail bytes are attached.
    data->data = static_cast<unsigned char*>(std::malloc(fields.thumbnail.size()));
    if (data->data) {
      std::memcpy(data->data, fields.thumbnail.data(), fields.thumbnail.size());
      data->size = static_cast<unsigned int>(fields.thumbnail.size());
    }
  }

  unsigned char* bytes = nullptr;
  unsigned int size = 0;
  // Writes into a newly allocated buffer of its own, so the ExifData can be released before the
  // bytes are copied.
  exif_data_save_data(data, &bytes, &size);
  exif_data_unref(data);
  std::vector<uint8_t> block;
  // A block too large for one segment is dropped whole, as cutting it would break the offsets
  // inside.
  if (bytes && size > 0 && size <= kMarkerRoom) block.assign(bytes, bytes + size);
  std::free(bytes);
  return block;
}

}  // namespace camemu
