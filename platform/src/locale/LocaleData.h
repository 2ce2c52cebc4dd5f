// Internal: the formats and names of the locales the device knows.
#pragma once

#include "platform/types.h"

namespace platform {

struct LocaleData {
  LCID lcid;
  const char16_t* shortDate;
  const char16_t* longDate;
  const char16_t* time;
  const char16_t* am;
  const char16_t* pm;
  const char16_t* days[7];  // Sunday first
  const char16_t* abbreviatedDays[7];
  const char16_t* months[12];
  const char16_t* abbreviatedMonths[12];
};

// The locale's data, or null for a locale the device does not know (the sort order and sub-language bits above
// the language id are ignored).
const LocaleData* findLocale(LCID lcid);

}  // namespace platform
