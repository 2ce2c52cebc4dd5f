// Internal: the stream devices substitutes registered (platform/devicedrivers.h), opened by name.
#pragma once

#include <string_view>

#include "platform/types.h"

namespace platform {

// "BKL1:": a short name of letters and a digit, ended by a colon.
bool isStreamDeviceName(std::u16string_view name);
// ERROR_SUCCESS with a new handle, or ERROR_FILE_NOT_FOUND when no device of that name is registered.
DWORD openStreamDevice(std::u16string_view name, HANDLE* handle);

}  // namespace platform
