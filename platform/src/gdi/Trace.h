// Internal: trace lines of the drawing calls (standard error, only when TAVELO_TRACE is set) and the last-error
// helper of the exports.
#pragma once

#include "platform/types.h"

namespace platform::gdi {

void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

void setLastErrorCode(DWORD error);

// Sets the thread's last error and answers `result`, for one-line failure returns at the exports.
template <class T>
T fail(DWORD error, T result) {
  setLastErrorCode(error);
  return result;
}

}  // namespace platform::gdi
