// Internal: date and time pictures ("dd.MM.yyyy", "h:mm tt") as the phone's formatting calls read them.
#pragma once

#include <string>
#include <string_view>

#include "locale/LocaleData.h"

namespace platform {

// Date pictures: d dd ddd dddd, M MM MMM MMMM, y yy yyyy; 'quoted text' ('' is a quote); eras (g) are left out.
std::u16string formatDatePicture(std::u16string_view picture, const SYSTEMTIME& date, const LocaleData& locale);
// Time pictures: h hh H HH, m mm, s ss, t tt; `flags` are GetTimeFormatW's TIME_ flags.
std::u16string formatTimePicture(std::u16string_view picture, const SYSTEMTIME& time, const LocaleData& locale,
                                 DWORD flags);

}  // namespace platform
