// Internal: where the emulated device keeps its state on the host.
#pragma once

#include <filesystem>

#include "platform/device.h"

namespace platform {

// For tests: points the process at another device folder. Call before any other platform call.
void setDeviceRootForTesting(const std::filesystem::path& root);

}  // namespace platform
