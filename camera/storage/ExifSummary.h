// What the picture readers tell about a JPEG or TIFF file: the EXIF fields the properties page and the send checks
// use. The caller allocates the record and fills it with zeros before the parse.
#pragma once

#include <windows.h>

#include <cstdint>

enum : uint32_t {
  EXIF_STATUS_PARSED = 2,
  EXIF_STATUS_FAILED = 5,
};

struct ExifSummary {
  uint32_t status;           // EXIF_STATUS_PARSED or EXIF_STATUS_FAILED, written at the end of every parse
  WCHAR dateTime[20];        // DateTimeOriginal, at most 19 characters, always terminated
  uint32_t thumbnailOffset;  // from the start of the file once a JPEG parse has placed it; 0 when none
  uint32_t thumbnailLength;
  uint32_t width;
  uint32_t height;
  uint32_t latitude[6];   // degrees, minutes, seconds: numerator and denominator each
  uint32_t longitude[6];  // the same layout
  uint8_t latitudeNorth;
  uint8_t longitudeWest;
  uint32_t flashFired;
  uint16_t isoSpeed;
  uint32_t exposureNumerator;
  uint32_t exposureDenominator;
  uint32_t orientation;
};
