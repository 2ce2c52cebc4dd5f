/*
 * Carries out the phone's handle-based file calls on host descriptors. createFile resolves a
 * device path, opens the host file and wraps the descriptor in a FileObject, which it enters in
 * the share table and the handle table. The later calls turn the handle back into that object
 * through fileFor, check the access it was opened with, and work on the descriptor, whose own
 * offset serves as the file pointer. Writes and extensions are measured against the volume's
 * limit. The exported functions at the end turn error codes into return values and the last error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "files/FileInfo.h"
#include "files/FileObject.h"
#include "files/Paths.h"
#include "files/StreamDevices.h"
#include "files/Volumes.h"
#include "kernel/Trace.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/kernel.h"
#include "platform/wstring.h"

namespace platform {
namespace {

// Null becomes an empty view, because building a string_view from a null pointer is undefined.
std::u16string_view view(LPCWSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// Can return ERROR_ALREADY_EXISTS together with a valid handle, when CREATE_ALWAYS or OPEN_ALWAYS
// met an existing file. A caller that treats every nonzero code as failure would lose that handle.
DWORD createFile(LPCWSTR fileName, DWORD access, DWORD shareMode, DWORD disposition, DWORD flags, HANDLE templateFile,
                 HANDLE* result) {
  if (!fileName) return ERROR_INVALID_PARAMETER;
  if (templateFile) {
    traceUnsupported("CreateFileW", "template file");
    return ERROR_NOT_SUPPORTED;
  }
  // The five dispositions are consecutive numbers from CREATE_NEW to TRUNCATE_EXISTING, so a range
  // test covers them.
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return ERROR_INVALID_PARAMETER;
  if (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) return ERROR_INVALID_PARAMETER;
  // Device names are not file paths and have to be taken out before path resolution.
  if (isStreamDeviceName(view(fileName))) return openStreamDevice(view(fileName), result);

  ResolvedPath path;
  if (DWORD error = resolveDevicePath(view(fileName), &path)) return error;
  if (path.isRoot || path.isCardRoot) return ERROR_ACCESS_DENIED;
  if (!path.parentExists) return ERROR_PATH_NOT_FOUND;

  // Whether the call would change the volume, which is more than asking for write access:
  // OPEN_ALWAYS on a missing file creates it. Installed software can thus still be opened for
  // reading.
  bool writes = (access & GENERIC_WRITE) || disposition == CREATE_NEW || disposition == CREATE_ALWAYS ||
                disposition == TRUNCATE_EXISTING || (disposition == OPEN_ALWAYS && !path.exists);
  if (path.readOnly && writes) return ERROR_ACCESS_DENIED;

  // Held until the new object is in the share table. Otherwise two opens that exclude each other
  // could both pass the conflict check before either was registered.
  std::lock_guard<std::mutex> guard(ShareTable::instance().mutex());
  struct stat info;
  // Looked up again under the lock, since path.exists may be out of date by now.
  bool exists = ::stat(path.host.c_str(), &info) == 0;
  if (exists) {
    if (S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
    if (disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
    bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    // The read-only attribute is the phone's, so it holds whatever the host would let this process do.
    if ((access & GENERIC_WRITE || truncates) && (attributesOf(info, path.readOnly) & FILE_ATTRIBUTE_READONLY))
      return ERROR_ACCESS_DENIED;
    if (ShareTable::instance().conflicts(info.st_dev, info.st_ino, access, shareMode)) return ERROR_SHARING_VIOLATION;
  } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
    return ERROR_FILE_NOT_FOUND;
  }

  bool truncate = exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
  int openFlags = O_CLOEXEC;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) {
    openFlags |= O_RDWR;
  } else if (access & GENERIC_WRITE) {
    openFlags |= O_WRONLY;
  } else {
    // Also taken when neither access right is asked for; readFile then refuses by the recorded
    // access, not by the descriptor.
    openFlags |= O_RDONLY;
  }
  // O_EXCL makes the open fail if the file has appeared since the stat. Without it, a file whose
  // attributes and sharing were never checked would be opened.
  if (!exists) openFlags |= O_CREAT | O_EXCL;
  int fd = ::open(path.host.c_str(), openFlags, 0644);
  if (fd < 0) return win32ErrorFromErrno(errno);
  // Truncation waits until the attribute and sharing checks have passed. ftruncate fails on a
  // descriptor opened for reading only, hence the second one.
  if (truncate && ::ftruncate(fd, 0) != 0) {
    // A handle without write access can still replace the file's content, as CREATE_ALWAYS asks.
    int writable = ::open(path.host.c_str(), O_WRONLY | O_CLOEXEC | O_TRUNC);
    if (writable < 0) {
      DWORD error = win32ErrorFromErrno(errno);
      ::close(fd);
      return error;
    }
    ::close(writable);
  }
  // Done after the open, because permissions are checked only when opening: the creator can go on
  // writing through this handle to a file that is now read-only.
  if (!exists && (flags & FILE_ATTRIBUTE_READONLY)) ::fchmod(fd, 0444);
  // Needed for a new file above all, as the earlier stat found nothing; device and inode are its
  // key in the share table.
  if (::fstat(fd, &info) != 0) {
    DWORD error = win32ErrorFromErrno(errno);
    ::close(fd);
    return error;
  }
  auto file = std::make_shared<FileObject>(fd, access, shareMode, path, info.st_dev, info.st_ino);
  // Creating or emptying a file counts as a write, so a later flush is journaled even if no byte
  // follows.
  if (!exists || truncate) file->markWritten();
  ShareTable::instance().add(file.get());
  *result = insertHandle(file);
  // OPEN_ALWAYS belongs here too, although it keeps the content: the code only says that the file
  // was there before.
  bool replaced = exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  return replaced ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
}

// The first step of each handle call. A handle of another kind gives ERROR_NOT_SUPPORTED, an
// unknown one ERROR_INVALID_HANDLE, and whatever checkVolume reports about the file's volume ends
// the call as well.
DWORD fileFor(HANDLE handle, std::shared_ptr<FileObject>* file) {
  *file = lookupHandleAs<FileObject>(handle);
  if (!*file) return lookupHandle(handle) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE;
  return (*file)->checkVolume();
}

// How many of `wanted` new bytes still fit in the volume's limit (all of them when it has none).
uint64_t roomFor(const FileObject& file, uint64_t wanted) {
  std::optional<uint64_t> limit = volumeLimitBytes(file.volume());
  // Returns early so that the volume's use is summed up only when it matters.
  if (!limit || wanted == 0) return wanted;
  uint64_t used = volumeBytesUsed(file.volume());
  // A volume already over its limit has room 0 instead of a wrapped difference. With a limit of
  // 1000 and 900 used, a wish for 250 bytes yields 100.
  uint64_t room = *limit > used ? *limit - used : 0;
  return wanted < room ? wanted : room;
}

// The count is zeroed before any check, so a refused read never leaves an old value there.
// Reaching the end of the file is success with a smaller count, possibly 0.
DWORD readFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read) {
  if (read) *read = 0;
  std::shared_ptr<FileObject> file;
  if (DWORD error = fileFor(handle, &file)) return error;
  if (!(file->access() & GENERIC_READ)) return ERROR_ACCESS_DENIED;
  if (toRead && !buffer) return ERROR_INVALID_PARAMETER;
  DWORD total = 0;
  // Host reads may return less than asked; the loop stops short only at the end of the file or on
  // an error.
  while (total < toRead) {
    ssize_t n = ::read(file->fd(), static_cast<char*>(buffer) + total, toRead - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ERROR_READ_FAULT;
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (read) *read = total;
  return ERROR_SUCCESS;
}

// First works out how many bytes may be written, then writes them, then reports why it was fewer
// than asked. The count is set even when the call fails partway.
DWORD writeFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written) {
  if (written) *written = 0;
  std::shared_ptr<FileObject> file;
  if (DWORD error = fileFor(handle, &file)) return error;
  if (!(file->access() & GENERIC_WRITE)) return ERROR_ACCESS_DENIED;
  if (toWrite && !buffer) return ERROR_INVALID_PARAMETER;
  DWORD allowed = toWrite;
  if (volumeLimitBytes(file->volume())) {
    struct stat info;
    off_t position = ::lseek(file->fd(), 0, SEEK_CUR);
    if (::fstat(file->fd(), &info) != 0 || position < 0) return ERROR_WRITE_FAULT;
    uint64_t end = static_cast<uint64_t>(position) + toWrite;
    uint64_t size = static_cast<uint64_t>(info.st_size);
    // Only bytes past the present end need room; overwriting is free. With size 100, position 80
    // and 50 bytes to write, the end is 130 and the growth 30. If room is 10, allowed becomes 50 -
    // (30 - 10) = 30, and the file ends at 110.
    uint64_t growth = end > size ? end - size : 0;
    uint64_t room = roomFor(*file, growth);
    if (room < growth) allowed = static_cast<DWORD>(toWrite - (growth - room));
  }
  // The device state can have the card pulled out in the middle of a write. It is asked only for
  // files on the card, so writes to phone memory do not touch it.
  const bool pulled = file->volume() == VolumeKind::StorageCard && DeviceState::instance().takeCardPullOnWrite();
  // Half of what the limit allows still arrives: of 1000 bytes, 500 are written before the card
  // goes.
  if (pulled) allowed /= 2;
  DWORD total = 0;
  while (total < allowed) {
    ssize_t n = ::write(file->fd(), static_cast<const char*>(buffer) + total, allowed - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (written) *written = total;
      return errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
    }
    total += static_cast<DWORD>(n);
    // Marked after each piece, so a write that fails later still counts as a change.
    file->markWritten();
  }
  if (written) *written = total;
  // The card is marked as removed only after the first half is written and counted; the caller
  // sees a partial count with ERROR_GEN_FAILURE.
  if (pulled) {
    DeviceState::instance().setCardInserted(false);
    journal("card", {JournalField{"state", "removed"}, JournalField{"during", "write"}});
    return ERROR_GEN_FAILURE;
  }
  // What fitted stays in the file, and the shortfall is reported as a full disk.
  return allowed < toWrite ? ERROR_DISK_FULL : ERROR_SUCCESS;
}

DWORD setFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method, DWORD* low) {
  std::shared_ptr<FileObject> file;
  if (DWORD error = fileFor(handle, &file)) return error;
  // With a high word the two halves form one signed 64-bit distance, so the low half is taken as
  // unsigned: high 1 and low 0 move by 4294967296. Without it, distance is itself signed, and -1
  // moves back one byte.
  int64_t offset = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh))
                                                        << 32) |
                                                       static_cast<uint32_t>(distance))
                                : static_cast<int64_t>(distance);
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = ::lseek(file->fd(), 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat info;
    if (::fstat(file->fd(), &info) != 0) return win32ErrorFromErrno(errno);
    base = info.st_size;
  } else if (method != FILE_BEGIN) {
    return ERROR_INVALID_PARAMETER;
  }
  // Catches a failed lseek from the FILE_CURRENT branch, whose errno is still in place.
  if (base < 0) return win32ErrorFromErrno(errno);
  int64_t target = base + offset;
  if (target < 0) return ERROR_NEGATIVE_SEEK;
  // Without a high word the caller could not receive such a position, and 0xFFFFFFFF itself is the
  // failure value. Tested before the lseek, so the pointer stays where it was.
  if (!distanceHigh && target >= 0xFFFFFFFFll) return ERROR_INVALID_PARAMETER;
  // A target past the end is accepted; the file grows only with a later write or setEndOfFile.
  if (::lseek(file->fd(), target, SEEK_SET) < 0) return win32ErrorFromErrno(errno);
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  *low = static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFFu);
  return ERROR_SUCCESS;
}

// Cuts or extends the file to the current pointer. Only an extension needs room in the volume, and
// it is granted whole or not at all; the added bytes read as zeros.
DWORD setEndOfFile(HANDLE handle) {
  std::shared_ptr<FileObject> file;
  if (DWORD error = fileFor(handle, &file)) return error;
  if (!(file->access() & GENERIC_WRITE)) return ERROR_ACCESS_DENIED;
  off_t position = ::lseek(file->fd(), 0, SEEK_CUR);
  struct stat info;
  if (position < 0 || ::fstat(file->fd(), &info) != 0) return win32ErrorFromErrno(errno);
  if (position > info.st_size) {
    uint64_t growth = static_cast<uint64_t>(position - info.st_size);
    if (roomFor(*file, growth) < growth) return ERROR_DISK_FULL;
  }
  if (::ftruncate(file->fd(), position) != 0) return win32ErrorFromErrno(errno);
  file->markWritten();
  return ERROR_SUCCESS;
}

// A handle without write access has nothing to flush and succeeds at once. The journal entry is
// written only after fsync succeeded and only if this object changed the file.
DWORD flushFile(HANDLE handle) {
  std::shared_ptr<FileObject> file;
  if (DWORD error = fileFor(handle, &file)) return error;
  if (!(file->access() & GENERIC_WRITE)) return ERROR_SUCCESS;
  const auto start = std::chrono::steady_clock::now();
  if (::fsync(file->fd()) != 0) return ERROR_WRITE_FAULT;
  // What was written reached the disk: the journal says so, with the time the disk took.
  if (file->written()) {
    const auto took = std::chrono::steady_clock::now() - start;
    journal("file", {JournalField{"action", "flushed"}, JournalField{"path", utf16ToUtf8(file->devicePath())},
                     journalNumber("sync_us", std::chrono::duration_cast<std::chrono::microseconds>(took).count())});
  }
  return ERROR_SUCCESS;
}

DWORD fileSize(HANDLE handle, LPDWORD sizeHigh, DWORD* low) {
  std::shared_ptr<FileObject> file;
  if (DWORD error = fileFor(handle, &file)) return error;
  struct stat info;
  if (::fstat(file->fd(), &info) != 0) return win32ErrorFromErrno(errno);
  uint64_t size = static_cast<uint64_t>(info.st_size);
  // A size of 5368709120 splits into high 1 and low 1073741824. A caller that passes no sizeHigh
  // gets the low half alone.
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  *low = static_cast<DWORD>(size & 0xFFFFFFFFu);
  return ERROR_SUCCESS;
}

// Each output is optional; null ones are skipped.
DWORD fileTime(HANDLE handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  std::shared_ptr<FileObject> file;
  if (DWORD error = fileFor(handle, &file)) return error;
  struct stat info;
  if (::fstat(file->fd(), &info) != 0) return win32ErrorFromErrno(errno);
  if (creation) *creation = creationTimeOf(file->fd(), info);
  if (lastAccess) *lastAccess = fileTimeFromTimespec(info.st_atim);
  if (lastWrite) *lastWrite = fileTimeFromTimespec(info.st_mtim);
  return ERROR_SUCCESS;
}

DWORD setFileTime(HANDLE handle, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  std::shared_ptr<FileObject> file;
  if (DWORD error = fileFor(handle, &file)) return error;
  if (!(file->access() & GENERIC_WRITE)) return ERROR_ACCESS_DENIED;
  struct timespec times[2];
  // UTIME_OMIT tells futimens to leave that time as it is, so a null argument keeps the stored
  // value.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (lastAccess) times[0] = timespecFromFileTime(*lastAccess);
  if (lastWrite) times[1] = timespecFromFileTime(*lastWrite);
  if ((lastAccess || lastWrite) && ::futimens(file->fd(), times) != 0) return win32ErrorFromErrno(errno);
  // futimens has no field for a creation time, so it is recorded separately.
  if (creation) recordCreationTime(file->fd(), *creation);
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace platform

using namespace platform;

// Sets the last error on success too, which is how a caller learns whether CREATE_ALWAYS or
// OPEN_ALWAYS found a file. The security attributes are not used.
PLATFORM_API HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = createFile(fileName, access, shareMode, disposition, flagsAndAttributes, templateFile, &handle);
  SetLastError(error);
  return error == ERROR_SUCCESS || error == ERROR_ALREADY_EXISTS ? handle : INVALID_HANDLE_VALUE;
}

// An overlapped request is refused before readFile runs, so neither the buffer nor the count is
// touched.
PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (overlapped) traceUnsupported("ReadFile", "overlapped I/O");
  DWORD error = overlapped ? ERROR_NOT_SUPPORTED : readFile(file, buffer, toRead, read);
  if (error) SetLastError(error);
  return error == ERROR_SUCCESS;
}

PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (overlapped) traceUnsupported("WriteFile", "overlapped I/O");
  DWORD error = overlapped ? ERROR_NOT_SUPPORTED : writeFile(file, buffer, toWrite, written);
  if (error) SetLastError(error);
  return error == ERROR_SUCCESS;
}

// 0xFFFFFFFF can be the low half of a valid position when distanceHigh is given. The last error is
// therefore set on success as well, and a caller tells the two apart by checking it for
// ERROR_SUCCESS.
PLATFORM_API DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  DWORD low = 0;
  DWORD error = setFilePointer(file, distance, distanceHigh, method, &low);
  SetLastError(error);
  return error ? INVALID_SET_FILE_POINTER : low;
}

PLATFORM_API BOOL SetEndOfFile(HANDLE file) {
  DWORD error = setEndOfFile(file);
  if (error) SetLastError(error);
  return error == ERROR_SUCCESS;
}

PLATFORM_API BOOL FlushFileBuffers(HANDLE file) {
  DWORD error = flushFile(file);
  if (error) SetLastError(error);
  return error == ERROR_SUCCESS;
}

// Like SetFilePointer, sets the last error on success, since INVALID_FILE_SIZE can also be a real
// low half.
PLATFORM_API DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  DWORD low = 0;
  DWORD error = fileSize(file, sizeHigh, &low);
  SetLastError(error);
  return error ? INVALID_FILE_SIZE : low;
}

PLATFORM_API BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  DWORD error = fileTime(file, creation, lastAccess, lastWrite);
  if (error) SetLastError(error);
  return error == ERROR_SUCCESS;
}

PLATFORM_API BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                              const FILETIME* lastWrite) {
  DWORD error = setFileTime(file, creation, lastAccess, lastWrite);
  if (error) SetLastError(error);
  return error == ERROR_SUCCESS;
}
