/*
 * Measures, copies, compares, searches, parses and formats strings of 2-byte characters, and
 * converts between UTF-16 and UTF-8. The case-insensitive comparisons fold both sides through
 * w16lower, one code unit at a time. Formatting builds the whole result in a growing string,
 * leaves numbers to the host's snprintf, widens that output with utf8ToUtf16, and fills the
 * caller's buffer last. No state is kept between calls. w16cpy and w16cat take no size, so their
 * caller must provide room for the text and its terminator.
 */
#include "platform/wstring.h"

#include <cstdio>
#include <cstring>

PLATFORM_API size_t w16len(const WCHAR* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

PLATFORM_API WCHAR* w16cpy(WCHAR* destination, const WCHAR* source) {
  WCHAR* out = destination;
  while ((*out++ = *source++)) {
  }
  return destination;
}

PLATFORM_API WCHAR* w16ncpyz(WCHAR* destination, const WCHAR* source, size_t count) {
  // With a count of 0 there is no room even for the terminator, so nothing is written.
  if (count == 0) return destination;
  size_t i = 0;
  // Testing i + 1 < count keeps the last slot for the terminator: with a count of 4, "hello"
  // becomes "hel".
  for (; i + 1 < count && source[i]; ++i) destination[i] = source[i];
  destination[i] = 0;
  return destination;
}

PLATFORM_API WCHAR* w16cat(WCHAR* destination, const WCHAR* source) {
  w16cpy(destination + w16len(destination), source);
  return destination;
}

PLATFORM_API int w16cmp(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  // The characters at the first difference decide the sign; a shorter string that is a prefix of
  // the other sorts first because its terminator is 0.
  return static_cast<int>(*a) - static_cast<int>(*b);
}

PLATFORM_API int w16ncmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The !a[i] test ends the loop at a terminator both strings share, so neither is read past its
    // end when count is larger.
    if (a[i] != b[i] || !a[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  }
  return 0;
}

PLATFORM_API WCHAR w16lower(WCHAR c) {
  if (c >= u'A' && c <= u'Z') return static_cast<WCHAR>(c + 32);
  // 0xD7 is the multiplication sign and has no lower case; 0xDF, just past the range, is already a
  // lower-case letter.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<WCHAR>(c + 32);
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<WCHAR>(c + 32);  // Greek
  if (c >= 0x410 && c <= 0x42F) return static_cast<WCHAR>(c + 32);                 // Cyrillic
  // This Cyrillic block lies 80 below its lower-case forms, not 32: 0x401 becomes 0x451.
  if (c >= 0x400 && c <= 0x40F) return static_cast<WCHAR>(c + 80);
  return c;
}

PLATFORM_API WCHAR w16upper(WCHAR c) {
  if (c >= u'a' && c <= u'z') return static_cast<WCHAR>(c - 32);
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<WCHAR>(c - 32);
  // 0x3C2, the final sigma, is left alone because 32 below it, at 0x3A2, there is no letter.
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<WCHAR>(c - 32);
  if (c >= 0x430 && c <= 0x44F) return static_cast<WCHAR>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<WCHAR>(c - 80);
  return c;
}

PLATFORM_API int w16icmp(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    WCHAR x = w16lower(*a), y = w16lower(*b);
    if (x != y || !x) return static_cast<int>(x) - static_cast<int>(y);
  }
}

PLATFORM_API int w16nicmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    WCHAR x = w16lower(a[i]), y = w16lower(b[i]);
    if (x != y || !x) return static_cast<int>(x) - static_cast<int>(y);
  }
  return 0;
}

PLATFORM_API const WCHAR* w16chr(const WCHAR* text, WCHAR c) {
  for (;; ++text) {
    // The match is tested before the end, so searching for 0 returns the terminator's position,
    // not null.
    if (*text == c) return text;
    if (!*text) return nullptr;
  }
}

PLATFORM_API const WCHAR* w16rchr(const WCHAR* text, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++text) {
    if (*text == c) found = text;
    if (!*text) return found;
  }
}

PLATFORM_API const WCHAR* w16str(const WCHAR* text, const WCHAR* part) {
  size_t n = w16len(part);
  // An empty part matches at the start of any text, even an empty one, which the loop below would
  // not find.
  if (n == 0) return text;
  for (; *text; ++text)
    if (w16ncmp(text, part, n) == 0) return text;
  return nullptr;
}

PLATFORM_API long w16tol(const WCHAR* text, WCHAR** end, int base) {
  // strtol needs a char string, so the leading ASCII run is copied one character for one. That
  // keeps offsets equal in both strings, and the place where strtol stopped maps straight back to
  // the wide text for `end`.
  std::string narrow;
  const WCHAR* p = text;
  while (*p && *p < 0x80) narrow += static_cast<char>(*p++);
  char* narrowEnd = nullptr;
  long value = std::strtol(narrow.c_str(), &narrowEnd, base);
  if (end) *end = const_cast<WCHAR*>(text + (narrowEnd - narrow.c_str()));
  return value;
}

PLATFORM_API int w16vsprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  // Without room for a terminator nothing can be written, so the call fails before any argument is
  // read.
  if (!buffer || count == 0) return -1;
  std::u16string out;
  for (const WCHAR* p = format; *p; ++p) {
    if (*p != u'%') {
      out += *p;
      continue;
    }
    // Collect one conversion: flags, width, precision, length, type.
    std::string spec = "%";
    ++p;
    while (*p && std::strchr("-+ #0", static_cast<char>(*p)) && *p < 0x80) spec += static_cast<char>(*p++);
    while (*p == u'*' || (*p >= u'0' && *p <= u'9')) {
      if (*p == u'*') {
        // The width argument is taken here and written into the spec as digits, so the later
        // snprintf call needs only the value itself: "%*d" with 5 and 42 becomes "%5d" and then
        // 42.
        spec += std::to_string(va_arg(args, int));
      } else {
        spec += static_cast<char>(*p);
      }
      ++p;
    }
    if (*p == u'.') {
      spec += '.';
      ++p;
      while (*p == u'*' || (*p >= u'0' && *p <= u'9')) {
        if (*p == u'*') {
          spec += std::to_string(va_arg(args, int));
        } else {
          spec += static_cast<char>(*p);
        }
        ++p;
      }
    }
    std::string length;
    while (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'z' || *p == u'j' || *p == u't' || *p == u'I') {
      if (*p == u'I') {  // I64
        if (p[1] == u'6' && p[2] == u'4') {
          // The I64 prefix is rewritten as the C length "ll", which snprintf understands and which
          // selects the long long argument below.
          length += "ll";
          p += 3;
          continue;
        }
      }
      length += static_cast<char>(*p++);
    }
    WCHAR type = *p;
    // A format ending inside a conversion must leave the loop here; the loop's own ++p would
    // otherwise step over the terminator.
    if (!type) break;
    char numberBuffer[128];
    switch (type) {
      case u'%': out += u'%'; break;
      case u's':
      case u'S': {
        if (length == "h") {
          const char* s = va_arg(args, const char*);
          std::u16string wide = platform::utf8ToUtf16(s ? s : "(null)");
          out += wide;
        } else {
          const WCHAR* s = va_arg(args, const WCHAR*);
          std::u16string text = s ? std::u16string(s) : u"(null)";
          // Honour precision and width on characters.
          size_t dot = spec.find('.');
          if (dot != std::string::npos) {
            size_t precision = std::strtoul(spec.c_str() + dot + 1, nullptr, 10);
            // The cut comes before the padding, so "%5.3s" with "hello" gives two spaces and
            // "hel".
            if (text.size() > precision) text.resize(precision);
          }
          // Parsing starts after the percent sign and one leading minus: "%-8" yields 8. With no
          // digits the result is 0 and no padding is added.
          size_t width = std::strtoul(spec.c_str() + 1 + (spec.size() > 1 && spec[1] == '-'), nullptr, 10);
          bool left = spec.find('-') != std::string::npos;
          if (text.size() < width) {
            std::u16string pad(width - text.size(), u' ');
            text = left ? text + pad : pad + text;
          }
          out += text;
        }
        break;
      }
      // A WCHAR passed through the variable arguments is promoted to int, so it is read as one.
      case u'c': out += static_cast<WCHAR>(va_arg(args, int)); break;
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        std::string full = spec + length + static_cast<char>(type);
        // The type read by va_arg has to match the length given to snprintf, or the following
        // arguments would be misread. Values of length h arrive promoted to int and take the last
        // branch.
        if (length == "ll" || length == "j") {
          std::snprintf(numberBuffer, sizeof numberBuffer, full.c_str(), va_arg(args, long long));
        } else if (length == "l" || length == "z" || length == "t") {
          std::snprintf(numberBuffer, sizeof numberBuffer, full.c_str(), va_arg(args, long));
        } else {
          std::snprintf(numberBuffer, sizeof numberBuffer, full.c_str(), va_arg(args, int));
        }
        out += platform::utf8ToUtf16(numberBuffer);
        break;
      }
      case u'p':
        std::snprintf(numberBuffer, sizeof numberBuffer, "%p", va_arg(args, void*));
        out += platform::utf8ToUtf16(numberBuffer);
        break;
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G': {
        std::string full = spec + static_cast<char>(type);
        std::snprintf(numberBuffer, sizeof numberBuffer, full.c_str(), va_arg(args, double));
        out += platform::utf8ToUtf16(numberBuffer);
        break;
      }
      default: out += type; break;
    }
  }
  // The size must be strictly below count to leave space for the terminator. With a count of 4,
  // "abc" fits and returns 3, while "abcd" is stored as "abc" and returns -1.
  bool fits = out.size() < count;
  size_t n = fits ? out.size() : count - 1;
  std::memcpy(buffer, out.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return fits ? static_cast<int>(n) : -1;
}

PLATFORM_API int w16sprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = w16vsprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

namespace platform {

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A byte that starts no known sequence, or one whose sequence runs past the end of the text,
    // keeps these defaults: it yields one replacement character and decoding resumes at the next
    // byte.
    char32_t cp = 0xFFFD;
    size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < text.size()) {
      cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
      n = 2;
    } else if ((c >> 4) == 14 && i + 2 < text.size()) {
      // The lead byte gives four bits and the next two give six each: E2 82 AC becomes 0x20AC.
      cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      n = 3;
    } else if ((c >> 3) == 30 && i + 3 < text.size()) {
      cp = ((c & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F);
      n = 4;
    }
    i += n;
    if (cp >= 0x10000) {
      // Values above 0xFFFF are split into two surrogates of ten bits each: 0x1F600 leaves 0xF600,
      // which gives 0xD83D and 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // Two units are joined only when a high surrogate is directly followed by a low one; the extra
    // ++i then skips the second half.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace platform
