// The EXIF block (APP1 payload, starting "Exif\0\0") of the pictures the emulation encodes: camera make, model
// and software, date and time, pixel dimensions, the GPS position when there is a fix, and a JPEG thumbnail in
// IFD1, as Exif 2.2 readers expect it.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace camemu {

struct GpsFix {
  double latitude = 0;             // degrees, north positive
  double longitude = 0;            // degrees, east positive
  std::optional<double> altitude;  // metres above sea level
  // UTC time of the fix, when the record has one.
  bool hasTime = false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Reads a GPS intermediate driver position record (version 1, 344 bytes). Only a record with both latitude and
// longitude marked valid, and with values in range, gives a fix.
std::optional<GpsFix> parseGpsPosition(const void* record);

struct ExifFields {
  std::string make;
  std::string model;
  std::string software;
  std::tm dateTime{};  // local time of the shot
  int width = 0;
  int height = 0;
  std::optional<GpsFix> gps;
  std::vector<uint8_t> thumbnail;  // a JPEG, or empty
};

// The APP1 payload; empty when it cannot be built. A thumbnail that would make the block exceed the 64 KB of a
// JPEG marker is left out.
std::vector<uint8_t> buildExif(const ExifFields& fields);

}  // namespace camemu
