// Internal: what the phone's calls report about a host file (attributes, times, sizes).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

#include "files/Paths.h"
#include "platform/files.h"

namespace platform {

FILETIME fileTimeFromTimespec(const struct timespec& time);
struct timespec timespecFromFileTime(const FILETIME& time);
uint64_t fileTimeValue(const FILETIME& time);

// The creation time of an open file or a path: the one recorded by SetFileTime, else the birth time, else the
// last-write time.
FILETIME creationTimeOf(int fd, const struct stat& info);
FILETIME creationTimeOf(const std::filesystem::path& path, const struct stat& info);
// Records a creation time on the file; false when the host's file system cannot keep it.
bool recordCreationTime(int fd, const FILETIME& time);

// The attributes the phone would show. `readOnlyVolume` marks the installed software.
DWORD attributesOf(const struct stat& info, bool readOnlyVolume);

// Fills a find record from a host entry. False when the entry cannot be read.
bool fillFindData(const std::filesystem::path& host, const std::u16string& name, bool readOnlyVolume,
                  WIN32_FIND_DATAW* data);

}  // namespace platform
