/*
 * Loads the host library from the folder of the platform library and calls its start function. The
 * first caller alone gets past the flag, so a failed attempt is not repeated.
 */
#include "window/HostHook.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace platform {
namespace {

std::atomic<bool> s_started{false};

std::filesystem::path platformLibraryFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&startHostOnce), &info) || !info.dli_fname) return {};
  std::error_code error;
  // Resolves symbolic links, so the host is looked for beside the real file; on error the
  // unresolved path serves.
  auto path = std::filesystem::canonical(info.dli_fname, error);
  return error ? std::filesystem::path(info.dli_fname).parent_path() : path.parent_path();
}

}  // namespace

void startHostOnce() {
  if (s_started.exchange(true)) return;
  if (const char* display = std::getenv("DEVICE_DISPLAY"); display && std::strcmp(display, "none") == 0) return;
  auto library = platformLibraryFolder() / "libhost.so";
  std::error_code error;
  if (!std::filesystem::exists(library, error)) return;
  void* host = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!host) return;
  using Start = void (*)();
  auto start = reinterpret_cast<Start>(dlsym(host, "TaveloHostStart"));
  if (start) start();
}

}  // namespace platform
