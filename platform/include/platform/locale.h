// Time of day, UI language, locale and date and time formatting.
//
// The UI language and the user locale are the device's (the host sets them); LOCALE_USER_DEFAULT and
// LOCALE_SYSTEM_DEFAULT stand for the user locale. Local time is the host's time zone.
#pragma once

#include "platform/types.h"

#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_USE_CP_ACP 0x40000000u

#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002

#define TIME_NOMINUTESORSECONDS 0x00000001
#define TIME_NOSECONDS 0x00000002
#define TIME_NOTIMEMARKER 0x00000004
#define TIME_FORCE24HOURFORMAT 0x00000008

#define ERROR_INVALID_FLAGS 1004L

PLATFORM_API LANGID GetSystemDefaultUILanguage(void);
PLATFORM_API LANGID GetUserDefaultUILanguage(void);
PLATFORM_API LCID GetUserDefaultLCID(void);
PLATFORM_API LCID GetSystemDefaultLCID(void);
PLATFORM_API LANGID GetUserDefaultLangID(void);
PLATFORM_API LANGID GetSystemDefaultLangID(void);

PLATFORM_API void GetSystemTime(LPSYSTEMTIME time);
PLATFORM_API void GetLocalTime(LPSYSTEMTIME time);
PLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
PLATFORM_API BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
// Fails with ERROR_INVALID_PARAMETER for a date or time that does not exist (31 April, 25 o'clock).
PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
// -1, 0 or 1 as the first time is earlier than, equal to or later than the second.
PLATFORM_API LONG CompareFileTime(const FILETIME* first, const FILETIME* second);

// Formats a date (null: today) with the locale's short or long format, or with a picture ("dd.MM.yyyy").
// Answers the characters written with the terminator; with size 0, the size needed; 0 with
// ERROR_INSUFFICIENT_BUFFER when the buffer is too small.
// Differs from Win32: the locales known are en-US, en-GB, de-DE, fr-FR, es-ES, it-IT, ru-RU, pl-PL, tr-TR,
// pt-BR, pt-PT, ja-JP, zh-CN, zh-TW and zh-HK; others fail with ERROR_INVALID_PARAMETER (a user locale that
// is none of them formats as en-US). Eras ("g") are left out.
PLATFORM_API int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR buffer,
                                int size);
// As GetDateFormatW, for the time of day (null: now) with the locale's time format or a picture ("HH:mm").
PLATFORM_API int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer,
                                int size);
