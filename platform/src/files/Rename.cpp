/*
 * Moves a host entry onto a free name without replacing anything. The kernel's no-replace rename
 * is tried first; only if that flag is refused does the kind of the source choose a fallback. Each
 * fallback tries to take back its first step when its second fails.
 */
#include "files/Rename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

// The file system (or the kernel) does not take the no-replace flag.
bool flagRefused(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP; }

}  // namespace

int renameByLink(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    // Saved first, since the cleanup call may overwrite errno.
    const int error = errno;
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

int renameIntoReservedFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::mkdir(to.c_str(), 0700) != 0) return errno;
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    ::rmdir(to.c_str());  // only while it is still the empty reservation
    return error;
  }
  return 0;
}

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  // Any other errno, such as EEXIST, is final.
  if (!flagRefused(error)) return error;
  struct stat info;
  // lstat, so a link to a folder counts as a non-folder.
  if (::lstat(from.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? renameIntoReservedFolder(from, to) : renameByLink(from, to);
}

}  // namespace platform
