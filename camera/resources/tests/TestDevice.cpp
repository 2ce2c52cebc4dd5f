/*
 * Gives the resource tests a throwaway device: one temporary folder holds the device's files and
 * another the installed image. A global gtest environment creates the Resources and Languages
 * folders in the installed tree, points the platform at the device folder before the first test,
 * and deletes both folders after the last. Tests reach the folders through the two accessors and
 * fill them with writeFile.
 */
#include "TestDevice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "internal/Device.h"
#include "testsupport/TestDevice.h"

namespace resourcetest {
namespace {

struct Folders {
  std::filesystem::path device = testsupport::makeTemporaryFolder("resources-device");
  std::filesystem::path image = testsupport::makeTemporaryFolder("resources-image");
};

Folders& folders() {
  // Built at the first call, so both folders exist for whoever asks first, whatever the order of
  // static initialization across files.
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

void writeFile(const std::filesystem::path& path, const std::string& bytes) { testsupport::writeFile(path, bytes); }

}  // namespace resourcetest
