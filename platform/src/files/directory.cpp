/*
 * Carries out the phone's path-based calls (delete, move, copy, folders, attributes) on host
 * files. Each exported function passes its arguments to an internal one that returns a Win32 error
 * code, which is then turned into the return value and the last error. The internal functions
 * resolve the device path first, refuse targets that may not change, and only then touch the host.
 * Delete, copy and move hold the share table's mutex from the check for open handles to the host
 * call; createFile in file.cpp takes the same mutex, so no open can slip in between.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "files/FileInfo.h"
#include "files/FileObject.h"
#include "files/Paths.h"
#include "files/Volumes.h"
#include "kernel/Trace.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/kernel.h"
#include "platform/wstring.h"

namespace platform {
namespace {

// Null becomes an empty view, because building a string_view from a null pointer is undefined.
std::u16string_view view(LPCWSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// Callers can tell a missing last component from a missing folder on the way to it.
DWORD missingError(const ResolvedPath& path) { return path.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND; }

// For operations that need their target to be there. Only after ERROR_SUCCESS does *path describe
// an existing entry; a missing one is reported through missingError.
DWORD resolveExisting(LPCWSTR name, ResolvedPath* path) {
  if (!name) return ERROR_INVALID_PARAMETER;
  if (DWORD error = resolveDevicePath(view(name), path)) return error;
  if (!path->exists) return missingError(*path);
  return ERROR_SUCCESS;
}

// Fills *info through stat, which follows links. deleteFile relies on this: its lstat data is
// overwritten by the target's, so the open check that follows uses the same device and inode that
// createFile registered with fstat.
bool isReadOnlyFile(const ResolvedPath& path, struct stat* info) {
  return ::stat(path.host.c_str(), info) == 0 && (attributesOf(*info, path.readOnly) & FILE_ATTRIBUTE_READONLY);
}

DWORD deleteFile(LPCWSTR name) {
  ResolvedPath path;
  if (DWORD error = resolveExisting(name, &path)) return error;
  if (path.isRoot || path.isCardRoot || path.readOnly) return ERROR_ACCESS_DENIED;
  struct stat info;
  // lstat looks at the entry itself, so a link to a folder is not taken for a folder here.
  if (::lstat(path.host.c_str(), &info) != 0) return win32ErrorFromErrno(errno);
  if (S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
  if (isReadOnlyFile(path, &info)) return ERROR_ACCESS_DENIED;
  // Held until after the unlink; without it a file could be opened between the check and the
  // removal.
  std::lock_guard<std::mutex> guard(ShareTable::instance().mutex());
  if (ShareTable::instance().isOpen(info.st_dev, info.st_ino)) return ERROR_SHARING_VIOLATION;
  if (::unlink(path.host.c_str()) != 0) return win32ErrorFromErrno(errno);
  journal("file", {JournalField{"action", "deleted"}, JournalField{"path", utf16ToUtf8(path.devicePath)}});
  return ERROR_SUCCESS;
}

// Copies a regular file's bytes; the destination is replaced. Fails with ERROR_DISK_FULL before writing when the
// destination volume's limit has no room.
DWORD copyContent(const ResolvedPath& from, const ResolvedPath& to) {
  int in = ::open(from.host.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return win32ErrorFromErrno(errno);
  struct stat info;
  if (::fstat(in, &info) != 0) {
    ::close(in);
    return win32ErrorFromErrno(errno);
  }
  // Bytes of a destination about to be replaced are given back before the comparison. With a limit
  // of 1000, 900 used, an old file of 300 and a source of 350, the sum is 900 - 300 + 350 = 950,
  // which fits. The min keeps the unsigned subtraction from wrapping when the old file is larger
  // than the counted use.
  if (std::optional<uint64_t> limit = volumeLimitBytes(to.volume)) {
    uint64_t used = volumeBytesUsed(to.volume);
    struct stat old;
    if (::stat(to.host.c_str(), &old) == 0) used -= std::min<uint64_t>(used, static_cast<uint64_t>(old.st_size));
    if (used + static_cast<uint64_t>(info.st_size) > *limit) {
      ::close(in);
      return ERROR_DISK_FULL;
    }
  }
  // O_TRUNC destroys the old content, so this open has to stay behind the space check: a copy
  // refused for lack of room leaves the destination as it was.
  int out = ::open(to.host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    DWORD error = win32ErrorFromErrno(errno);
    ::close(in);
    return error;
  }
  char buffer[65536];
  DWORD result = ERROR_SUCCESS;
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = ERROR_READ_FAULT;
      break;
    }
    if (n == 0) break;
    // write may take fewer bytes than offered, so the rest of the buffer is offered again until
    // all n bytes are out.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        result = errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
        break;
      }
      done += w;
    }
    if (result) break;
  }
  if (result == ERROR_SUCCESS) {
    // Set after the last write, since writing would move the modification time again. The copy
    // thus carries the source's access and modification times.
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(out, times);
  }
  ::close(in);
  ::close(out);
  // A copy that broke off must not pass for a complete file.
  if (result) ::unlink(to.host.c_str());
  return result;
}

// Resolves both names before any change and takes the share mutex before looking at an existing
// target. The source has to exist and be a file; the target's folder has to exist.
DWORD copyFile(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists) {
  ResolvedPath from, to;
  if (DWORD error = resolveExisting(existingName, &from)) return error;
  if (!newName) return ERROR_INVALID_PARAMETER;
  if (DWORD error = resolveDevicePath(view(newName), &to)) return error;
  struct stat info;
  if (::stat(from.host.c_str(), &info) != 0) return win32ErrorFromErrno(errno);
  if (S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
  if (to.readOnly || to.isRoot || to.isCardRoot) return ERROR_ACCESS_DENIED;
  if (!to.parentExists) return ERROR_PATH_NOT_FOUND;
  std::lock_guard<std::mutex> guard(ShareTable::instance().mutex());
  if (to.exists) {
    if (failIfExists) return ERROR_FILE_EXISTS;
    struct stat target;
    if (::stat(to.host.c_str(), &target) != 0) return win32ErrorFromErrno(errno);
    if (S_ISDIR(target.st_mode) || isReadOnlyFile(to, &target)) return ERROR_ACCESS_DENIED;
    // Both names lead to one file, for example through a hard link or a different spelling.
    // copyContent would truncate it before reading a byte, so the copy stops here.
    if (target.st_dev == info.st_dev && target.st_ino == info.st_ino) return ERROR_SHARING_VIOLATION;
    if (ShareTable::instance().isOpen(target.st_dev, target.st_ino)) return ERROR_SHARING_VIOLATION;
  }
  return copyContent(from, to);
}

// Makes the names in a folder (a rename into it, a file created there) reach the disk.
bool syncFolder(const std::filesystem::path& folder) {
  // A folder can only be opened for reading, and fsync accepts such a descriptor.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Flushes the data of a file whose writing descriptor is already closed; fsync works on the file,
// not on what this descriptor wrote.
bool syncFile(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Tries a host rename first and falls back to copy and delete only across file systems. An
// existing target blocks the move unless it is the source itself.
DWORD moveFile(LPCWSTR existingName, LPCWSTR newName, DWORD flags) {
  ResolvedPath from, to;
  if (DWORD error = resolveExisting(existingName, &from)) return error;
  if (!newName) return ERROR_INVALID_PARAMETER;
  if (DWORD error = resolveDevicePath(view(newName), &to)) return error;
  if (from.readOnly || to.readOnly || from.isRoot || from.isCardRoot || to.isRoot || to.isCardRoot)
    return ERROR_ACCESS_DENIED;
  if (!to.parentExists) return ERROR_PATH_NOT_FOUND;
  struct stat info;
  if (::lstat(from.host.c_str(), &info) != 0) return win32ErrorFromErrno(errno);
  std::lock_guard<std::mutex> guard(ShareTable::instance().mutex());
  // Lookup ignores case, so renaming "\note.txt" to "\NOTE.txt" finds the source as its own
  // target. Device and inode tell that case from a real collision.
  if (to.exists) {
    struct stat target;
    // A new spelling of the same name renames in place; anything else that exists is in the way.
    bool sameFile = ::lstat(to.host.c_str(), &target) == 0 && target.st_ino == info.st_ino &&
                    target.st_dev == info.st_dev;
    if (!sameFile) return ERROR_ALREADY_EXISTS;
    std::u16string_view given = view(newName);
    size_t slash = given.find_last_of(u"\\/");
    // The resolved host path ends in the stored spelling, and renaming to it would change nothing.
    // The last component is therefore taken as the caller typed it: "\Docs\NOTE.txt" has its last
    // separator at index 5, so the name starts at 6.
    to.host = to.host.parent_path() / utf16ToUtf8(slash == std::u16string_view::npos ? given : given.substr(slash + 1));
  }
  if (!S_ISDIR(info.st_mode) && ShareTable::instance().isOpen(info.st_dev, info.st_ino))
    return ERROR_SHARING_VIOLATION;
  const bool writeThrough = (flags & MOVEFILE_WRITE_THROUGH) != 0;
  // Every successful route ends here, so a move is journaled once, and not before it is complete.
  const auto moved = [&] {
    journal("file", {JournalField{"action", "renamed"}, JournalField{"path", utf16ToUtf8(from.devicePath)},
                     JournalField{"to", utf16ToUtf8(to.devicePath)}});
    return ERROR_SUCCESS;
  };
  if (::rename(from.host.c_str(), to.host.c_str()) == 0) {
    // The new name is on the disk once its folder is: one sync of the folder commits the rename as a whole.
    if (writeThrough && !syncFolder(to.host.parent_path())) return ERROR_WRITE_FAULT;
    return moved();
  }
  // Only EXDEV, a rename across host file systems, goes on to the copying below.
  if (errno != EXDEV) return win32ErrorFromErrno(errno);
  // Between the phone memory and the card: copy, then remove the original.
  if (S_ISDIR(info.st_mode)) {
    std::error_code error;
    std::filesystem::copy(from.host, to.host, std::filesystem::copy_options::recursive, error);
    if (error) {
      // Clears away the partial tree; the source has not been touched yet. The call reuses error,
      // which is why a fixed code is returned.
      std::filesystem::remove_all(to.host, error);
      return ERROR_WRITE_FAULT;
    }
    if (writeThrough && !syncFolder(to.host.parent_path())) return ERROR_WRITE_FAULT;
    std::filesystem::remove_all(from.host, error);
    return moved();
  }
  // copyContent also applies the destination volume's limit and removes its own partial output, so
  // on failure the source is still complete.
  if (DWORD error = copyContent(from, to)) return error;
  // The original goes only once its copy is on the disk under the new name.
  if (writeThrough && (!syncFile(to.host) || !syncFolder(to.host.parent_path()))) {
    ::unlink(to.host.c_str());
    return ERROR_WRITE_FAULT;
  }
  ::unlink(from.host.c_str());
  return moved();
}

// Existence is tested before the read-only rule, so creating a folder that the installed software
// already has reports ERROR_ALREADY_EXISTS rather than a denial. Missing parents are not created.
DWORD createDirectory(LPCWSTR name) {
  if (!name) return ERROR_INVALID_PARAMETER;
  ResolvedPath path;
  if (DWORD error = resolveDevicePath(view(name), &path)) return error;
  if (path.isRoot || path.isCardRoot || path.exists) return ERROR_ALREADY_EXISTS;
  if (path.readOnly) return ERROR_ACCESS_DENIED;
  if (!path.parentExists) return ERROR_PATH_NOT_FOUND;
  if (::mkdir(path.host.c_str(), 0755) != 0) return win32ErrorFromErrno(errno);
  return ERROR_SUCCESS;
}

// Removes empty folders only: rmdir refuses one with entries, and that errno is translated. A link
// to a folder fails the lstat test and gives ERROR_DIRECTORY.
DWORD removeDirectory(LPCWSTR name) {
  ResolvedPath path;
  if (DWORD error = resolveExisting(name, &path)) return error;
  if (path.isRoot || path.isCardRoot || path.readOnly) return ERROR_ACCESS_DENIED;
  struct stat info;
  if (::lstat(path.host.c_str(), &info) != 0) return win32ErrorFromErrno(errno);
  if (!S_ISDIR(info.st_mode)) return ERROR_DIRECTORY;
  if (::rmdir(path.host.c_str()) != 0) return win32ErrorFromErrno(errno);
  return ERROR_SUCCESS;
}

// The root and the card's folder get fixed attributes without asking the host. The directory and
// temporary bits together are how phone programs recognise a storage card.
DWORD fileAttributes(LPCWSTR name, DWORD* attributes) {
  ResolvedPath path;
  if (DWORD error = resolveExisting(name, &path)) return error;
  if (path.isRoot) {
    *attributes = FILE_ATTRIBUTE_DIRECTORY;
    return ERROR_SUCCESS;
  }
  if (path.isCardRoot) {
    *attributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY;
    return ERROR_SUCCESS;
  }
  struct stat info;
  if (::stat(path.host.c_str(), &info) != 0) return win32ErrorFromErrno(errno);
  *attributes = attributesOf(info, path.readOnly);
  return ERROR_SUCCESS;
}

// Only the read-only bit has an effect, kept as host write permission; the other bits are accepted
// and dropped. Folders report success unchanged.
DWORD setFileAttributes(LPCWSTR name, DWORD attributes) {
  ResolvedPath path;
  if (DWORD error = resolveExisting(name, &path)) return error;
  if (path.readOnly || path.isRoot || path.isCardRoot) return ERROR_ACCESS_DENIED;
  struct stat info;
  if (::stat(path.host.c_str(), &info) != 0) return win32ErrorFromErrno(errno);
  if (S_ISDIR(info.st_mode)) return ERROR_SUCCESS;
  mode_t mode = info.st_mode & 07777;
  // Setting read-only clears every write bit, 0644 to 0444; clearing it restores only the owner's,
  // 0444 to 0644. A file that began as 0666 therefore comes back as 0644.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | 0200);
  if (::chmod(path.host.c_str(), mode) != 0) return win32ErrorFromErrno(errno);
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace platform

using namespace platform;

namespace {

// Leaves the last error alone on success, so callers must look at it only after FALSE.
BOOL finish(DWORD error) {
  if (error) SetLastError(error);
  return error == ERROR_SUCCESS;
}

}  // namespace

PLATFORM_API BOOL DeleteFileW(LPCWSTR fileName) { return finish(deleteFile(fileName)); }

// Passes no write-through flag, so this move returns without syncing anything.
PLATFORM_API BOOL MoveFileW(LPCWSTR existingName, LPCWSTR newName) {
  return finish(moveFile(existingName, newName, MOVEFILE_COPY_ALLOWED));
}

PLATFORM_API BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) {
  // Other flags are refused, not ignored: a caller that asks for MOVEFILE_REPLACE_EXISTING gets an
  // error instead of a move with different rules.
  if (flags & ~static_cast<DWORD>(MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
    traceUnsupported("MoveFileExW", "flags other than MOVEFILE_COPY_ALLOWED and MOVEFILE_WRITE_THROUGH");
    return finish(ERROR_NOT_SUPPORTED);
  }
  return finish(moveFile(existingName, newName, flags));
}

PLATFORM_API BOOL CopyFileW(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists) {
  return finish(copyFile(existingName, newName, failIfExists));
}

// The security attributes are not used.
PLATFORM_API BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security) {
  return finish(createDirectory(pathName));
}

PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR pathName) { return finish(removeDirectory(pathName)); }

// Zero would be a poor failure mark for a set of bits, so failure is INVALID_FILE_ATTRIBUTES, with
// the reason in the last error.
PLATFORM_API DWORD GetFileAttributesW(LPCWSTR fileName) {
  DWORD attributes = 0;
  DWORD error = fileAttributes(fileName, &attributes);
  if (error) {
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  return attributes;
}

PLATFORM_API BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) {
  return finish(setFileAttributes(fileName, attributes));
}
