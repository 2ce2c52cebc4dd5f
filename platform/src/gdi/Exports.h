// Internal: what the export files share: looking up a DC or object from its handle, with the last error set
// when it is not there.
#pragma once

#include <memory>

#include "gdi/DeviceContext.h"
#include "gdi/Trace.h"

namespace platform::gdi {

// The DC a handle names; null (with ERROR_INVALID_HANDLE) for a null or stale handle.
std::shared_ptr<DeviceContext> dcOf(HDC dc);

template <class T>
std::shared_ptr<T> objectOf(HGDIOBJ handle) {
  std::shared_ptr<T> object = handles::lookupAs<T>(handle);
  if (!object) setLastErrorCode(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace platform::gdi
