/*
 * Writes prefixed diagnostic lines to standard error and forwards error codes to SetLastError.
 */
#include "gdi/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/kernel.h"

namespace platform::gdi {

void trace(const char* format, ...) {
  // Read once, on the first call; later environment changes have no effect.
  static const bool enabled = std::getenv("TAVELO_TRACE") != nullptr;
  if (!enabled) return;
  va_list args;
  va_start(args, format);
  std::fputs("[gdi] ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}

void setLastErrorCode(DWORD error) { SetLastError(error); }

}  // namespace platform::gdi
