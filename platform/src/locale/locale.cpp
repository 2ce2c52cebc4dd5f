/*
 * Answers the platform's calls for the default language and locale and turns dates and times into
 * text. The getters read the device state on each call and keep nothing here. The two format calls
 * share one path: check the arguments, find the locale's data, settle a SYSTEMTIME, choose a
 * picture, format it and hand the text to deliver. A failed check sets the last error and answers
 * 0 before anything is written to the buffer.
 */
#include <string>

#include "locale/LocaleData.h"
#include "locale/Picture.h"
#include "locale/SystemTime.h"
#include "platform/device.h"
#include "platform/kernel.h"
#include "platform/locale.h"

namespace platform {
namespace {

// The locale a call names: the user's for the two defaults (en-US when the device's is unknown), else the one
// named, which must be known.
const LocaleData* localeFor(LCID locale) {
  if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || locale == 0) {
    const LocaleData* user = findLocale(DeviceState::instance().userLocale());
    return user ? user : findLocale(0x0409);
  }
  return findLocale(locale);
}

// Copies a formatted text with the calls' size rules; answers the characters with the terminator, or 0.
int deliver(const std::u16string& text, LPWSTR buffer, int size) {
  // The count includes the terminator: an 8-character text such as "5/7/2024" needs 9, and a
  // buffer of 8 is refused.
  int needed = static_cast<int>(text.size()) + 1;
  // A size of 0 only asks for the length, so the buffer is not touched and may be null.
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return needed;
}

int fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace
}  // namespace platform

using namespace platform;

PLATFORM_API LANGID GetSystemDefaultUILanguage(void) { return DeviceState::instance().uiLanguage(); }
PLATFORM_API LANGID GetUserDefaultUILanguage(void) { return DeviceState::instance().uiLanguage(); }
PLATFORM_API LCID GetUserDefaultLCID(void) { return DeviceState::instance().userLocale(); }
PLATFORM_API LCID GetSystemDefaultLCID(void) { return DeviceState::instance().userLocale(); }
PLATFORM_API LANGID GetUserDefaultLangID(void) {
  // The low 16 bits of a locale id are its language id; the bits above choose a sort order.
  return static_cast<LANGID>(DeviceState::instance().userLocale() & 0xFFFF);
}
PLATFORM_API LANGID GetSystemDefaultLangID(void) {
  return static_cast<LANGID>(DeviceState::instance().userLocale() & 0xFFFF);
}

PLATFORM_API int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR buffer,
                                int size) {
  if (size < 0 || (size > 0 && !buffer)) return fail(ERROR_INVALID_PARAMETER);
  DWORD kind = flags & (DATE_SHORTDATE | DATE_LONGDATE);
  DWORD known = DATE_SHORTDATE | DATE_LONGDATE | LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;
  // The two styles exclude each other, and neither goes with a picture of the caller's own.
  if ((flags & ~known) || kind == (DATE_SHORTDATE | DATE_LONGDATE) || (format && kind)) return fail(ERROR_INVALID_FLAGS);
  const LocaleData* data = localeFor(locale);
  if (!data) return fail(ERROR_INVALID_PARAMETER);
  SYSTEMTIME when{};
  if (date) {
    if (!isValidSystemTime(*date)) return fail(ERROR_INVALID_PARAMETER);
    // The day of the week is worked out from the date, whatever the caller put there.
    systemTimeFromValue(valueFromSystemTime(*date), &when);
  } else {
    localNow(&when);
  }
  // With neither a picture nor a style flag, the short date is used.
  std::u16string picture = format ? std::u16string(format) : kind == DATE_LONGDATE ? data->longDate : data->shortDate;
  return deliver(formatDatePicture(picture, when, *data), buffer, size);
}

PLATFORM_API int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer,
                                int size) {
  if (size < 0 || (size > 0 && !buffer)) return fail(ERROR_INVALID_PARAMETER);
  DWORD known = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT |
                LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;
  if (flags & ~known) return fail(ERROR_INVALID_FLAGS);
  const LocaleData* data = localeFor(locale);
  if (!data) return fail(ERROR_INVALID_PARAMETER);
  SYSTEMTIME when{};
  if (time) {
    // Only the clock fields are checked, since a time picture has no use for the date; the date
    // fields are copied as they came.
    if (time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59 || time->wMilliseconds > 999)
      return fail(ERROR_INVALID_PARAMETER);
    when = *time;
  } else {
    localNow(&when);
  }
  std::u16string picture = format ? std::u16string(format) : std::u16string(data->time);
  return deliver(formatTimePicture(picture, when, *data, flags), buffer, size);
}
