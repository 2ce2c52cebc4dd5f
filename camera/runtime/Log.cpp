/*
 * Writes diagnostic lines to standard error once the environment switches them on. Log formats
 * into a fixed buffer, Trace takes the text as it is, and wide text passes through narrow, so that
 * emit deals with bytes only.
 */
#include "Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The environment is read once, on the first call; later changes have no effect. Unset, empty and
// "0" mean off.
bool diagnosticsOn() {
  static const bool on = [] {
    const char* value = std::getenv("TAVELO_TRACE");
    return value && *value && std::strcmp(value, "0") != 0;
  }();
  return on;
}

const char* levelName(uint32_t level) {
  switch (level) {
    case LOG_INFO: return "info";
    case LOG_WARNING: return "warning";
    case LOG_ERROR: return "error";
    default: return "?";
  }
}

// Converts UTF-16 to UTF-8; null gives an empty string.
std::string narrow(const WCHAR* text) {
  std::string out;
  for (; text && *text; ++text) {
    uint32_t c = *text;
    // Joins a surrogate pair: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. Reading
    // text[1] is within bounds, as it is at worst the terminator.
    if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
      ++text;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// One write per line, so lines of different threads do not interleave.
void emit(const char* file, uint32_t line, uint32_t level, const char* text) {
  size_t length = std::strlen(text);
  // Callers may end their text with a newline or not; one is added only where it is lacking.
  bool endsLine = length > 0 && text[length - 1] == '\n';
  std::fprintf(stderr, "%s:%u [%s] %s%s", file ? file : "?", line, levelName(level), text, endsLine ? "" : "\n");
}

}  // namespace

void Log(const char* file, uint32_t line, uint32_t level, const char* format, ...) {
  if (!diagnosticsOn() || !format) return;
  // Longer messages are cut to 1023 characters.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  emit(file, line, level, text);
}

void Log(const char* file, uint32_t line, uint32_t level, const WCHAR* format, ...) {
  if (!diagnosticsOn() || !format) return;
  WCHAR text[1024];
  va_list args;
  va_start(args, format);
  // The limit is counted in WCHARs, not bytes.
  w16vsprintf(text, sizeof text / sizeof text[0], format, args);
  va_end(args);
  emit(file, line, level, narrow(text).c_str());
}

void Trace(const char* file, uint32_t line, uint32_t level, const char* message) {
  if (diagnosticsOn() && message) emit(file, line, level, message);
}

void Trace(const char* file, uint32_t line, uint32_t level, const WCHAR* message) {
  if (diagnosticsOn() && message) emit(file, line, level, narrow(message).c_str());
}
