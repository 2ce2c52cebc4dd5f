// Internal: where the emulated device keeps its state on the host.
#pragma once

#include <filesystem>

namespace platform {

// The device folder: $DEVICE_ROOT, or the user's data folder's "tavelo-device" when unset. Created on first use.
const std::filesystem::path& deviceRoot();

// For tests: points the process at another device folder. Call before any other platform call.
void setDeviceRootForTesting(const std::filesystem::path& root);

}  // namespace platform
