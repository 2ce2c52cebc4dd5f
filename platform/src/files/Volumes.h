// Internal: the free and total space of the device's volumes, with the limits the device state may set.
#pragma once

#include <cstdint>
#include <optional>

#include "files/Paths.h"

namespace platform {

struct VolumeSpace {
  uint64_t total = 0;
  uint64_t free = 0;
};

// ERROR_SUCCESS or the host's error. The installed software reports no free space.
DWORD volumeSpace(VolumeKind volume, VolumeSpace* space);

// The free-space limit of a volume in bytes, when one is set.
std::optional<uint64_t> volumeLimitBytes(VolumeKind volume);

// Bytes held by the files of a volume (what counts against its limit).
uint64_t volumeBytesUsed(VolumeKind volume);

}  // namespace platform
