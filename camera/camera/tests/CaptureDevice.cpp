// Every capture test program runs on a device folder of its own, made for it and removed after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "internal/Device.h"

namespace {

class CaptureDevice : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "capture-device-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    ASSERT_NE(made, nullptr);
    m_root = made;
    platform::setDeviceRootForTesting(m_root);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

 private:
  std::filesystem::path m_root;
};

const auto* const s_device = ::testing::AddGlobalTestEnvironment(new CaptureDevice);

}  // namespace
