// The module loader of the process: loaded modules, their reference counts and handles, the entry-point
// protocol and the loader lock that serialises it.
#pragma once

#include <cstdint>
#include <string>

#include "ModuleSearch.h"
#include "platform/module.h"

namespace platform {

// An answer of the loader: a value, or the error the export reports through SetLastError.
template <class T>
struct LoaderResult {
  T value{};
  DWORD error = ERROR_SUCCESS;
};

class Loader {
 public:
  static Loader& instance();

  LoaderResult<HMODULE> load(const std::u16string& name, ModuleFileKind kind);
  LoaderResult<BOOL> free(HMODULE module);
  LoaderResult<HMODULE> handleOf(const WCHAR* name);
  LoaderResult<std::u16string> fileName(HMODULE module);
  LoaderResult<FARPROC> procAddress(HMODULE module, const char* name);
  LoaderResult<BOOL> disableThreadCalls(HMODULE module);
  // The text `id` of the module's table; error ERROR_RESOURCE_NAME_NOT_FOUND when it has none.
  LoaderResult<std::u16string> loadString(HMODULE module, UINT id);

  static HMODULE processModule();

 private:
  Loader();
  struct Impl;
  Impl* m_impl;
};

}  // namespace platform
