/*
 * Offers the Windows module functions as thin wrappers around the process's Loader. Each one
 * checks or converts its arguments, asks the Loader, and turns the error in its result into the
 * thread's last error.
 */
#include "Loader.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/wstring.h"

using platform::Loader;
using platform::ModuleFileKind;

namespace {

// Sets the last error only on failure, so a successful call leaves the earlier one in place.
template <class T>
T answer(const platform::LoaderResult<T>& result) {
  if (result.error != ERROR_SUCCESS) SetLastError(result.error);
  return result.value;
}

}  // namespace

PLATFORM_API HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return answer(Loader::instance().load(name, ModuleFileKind::Code));
}

PLATFORM_API HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
  // Datafile loading is the one flag accepted; it selects ModuleFileKind::Data below.
  if (file || (flags != 0 && flags != LOAD_LIBRARY_AS_DATAFILE)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return answer(Loader::instance().load(name, flags ? ModuleFileKind::Data : ModuleFileKind::Code));
}

PLATFORM_API BOOL FreeLibrary(HMODULE module) { return answer(Loader::instance().free(module)); }

PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR name) { return answer(Loader::instance().handleOf(name)); }

PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  platform::LoaderResult<std::u16string> result = Loader::instance().fileName(module);
  if (result.error != ERROR_SUCCESS) {
    buffer[0] = 0;
    SetLastError(result.error);
    return 0;
  }
  const std::u16string& path = result.value;
  // `size` includes the terminator: a path of 10 units needs 11. With a size of 10 the path is
  // cut, and the return value 10 equals the size, which tells the caller so.
  if (path.size() >= size) {
    w16ncpyz(buffer, path.c_str(), size);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  w16cpy(buffer, path.c_str());
  return static_cast<DWORD>(path.size());
}

PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  return answer(Loader::instance().procAddress(module, name));
}

PLATFORM_API FARPROC GetProcAddressW(HMODULE module, LPCWSTR name) {
  // A value below 0x10000 is an ordinal in place of a pointer; reading it as text would touch an
  // invalid address, so it is passed on unchanged.
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
    return answer(Loader::instance().procAddress(module, reinterpret_cast<const char*>(name)));
  }
  std::string narrow = platform::utf16ToUtf8(name);
  return answer(Loader::instance().procAddress(module, narrow.c_str()));
}

PLATFORM_API BOOL DisableThreadLibraryCalls(HMODULE module) {
  return answer(Loader::instance().disableThreadCalls(module));
}

PLATFORM_API int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size) {
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (size <= 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // The buffer holds an empty string on each failure from here on.
  buffer[0] = 0;
  platform::LoaderResult<std::u16string> result = Loader::instance().loadString(module, id);
  // An empty text counts as missing, since a return value of 0 means failure to the caller.
  if (result.error != ERROR_SUCCESS || result.value.empty()) {
    SetLastError(result.error != ERROR_SUCCESS ? result.error : ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  w16ncpyz(buffer, result.value.c_str(), static_cast<size_t>(size));
  return static_cast<int>(w16len(buffer));
}
