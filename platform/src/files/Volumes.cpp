/*
 * Reports a volume's space from the host file system, narrowed by an optional limit that is
 * measured against the sizes of the files already there.
 */
#include "files/Volumes.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <filesystem>

#include "platform/device.h"

namespace platform {

std::optional<uint64_t> volumeLimitBytes(VolumeKind volume) {
  if (volume == VolumeKind::Image) return std::nullopt;
  std::optional<uint64_t> kb = DeviceState::instance().freeSpaceLimitKb(
      volume == VolumeKind::StorageCard ? Volume::StorageCard : Volume::PhoneMemory);
  if (!kb) return std::nullopt;
  // Stops at the largest value instead of wrapping around; a limit of 5 gives 5120 bytes.
  return *kb > UINT64_MAX / 1024 ? UINT64_MAX : *kb * 1024;
}

uint64_t volumeBytesUsed(VolumeKind volume) {
  uint64_t used = 0;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(volumeHostRoot(volume),
                                                   std::filesystem::directory_options::skip_permission_denied, error);
  for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    struct stat info;
    // Adds file lengths, not allocated blocks. lstat keeps links from adding the size of their
    // targets.
    if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) used += static_cast<uint64_t>(info.st_size);
  }
  return used;
}

DWORD volumeSpace(VolumeKind volume, VolumeSpace* space) {
  struct statvfs info;
  std::filesystem::path root = volumeHostRoot(volume);
  if (::statvfs(root.c_str(), &info) != 0) return win32ErrorFromErrno(errno);
  space->total = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
  space->free = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  if (volume == VolumeKind::Image) {
    space->free = 0;
    return ERROR_SUCCESS;
  }
  if (std::optional<uint64_t> limit = volumeLimitBytes(volume)) {
    uint64_t used = volumeBytesUsed(volume);
    // With a limit of 1000, 300 used and 500 free on the host, room is 700, so free stays 500 and
    // total becomes 1000. Usage above the limit gives 0 instead of wrapping.
    uint64_t room = *limit > used ? *limit - used : 0;
    if (room < space->free) space->free = room;
    space->total = *limit;
  }
  return ERROR_SUCCESS;
}

}  // namespace platform
