#include "Device.h"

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

}  // namespace

const std::filesystem::path& deviceRoot() {
  std::lock_guard<std::mutex> guard(s_rootMutex);
  if (s_root.empty()) {
    s_root = std::filesystem::absolute(defaultRoot());
    std::error_code ignored;
    std::filesystem::create_directories(s_root, ignored);
  }
  return s_root;
}

void setDeviceRootForTesting(const std::filesystem::path& root) {
  std::lock_guard<std::mutex> guard(s_rootMutex);
  s_root = std::filesystem::absolute(root);
  std::error_code ignored;
  std::filesystem::create_directories(s_root, ignored);
}

}  // namespace platform
