/*
 * Converts between calendar fields, 64-bit counts of 100 ns units since 1601 and the host's clock,
 * and builds the system time and file time calls on that. Dates go through a day number counted
 * from 1970, which daysFromCivil and civilFromDays work out without loops or tables; the time of
 * day is plain division. FILETIME is the same count split into two halves. valueFromSystemTime
 * does not check its input, so its callers run isValidSystemTime first.
 */
#include <sys/time.h>

#include <cstdint>
#include <ctime>

#include "locale/SystemTime.h"
#include "platform/kernel.h"
#include "platform/locale.h"

namespace platform {
namespace {

constexpr int64_t kUnitsPerSecond = 10000000;
constexpr int64_t kUnitsPerDay = kUnitsPerSecond * 86400;
constexpr int64_t kEpochDifference = 116444736000000000ll;  // 1601-01-01 to 1970-01-01 in 100 ns units
// 1601-01-01 is day -134774 counted from 1970-01-01.
constexpr int64_t kDaysBefore1970 = 134774;

// Years are counted from March, so a leap day comes last and does not shift the months before it;
// 400 such years make an era of 146097 days, and 719468 is the distance from 0000-03-01 to
// 1970-01-01. For 1970-01-01 the year becomes 1969, which is era 4, year 369, day of year 306, so
// 584388 + 135080 - 719468 = 0.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

void civilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  // The corrections take out leap days before dividing, or the last day of a 4-year or 400-year
  // span would count as the next year.
  unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months from March, 0 to 11: day of year 306 gives 1532 / 153 = 10, which becomes January.
  unsigned mp = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2);
}

bool isLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

uint64_t toValue(const FILETIME& time) { return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

FILETIME fromValue(uint64_t value) {
  return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

// The host zone's offset from UTC, in seconds, at a UTC instant.
int64_t zoneOffsetAt(int64_t unixSeconds) {
  time_t when = static_cast<time_t>(unixSeconds);
  struct tm local;
  if (!localtime_r(&when, &local)) return 0;
  return local.tm_gmtoff;
}

uint64_t nowValue() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * kUnitsPerSecond + static_cast<uint64_t>(now.tv_nsec / 100) +
         kEpochDifference;
}

}  // namespace

bool isValidSystemTime(const SYSTEMTIME& time) {
  static const unsigned kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes the table. 30827 is the last full year that a signed
  // 64-bit count can reach.
  if (time.wYear < 1601 || time.wYear > 30827 || time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1) return false;
  unsigned days = kDaysInMonth[time.wMonth - 1] + (time.wMonth == 2 && isLeap(time.wYear) ? 1 : 0);
  return time.wDay <= days && time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

bool systemTimeFromValue(uint64_t value, SYSTEMTIME* time) {
  if (value > 0x7FFFFFFFFFFFFFFFull) return false;
  int64_t days = static_cast<int64_t>(value / kUnitsPerDay);
  int64_t rest = static_cast<int64_t>(value % kUnitsPerDay);
  int64_t year = 0;
  unsigned month = 0, day = 0;
  civilFromDays(days - kDaysBefore1970, &year, &month, &day);
  time->wYear = static_cast<WORD>(year);
  time->wMonth = static_cast<WORD>(month);
  time->wDay = static_cast<WORD>(day);
  time->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  time->wHour = static_cast<WORD>(rest / (kUnitsPerSecond * 3600));
  time->wMinute = static_cast<WORD>(rest / (kUnitsPerSecond * 60) % 60);
  time->wSecond = static_cast<WORD>(rest / kUnitsPerSecond % 60);
  time->wMilliseconds = static_cast<WORD>(rest / 10000 % 1000);
  return true;
}

// Ignores wDayOfWeek, so going through a count and back replaces a wrong one.
uint64_t valueFromSystemTime(const SYSTEMTIME& time) {
  int64_t days = daysFromCivil(time.wYear, time.wMonth, time.wDay) + kDaysBefore1970;
  return static_cast<uint64_t>(days) * kUnitsPerDay +
         (static_cast<uint64_t>(time.wHour) * 3600 + time.wMinute * 60u + time.wSecond) * kUnitsPerSecond +
         static_cast<uint64_t>(time.wMilliseconds) * 10000;
}

void localNow(SYSTEMTIME* time) {
  uint64_t now = nowValue();
  int64_t unixSeconds = static_cast<int64_t>(now - kEpochDifference) / kUnitsPerSecond;
  // A zone west of UTC has a negative offset; cast to unsigned it wraps, and the sum wraps back to
  // the right count.
  systemTimeFromValue(now + static_cast<uint64_t>(zoneOffsetAt(unixSeconds) * kUnitsPerSecond), time);
}

}  // namespace platform

using namespace platform;

PLATFORM_API void GetSystemTime(LPSYSTEMTIME time) {
  if (time) systemTimeFromValue(nowValue(), time);
}

PLATFORM_API void GetLocalTime(LPSYSTEMTIME time) {
  if (time) localNow(time);
}

PLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
  if (!fileTime || !localFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Signed, so a result before 1601 shows as negative and becomes 0 instead of wrapping to a huge
  // count.
  int64_t value = static_cast<int64_t>(toValue(*fileTime));
  int64_t offset = zoneOffsetAt((value - kEpochDifference) / kUnitsPerSecond) * kUnitsPerSecond;
  *localFileTime = fromValue(static_cast<uint64_t>(value + offset < 0 ? 0 : value + offset));
  return TRUE;
}

PLATFORM_API BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime) {
  if (!fileTime || !localFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t value = static_cast<int64_t>(toValue(*localFileTime));
  // The offset in force at the local time read as UTC is close enough except within a zone change.
  int64_t offset = zoneOffsetAt((value - kEpochDifference) / kUnitsPerSecond) * kUnitsPerSecond;
  *fileTime = fromValue(static_cast<uint64_t>(value - offset < 0 ? 0 : value - offset));
  return TRUE;
}

PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  // The conversion runs last, once both pointers are known; a count of 2^63 or more fails it and
  // gets the same error.
  if (!fileTime || !systemTime || !systemTimeFromValue(toValue(*fileTime), systemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
  if (!systemTime || !fileTime || !isValidSystemTime(*systemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *fileTime = fromValue(valueFromSystemTime(*systemTime));
  return TRUE;
}

PLATFORM_API LONG CompareFileTime(const FILETIME* first, const FILETIME* second) {
  uint64_t a = first ? toValue(*first) : 0, b = second ? toValue(*second) : 0;
  // Compared rather than subtracted, since a 64-bit difference would not fit the LONG answer.
  return a < b ? -1 : a > b ? 1 : 0;
}
