/*
 * Reports free space, names the special folders and opens C runtime streams by device path. All
 * three go through resolveDevicePath when they need the host side of a path. The two Win32 calls
 * report failure through the last error, while _wfopen uses errno and a null result and returns a
 * host FILE, not a handle.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "files/FileInfo.h"
#include "files/Paths.h"
#include "files/Volumes.h"
#include "kernel/Trace.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/wstring.h"

namespace platform {
namespace {

DWORD diskFreeSpace(LPCWSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total, PULARGE_INTEGER free) {
  ResolvedPath path;
  // A null directory stands for the root.
  if (DWORD error = resolveDevicePath(directory ? std::u16string_view(directory) : u"\\", &path)) return error;
  if (!path.exists) return ERROR_PATH_NOT_FOUND;
  VolumeSpace space;
  if (DWORD error = volumeSpace(path.volume, &space)) return error;
  if (freeToCaller) freeToCaller->QuadPart = space.free;
  if (total) total->QuadPart = space.total;
  if (free) free->QuadPart = space.free;
  return ERROR_SUCCESS;
}

const char16_t* specialFolder(int csidl) {
  switch (csidl) {
    case CSIDL_PERSONAL: return u"\\My Documents";
    case CSIDL_MYPICTURES: return u"\\My Documents\\My Pictures";
    case CSIDL_MYVIDEO: return u"\\My Documents\\My Videos";
    case CSIDL_PROGRAM_FILES: return u"\\Program Files";
    case CSIDL_WINDOWS: return u"\\Windows";
    default: return nullptr;
  }
}

DWORD specialFolderPath(LPWSTR buffer, int csidl, BOOL create) {
  if (!buffer) return ERROR_INVALID_PARAMETER;
  const char16_t* folder = specialFolder(csidl);
  if (!folder) {
    traceUnsupported("SHGetSpecialFolderPath", "folder id");
    return ERROR_NOT_SUPPORTED;
  }
  if (create) {
    ResolvedPath path;
    if (DWORD error = resolveDevicePath(folder, &path)) return error;
    // An existing folder or one on a read-only path is left alone and still counts as success.
    if (!path.readOnly && !path.exists) {
      std::error_code error;
      std::filesystem::create_directories(path.host, error);
      // On POSIX hosts this error code carries an errno value, so the usual mapping applies.
      if (error) return win32ErrorFromErrno(error.value());
    }
  }
  // No size is passed in, so the buffer must have room for MAX_PATH units. It is written last and
  // stays untouched on errors.
  w16ncpyz(buffer, folder, MAX_PATH);
  return ERROR_SUCCESS;
}

// The C runtime's modes, without the text flag (there is no text mode here).
bool hostMode(const WCHAR* mode, std::string* out, bool* writes) {
  *writes = false;
  // Characters are appended, so *out must start empty. "r+b" stays "r+b" and sets *writes; "rt"
  // becomes "r" and does not.
  for (const WCHAR* c = mode; *c; ++c) {
    switch (*c) {
      case u'w':
      case u'a':
      case u'+': *writes = true; [[fallthrough]];
      case u'r':
      case u'b': *out += static_cast<char>(*c); break;
      case u't': break;
      default: return false;
    }
  }
  // fopen needs r, w or a in front, so "+r" or a lone "t" is refused.
  return !out->empty() && ((*out)[0] == 'r' || (*out)[0] == 'w' || (*out)[0] == 'a');
}

}  // namespace
}  // namespace platform

using namespace platform;

PLATFORM_API BOOL GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                      PULARGE_INTEGER totalFree) {
  DWORD error = diskFreeSpace(directory, freeToCaller, total, totalFree);
  if (error) SetLastError(error);
  return error == ERROR_SUCCESS;
}

PLATFORM_API BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int csidl, BOOL create) {
  DWORD error = specialFolderPath(path, csidl, create);
  if (error) SetLastError(error);
  return error == ERROR_SUCCESS;
}

PLATFORM_API FILE* _wfopen(const WCHAR* fileName, const WCHAR* mode) {
  std::string narrowMode;
  bool writes = false;
  if (!fileName || !mode || !hostMode(mode, &narrowMode, &writes)) {
    errno = EINVAL;
    return nullptr;
  }
  ResolvedPath path;
  // Any resolution error becomes EACCES here; a missing parent folder is told apart below as
  // ENOENT.
  if (resolveDevicePath(fileName, &path) != ERROR_SUCCESS || path.isRoot || path.isCardRoot) {
    errno = EACCES;
    return nullptr;
  }
  if (!path.parentExists) {
    errno = ENOENT;
    return nullptr;
  }
  struct stat info;
  bool exists = ::stat(path.host.c_str(), &info) == 0;
  // attributesOf gets false because path.readOnly has already been tested.
  if (writes && (path.readOnly || (exists && (attributesOf(info, false) & FILE_ATTRIBUTE_READONLY)))) {
    errno = EACCES;
    return nullptr;
  }
  return std::fopen(path.host.c_str(), narrowMode.c_str());
}
