#include "Device.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::mutex s_rootMutex;
std::filesystem::path s_root;

std::filesystem::path defaultRoot() {
  if (const char* env = std::getenv("DEVICE_ROOT"); env && *env) return env;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::filesystem::path(data) / "tavelo-device";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "tavelo-device";
  return std::filesystem::temp_directory_path() / "tavelo-device";
}

// The device folder holds the phone's registry, memory and cards: a new one is its owner's alone.
void createDeviceFolder(const std::filesystem::path& root) {
  std::error_code ignored;
  if (std::filesystem::exists(root, ignored)) return;
  if (!root.parent_path().empty()) std::filesystem::create_directories(root.parent_path(), ignored);
  ::mkdir(root.c_str(), 0700);
  // mkdir's mode passes through the umask; a umask cannot widen it, so 0700 is what was made or narrower.
}

}  // namespace

const std::filesystem::path& deviceRoot() {
  std::lock_guard<std::mutex> guard(s_rootMutex);
  if (s_root.empty()) {
    s_root = std::filesystem::absolute(defaultRoot());
    createDeviceFolder(s_root);
  }
  return s_root;
}

void setDeviceRootForTesting(const std::filesystem::path& root) {
  std::lock_guard<std::mutex> guard(s_rootMutex);
  s_root = std::filesystem::absolute(root);
  createDeviceFolder(s_root);
}

}  // namespace platform
