/*
 * Turns what Linux reports about a host file into Windows-style attributes, times and find
 * records. Times pass through a single 64-bit count of 100 ns units since 1601, which FILETIME
 * holds as two 32-bit halves. recordCreationTime stores that count in an extended attribute, and
 * both creationTimeOf overloads look there first. fillFindData combines these pieces from one stat
 * call.
 */
#include "files/FileInfo.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace {

constexpr uint64_t kEpochDifference = 116444736000000000ull;  // 1601-01-01 to 1970-01-01 in 100 ns units
// Linux lets ordinary programs set their own attributes on files only under the "user." prefix.
constexpr const char* kCreationAttribute = "user.tavelo.created";

FILETIME fromValue(uint64_t value) {
  return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

bool birthTime(int dirFd, const char* path, int flags, FILETIME* time) {
  struct statx info;
  // statx can succeed without a birth time, so the mask has to confirm that the field was filled.
  if (::statx(dirFd, path, flags, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME)) return false;
  struct timespec birth{static_cast<time_t>(info.stx_btime.tv_sec), static_cast<long>(info.stx_btime.tv_nsec)};
  *time = fileTimeFromTimespec(birth);
  return true;
}

}  // namespace

uint64_t fileTimeValue(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME fileTimeFromTimespec(const struct timespec& time) {
  int64_t units = static_cast<int64_t>(time.tv_sec) * 10000000 + time.tv_nsec / 100;
  int64_t value = units + static_cast<int64_t>(kEpochDifference);
  // A moment before 1601 has no unsigned form and becomes 0.
  return fromValue(value < 0 ? 0 : static_cast<uint64_t>(value));
}

struct timespec timespecFromFileTime(const FILETIME& time) {
  int64_t units = static_cast<int64_t>(fileTimeValue(time)) - static_cast<int64_t>(kEpochDifference);
  struct timespec out;
  out.tv_sec = static_cast<time_t>(units / 10000000);
  out.tv_nsec = static_cast<long>((units % 10000000) * 100);
  // Division truncates towards zero, so times before 1970 leave a negative remainder. One unit
  // before 1970 gives 0 s and -100 ns, which becomes -1 s and 999999900 ns.
  if (out.tv_nsec < 0) {
    out.tv_nsec += 1000000000;
    out.tv_sec -= 1;
  }
  return out;
}

FILETIME creationTimeOf(int fd, const struct stat& info) {
  uint64_t recorded = 0;
  // Only an attribute of exactly eight bytes counts; a missing one or another size falls through
  // to the next source.
  if (::fgetxattr(fd, kCreationAttribute, &recorded, sizeof recorded) == sizeof recorded) return fromValue(recorded);
  FILETIME time;
  // An empty path with AT_EMPTY_PATH makes statx describe the open descriptor itself.
  if (birthTime(fd, "", AT_EMPTY_PATH, &time)) return time;
  return fileTimeFromTimespec(info.st_mtim);
}

FILETIME creationTimeOf(const std::filesystem::path& path, const struct stat& info) {
  uint64_t recorded = 0;
  if (::getxattr(path.c_str(), kCreationAttribute, &recorded, sizeof recorded) == sizeof recorded)
    return fromValue(recorded);
  FILETIME time;
  if (birthTime(AT_FDCWD, path.c_str(), 0, &time)) return time;
  return fileTimeFromTimespec(info.st_mtim);
}

bool recordCreationTime(int fd, const FILETIME& time) {
  uint64_t value = fileTimeValue(time);
  return ::fsetxattr(fd, kCreationAttribute, &value, sizeof value, 0) == 0;
}

DWORD attributesOf(const struct stat& info, bool readOnlyVolume) {
  DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  // Only the owner's write bit is looked at, so mode 0444 shows as read-only and 0644 does not.
  if (readOnlyVolume || !(info.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

bool fillFindData(const std::filesystem::path& host, const std::u16string& name, bool readOnlyVolume,
                  WIN32_FIND_DATAW* data) {
  struct stat info;
  if (::stat(host.c_str(), &info) != 0) return false;
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = attributesOf(info, readOnlyVolume);
  data->ftCreationTime = creationTimeOf(host, info);
  data->ftLastAccessTime = fileTimeFromTimespec(info.st_atim);
  data->ftLastWriteTime = fileTimeFromTimespec(info.st_mtim);
  uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  data->dwOID = static_cast<DWORD>(info.st_ino);
  // Longer names are cut to leave room for the terminating zero.
  size_t length = name.size() < MAX_PATH - 1 ? name.size() : MAX_PATH - 1;
  std::memcpy(data->cFileName, name.data(), length * sizeof(WCHAR));
  data->cFileName[length] = 0;
  return true;
}

}  // namespace platform
