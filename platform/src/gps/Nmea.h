// Internal: NMEA 0183 sentences as a GPS receiver writes them (RMC, GGA, GSV), checked and reduced to what the
// GPS intermediate driver reports.
//
// A sentence is "$" talker and type, comma-separated fields, "*" and two hexadecimal digits of the XOR of every
// character between "$" and "*". A sentence without its checksum, with a wrong one, cut short, or with a value
// no receiver can report (latitude beyond 90 degrees, minutes of 60, a satellite count above 64, an hour of 24)
// is refused as a whole; the reason says which.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::nmea {

struct Sentence {
  enum class Type { Rmc, Gga, Gsv, Other };
  Type type = Type::Other;
  // UTC time of day in milliseconds (RMC, GGA); nullopt when the sentence has none (GSV).
  std::optional<uint32_t> timeOfDayMs;
  // RMC: the date (day, month, four-digit year), when given.
  std::optional<int> day, month, year;
  // Whether the receiver has a position (RMC status A, GGA quality above 0).
  bool fix = false;
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  std::optional<float> altitude;      // GGA, metres above sea level
  std::optional<uint32_t> satellites;  // GGA: satellites used
  std::optional<uint32_t> inView;      // GSV: satellites in view
  std::optional<float> speedKnots, heading;  // RMC
};

struct ParseResult {
  std::optional<Sentence> sentence;
  std::string error;  // why the line was refused; empty for a sentence or an ignored line
};

// One line of a log (without or with its line end). Blank lines give neither a sentence nor an error.
ParseResult parseLine(std::string_view line);

// The sentences of a log that share one time stamp: what the receiver reported at one moment.
struct Epoch {
  uint32_t timeOfDayMs = 0;
  bool hasRmcOrGga = false;
  bool fix = false;
  double latitude = 0, longitude = 0;
  std::optional<float> altitude;
  std::optional<uint32_t> satellites, inView;
  std::optional<int> day, month, year;
  std::optional<float> speedKnots, heading;
};

struct Refusal {
  int line = 0;  // 1-based
  std::string why;
};

struct Log {
  std::vector<Epoch> epochs;
  std::vector<Refusal> refused;
};

// Groups a whole log into epochs, in order. GSV sentences join the epoch that follows them or, at the end, the
// last one.
Log parseLog(std::string_view text);

// How long after `previous` the receiver reported `next` (over midnight as well); a log whose time goes back or
// jumps by more than a minute is played at one report a second there.
uint32_t delayBetween(const Epoch& previous, const Epoch& next);

}  // namespace platform::nmea
