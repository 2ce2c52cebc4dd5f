// Device folders for the camera's test programs: each program runs on a folder of its own, made before its first
// test and removed after its last.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// A picture container (images.blob, sounds.blob) of the given entries: the magic word, the count, each entry's
// id and size, then the entries' bytes, every number little-endian.
inline std::string container(const std::vector<std::pair<uint32_t, std::string>>& entries) {
  std::string out;
  auto putU32 = [&out](uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  putU32(0xDEADC0DEu);
  putU32(static_cast<uint32_t>(entries.size()));
  for (const auto& [id, bytes] : entries) {
    putU32(id);
    putU32(static_cast<uint32_t>(bytes.size()));
  }
  for (const auto& entry : entries) out += entry.second;
  return out;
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
