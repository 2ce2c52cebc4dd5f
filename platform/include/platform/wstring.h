// Wide (UTF-16) string helpers for code written against the phone's C runtime, where wchar_t was 2 bytes.
// The names follow the C runtime's with a leading "w16" so they never clash with the host's wchar_t functions.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/types.h"

PLATFORM_API size_t w16len(const WCHAR* text);
PLATFORM_API WCHAR* w16cpy(WCHAR* destination, const WCHAR* source);
// Copies at most count-1 characters and always terminates (count > 0).
PLATFORM_API WCHAR* w16ncpyz(WCHAR* destination, const WCHAR* source, size_t count);
PLATFORM_API WCHAR* w16cat(WCHAR* destination, const WCHAR* source);
PLATFORM_API int w16cmp(const WCHAR* a, const WCHAR* b);
PLATFORM_API int w16ncmp(const WCHAR* a, const WCHAR* b, size_t count);
// Case-insensitive for ASCII and the Latin-1, Greek and Cyrillic letters.
PLATFORM_API int w16icmp(const WCHAR* a, const WCHAR* b);
PLATFORM_API int w16nicmp(const WCHAR* a, const WCHAR* b, size_t count);
PLATFORM_API const WCHAR* w16chr(const WCHAR* text, WCHAR c);
PLATFORM_API const WCHAR* w16rchr(const WCHAR* text, WCHAR c);
PLATFORM_API const WCHAR* w16str(const WCHAR* text, const WCHAR* part);
PLATFORM_API WCHAR w16lower(WCHAR c);
PLATFORM_API WCHAR w16upper(WCHAR c);
PLATFORM_API long w16tol(const WCHAR* text, WCHAR** end, int base);
// printf-style formatting into a wide buffer of `count` characters, always terminated. The format is UTF-16;
// %s and %ls take a WCHAR string, %hs a char string, %c a WCHAR; the numeric conversions are C's.
// Returns the characters written (without the terminator), or -1 when the text did not fit (it is cut).
PLATFORM_API int w16sprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
PLATFORM_API int w16vsprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);

namespace platform {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
inline std::string utf16ToUtf8(const WCHAR* text) { return text ? utf16ToUtf8(std::u16string_view(text)) : std::string(); }

}  // namespace platform
