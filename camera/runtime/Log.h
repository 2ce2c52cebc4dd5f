// Diagnostics of the camera library: a line at almost every decision, with the caller's file, line and level.
//
// Silent in the product. For a diagnostic run, set TAVELO_TRACE=1 in the environment: every line then goes to the
// standard error as "file:line [level] text". The arguments are evaluated at the call site either way.
#pragma once

#include <windows.h>

#include <cstdint>

enum : uint32_t {
  LOG_INFO = 1,
  LOG_WARNING = 2,
  LOG_ERROR = 4,
};

// printf-style; a narrow format takes C's conversions, a wide one those of w16sprintf.
void Log(const char* file, uint32_t line, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void Log(const char* file, uint32_t line, uint32_t level, const WCHAR* format, ...);

// A fixed message without arguments.
void Trace(const char* file, uint32_t line, uint32_t level, const char* message);
void Trace(const char* file, uint32_t line, uint32_t level, const WCHAR* message);
