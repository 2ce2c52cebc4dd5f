/*
 * Turns NMEA 0183 text into a list of moments that a replay can step through. parseLog() cuts the
 * text into lines and passes them to parseLine(), which checks framing and checksum before an RMC,
 * GGA or GSV parser reads the fields. The outcome is a Sentence or a reason for refusal;
 * parseLog() merges neighbouring sentences with the same time of day into one Epoch and lists
 * refusals by line number. delayBetween() then gives the pause between two epochs. Nothing is kept
 * between calls, and one bad line does not stop the rest of the log.
 */
#include "gps/Nmea.h"

#include <cmath>
#include <cstdlib>

namespace platform::nmea {

namespace {

constexpr uint32_t kMaxSatellites = 64;
constexpr uint32_t kDayMs = 24u * 3600u * 1000u;

// Empty fields are kept so that positions stay fixed: "GPRMC,,V" gives three fields, the second
// empty. Even an empty body yields one field, so fields[0] always exists. The views point into the
// caller's text and must not outlive it.
std::vector<std::string_view> splitFields(std::string_view body) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = body.find(',', start);
    fields.push_back(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A plain decimal number: digits with at most one point, nothing else.
std::optional<double> decimal(std::string_view text) {
  // Stricter than strtod: exponents, a plus sign, spaces and "nan" are refused. ".5" and "5."
  // pass, while "." and "-" fail for want of a digit.
  if (text.empty() || text.size() > 20) return std::nullopt;
  bool point = false, digit = false;
  size_t i = (text[0] == '-') ? 1 : 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '.') {
      if (point) return std::nullopt;
      point = true;
    } else if (text[i] >= '0' && text[i] <= '9') {
      digit = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  // Copied into a string because strtod needs a terminator, which a view into the line does not
  // have.
  return std::strtod(std::string(text).c_str(), nullptr);
}

std::optional<uint32_t> whole(std::string_view text) {
  // Six digits reach at most 999999, so the sum below cannot overflow.
  if (text.empty() || text.size() > 6) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

// hhmmss or hhmmss.sss
std::optional<uint32_t> timeOfDay(std::string_view text) {
  if (text.size() < 6) return std::nullopt;
  auto hours = whole(text.substr(0, 2)), minutes = whole(text.substr(2, 2));
  auto seconds = decimal(text.substr(4));
  // The sign is tested separately because "-0" parses to minus zero, which is not below zero and
  // would pass the range check.
  if (!hours || !minutes || !seconds || text[4] == '-') return std::nullopt;
  // Seconds may run up to just under 61, which admits a leap second.
  if (*hours > 23 || *minutes > 59 || *seconds < 0 || *seconds >= 61) return std::nullopt;
  // "123456.5" gives 43200000 + 2040000 + 56500 = 45296500.
  return *hours * 3600000u + *minutes * 60000u + static_cast<uint32_t>(std::lround(*seconds * 1000.0));
}

// ddmm.mmmm (latitude, 2 degree digits) or dddmm.mmmm (longitude, 3), with the hemisphere letter.
std::optional<double> coordinate(std::string_view text, std::string_view hemisphere, int degreeDigits, char positive,
                                 char negative, double limit) {
  // Asks for the degree digits and at least two more characters, so the substr() calls and the
  // index below stay inside the text.
  if (text.size() < static_cast<size_t>(degreeDigits + 2) || hemisphere.size() != 1) return std::nullopt;
  auto degrees = whole(text.substr(0, static_cast<size_t>(degreeDigits)));
  auto minutes = decimal(text.substr(static_cast<size_t>(degreeDigits)));
  if (!degrees || !minutes || text[static_cast<size_t>(degreeDigits)] == '-') return std::nullopt;
  if (*minutes >= 60.0) return std::nullopt;
  // "4807.038" with two degree digits is 48 degrees and 7.038 minutes: 48 + 7.038 / 60 = 48.1173.
  // The hemisphere letter then sets the sign.
  double value = *degrees + *minutes / 60.0;
  if (!(value <= limit)) return std::nullopt;
  if (hemisphere[0] == negative) return -value;
  if (hemisphere[0] == positive) return value;
  return std::nullopt;
}

ParseResult refuse(const char* why) {
  ParseResult result;
  result.error = why;
  return result;
}

ParseResult parseRmc(const std::vector<std::string_view>& f) {
  // time, status, lat, N/S, lon, E/W, speed, course, date, [magnetic variation, E/W, [mode]]
  if (f.size() < 10) return refuse("cut short");
  Sentence s;
  s.type = Sentence::Type::Rmc;
  s.timeOfDayMs = timeOfDay(f[1]);
  if (!s.timeOfDayMs) return refuse("bad time");
  if (f[2] != "A" && f[2] != "V") return refuse("bad status");
  s.fix = f[2] == "A";
  // Without a fix the position, speed and heading fields are not looked at, so junk in them does
  // not refuse the sentence.
  if (s.fix) {
    auto latitude = coordinate(f[3], f[4], 2, 'N', 'S', 90.0);
    auto longitude = coordinate(f[5], f[6], 3, 'E', 'W', 180.0);
    if (!latitude || !longitude) return refuse("impossible position");
    s.latitude = *latitude;
    s.longitude = *longitude;
    if (!f[7].empty()) {
      auto speed = decimal(f[7]);
      if (!speed || *speed < 0 || *speed > 2000) return refuse("impossible speed");
      s.speedKnots = static_cast<float>(*speed);
    }
    if (!f[8].empty()) {
      auto heading = decimal(f[8]);
      if (!heading || *heading < 0 || *heading >= 360) return refuse("impossible heading");
      s.heading = static_cast<float>(*heading);
    }
  }
  // Read whether or not there is a fix, so a sentence with status V can still date its moment.
  if (!f[9].empty()) {
    auto date = whole(f[9]);
    // whole() also takes shorter numbers, so the length is checked to make sure that all six
    // digits are there.
    if (!date || f[9].size() != 6) return refuse("bad date");
    // 230394 splits into day 23, month 3 and year 94.
    int day = static_cast<int>(*date / 10000), month = static_cast<int>(*date / 100 % 100);
    int year = static_cast<int>(*date % 100);
    if (day < 1 || day > 31 || month < 1 || month > 12) return refuse("bad date");
    s.day = day;
    s.month = month;
    // Two-digit years turn over at 80: 79 becomes 2079 and 80 becomes 1980.
    s.year = year < 80 ? 2000 + year : 1900 + year;
  }
  return ParseResult{s, {}};
}

ParseResult parseGga(const std::vector<std::string_view>& f) {
  // time, lat, N/S, lon, E/W, quality, satellites, HDOP, altitude, M, [geoid, M, age, station]
  if (f.size() < 11) return refuse("cut short");
  Sentence s;
  s.type = Sentence::Type::Gga;
  s.timeOfDayMs = timeOfDay(f[1]);
  if (!s.timeOfDayMs) return refuse("bad time");
  auto quality = whole(f[6]);
  if (!quality || *quality > 8) return refuse("bad fix quality");
  // Checked before the fix is considered, so the count is kept for a sentence without a fix, and
  // an impossible one refuses it either way.
  if (!f[7].empty()) {
    auto satellites = whole(f[7]);
    if (!satellites || *satellites > kMaxSatellites) return refuse("impossible satellite count");
    s.satellites = *satellites;
  }
  s.fix = *quality > 0;
  if (s.fix) {
    auto latitude = coordinate(f[2], f[3], 2, 'N', 'S', 90.0);
    auto longitude = coordinate(f[4], f[5], 3, 'E', 'W', 180.0);
    if (!latitude || !longitude) return refuse("impossible position");
    s.latitude = *latitude;
    s.longitude = *longitude;
    if (!f[9].empty()) {
      auto altitude = decimal(f[9]);
      if (!altitude || *altitude < -1000 || *altitude > 20000) return refuse("impossible altitude");
      s.altitude = static_cast<float>(*altitude);
    }
  }
  return ParseResult{s, {}};
}

ParseResult parseGsv(const std::vector<std::string_view>& f) {
  // total messages, message number, satellites in view, then up to four satellites
  if (f.size() < 4) return refuse("cut short");
  // Only the header numbers are used. Each message of a group repeats the total in view, so the
  // per-satellite fields are not needed.
  auto total = whole(f[1]), number = whole(f[2]), inView = whole(f[3]);
  if (!total || !number || !inView || *number < 1 || *number > *total) return refuse("bad satellite message");
  if (*inView > kMaxSatellites) return refuse("impossible satellite count");
  Sentence s;
  s.type = Sentence::Type::Gsv;
  s.inView = *inView;
  return ParseResult{s, {}};
}

}  // namespace

// Has three outcomes: a blank line gives neither sentence nor error, a bad line gives an error,
// and a well-formed line gives a sentence. A type that is not read here still counts as well
// formed and returns a default Sentence, so it is not listed as refused.
ParseResult parseLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (line.empty()) return {};
  if (line.front() != '$') return refuse("not a sentence");
  size_t star = line.find('*');
  if (star == std::string_view::npos) return refuse("no checksum");
  // Exactly two characters must follow the star, so a line with a digit missing or with trailing
  // text is refused.
  if (line.size() != star + 3) return refuse("cut short");
  int high = hexDigit(line[star + 1]), low = hexDigit(line[star + 2]);
  if (high < 0 || low < 0) return refuse("no checksum");
  // The checksum is the exclusive or of everything between '$' and '*': for "AB" that is 0x41 ^
  // 0x42 = 0x03, written "*03".
  uint8_t sum = 0;
  for (size_t i = 1; i < star; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c > 0x7E || c == '$') return refuse("bad character");
    sum ^= c;
  }
  if (sum != static_cast<uint8_t>(high * 16 + low)) return refuse("checksum");
  std::vector<std::string_view> fields = splitFields(line.substr(1, star - 1));
  std::string_view address = fields[0];
  if (address.size() != 5) return refuse("bad address");
  // The first two characters name the talker and are ignored, so "GPRMC" and "GNRMC" are read
  // alike.
  std::string_view type = address.substr(2);
  if (type == "RMC") return parseRmc(fields);
  if (type == "GGA") return parseGga(fields);
  if (type == "GSV") return parseGsv(fields);
  Sentence other;
  return ParseResult{other, {}};
}

Log parseLog(std::string_view text) {
  Log log;
  // A GSV sentence carries no time, so its count waits here for the next timed sentence.
  std::optional<uint32_t> pendingInView;
  int lineNumber = 0;
  size_t start = 0;
  // Uses <= so that the empty piece after a final newline is visited too; parseLine() ignores it,
  // and the search then finds no further newline and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    ++lineNumber;
    ParseResult result = parseLine(line);
    if (!result.error.empty()) {
      log.refused.push_back(Refusal{lineNumber, result.error});
    } else if (result.sentence) {
      const Sentence& s = *result.sentence;
      if (s.type == Sentence::Type::Gsv) {
        pendingInView = s.inView;
      } else if (s.timeOfDayMs) {
        // Only the latest epoch is compared, so a time that comes back later in the log starts a
        // new epoch and the order of the log is kept.
        if (log.epochs.empty() || log.epochs.back().timeOfDayMs != *s.timeOfDayMs) {
          log.epochs.push_back(Epoch{});
          log.epochs.back().timeOfDayMs = *s.timeOfDayMs;
        }
        Epoch& epoch = log.epochs.back();
        if (pendingInView) {
          epoch.inView = pendingInView;
          pendingInView.reset();
        }
        // RMC and GGA of one moment agree on whether there is a fix; the later one decides if they do not.
        epoch.hasRmcOrGga = true;
        epoch.fix = s.fix;
        if (s.fix) {
          epoch.latitude = s.latitude;
          epoch.longitude = s.longitude;
        }
        // Optional values are overwritten only when present, so an RMC sentence, which has no
        // altitude, does not erase the one GGA gave for the same moment.
        if (s.altitude) epoch.altitude = s.altitude;
        if (s.satellites) epoch.satellites = s.satellites;
        if (s.day) {
          epoch.day = s.day;
          epoch.month = s.month;
          epoch.year = s.year;
        }
        if (s.speedKnots) epoch.speedKnots = s.speedKnots;
        if (s.heading) epoch.heading = s.heading;
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // A count after the last timed sentence has no later epoch to go to, so it falls to the last one
  // unless that already has its own.
  if (pendingInView && !log.epochs.empty() && !log.epochs.back().inView) log.epochs.back().inView = pendingInView;
  return log;
}

uint32_t delayBetween(const Epoch& previous, const Epoch& next) {
  // Adding a day first keeps the unsigned subtraction from wrapping and carries over midnight:
  // from 86399000 to 0 gives 1000.
  uint32_t delay = (next.timeOfDayMs + kDayMs - previous.timeOfDayMs) % kDayMs;
  // A step backwards shows up as nearly a day: from 5000 to 4000 gives 86399000. Such jumps, gaps
  // over a minute and equal times all become one second, so a replay neither stalls nor rushes.
  if (delay == 0 || delay > 60000) return 1000;
  return delay;
}

}  // namespace platform::nmea
