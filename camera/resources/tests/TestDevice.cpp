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

void putU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putU16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

std::string container(const std::vector<std::pair<uint32_t, std::string>>& entries) {
  std::string out;
  putU32(out, 0xDEADC0DEu);
  putU32(out, static_cast<uint32_t>(entries.size()));
  for (const auto& [id, bytes] : entries) {
    putU32(out, id);
    putU32(out, static_cast<uint32_t>(bytes.size()));
  }
  for (const auto& entry : entries) out += entry.second;
  return out;
}

std::string stringTable(const std::vector<std::pair<uint32_t, std::u16string>>& texts) {
  std::string out = "STRT";
  putU32(out, 1);
  putU32(out, static_cast<uint32_t>(texts.size()));
  uint32_t offset = static_cast<uint32_t>(12 + 12 * texts.size());
  for (const auto& [id, text] : texts) {
    putU32(out, id);
    putU32(out, offset);
    putU32(out, static_cast<uint32_t>(text.size()));
    offset += static_cast<uint32_t>(2 * text.size());
  }
  for (const auto& entry : texts)
    for (char16_t c : entry.second) putU16(out, static_cast<uint16_t>(c));
  return out;
}

}  // namespace resourcetest
