// Device folders for the camera's test programs: each program runs on a folder of its own, made before its first
// test and removed after its last.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "internal/Device.h"

namespace testsupport {

// A new empty folder "<temp>/<stem>-XXXXXX"; empty when none could be made.
inline std::filesystem::path makeTemporaryFolder(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  char* made = mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

// Writes `bytes` to `path` (on the host), making its folders.
inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Points the platform at a fresh device folder for the whole test program:
//   const auto* const s_device = testing::AddGlobalTestEnvironment(new testsupport::DeviceFolder("storage"));
class DeviceFolder : public testing::Environment {
 public:
  explicit DeviceFolder(std::string stem) : m_stem(std::move(stem)) {}
  void SetUp() override {
    m_root = makeTemporaryFolder(m_stem + "-device");
    ASSERT_FALSE(m_root.empty());
    platform::setDeviceRootForTesting(m_root);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  const std::filesystem::path& root() const { return m_root; }

 private:
  std::string m_stem;
  std::filesystem::path m_root;
};

}  // namespace testsupport
