#include "TestDevice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "internal/Device.h"

namespace resourcetest {
namespace {

std::filesystem::path makeTemporaryFolder(const char* stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  char* made = mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

struct Folders {
  std::filesystem::path device = makeTemporaryFolder("resources-device");
  std::filesystem::path image = makeTemporaryFolder("resources-image");
};

Folders& folders() {
  static Folders s_folders;
  return s_folders;
}

// Points the platform at the temporary folders before any test makes a platform call.
class FreshDevice : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_FALSE(folders().device.empty());
    ASSERT_FALSE(folders().image.empty());
    setenv("TAVELO_IMAGE_ROOT", folders().image.c_str(), 1);
    setenv("DEVICE_DISPLAY", "headless", 1);  // sounds go to the silent audio output
    std::filesystem::create_directories(installedTree() / "Resources");
    std::filesystem::create_directories(installedTree() / "Languages");
    platform::setDeviceRootForTesting(folders().device);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folders().device, ignored);
    std::filesystem::remove_all(folders().image, ignored);
  }
};
const auto* const s_device = ::testing::AddGlobalTestEnvironment(new FreshDevice);

}  // namespace

const std::filesystem::path& deviceFolder() { return folders().device; }

const std::filesystem::path& installedTree() {
  static const std::filesystem::path s_tree = folders().image / "Program Files" / "TaveloCamera";
  return s_tree;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace resourcetest
