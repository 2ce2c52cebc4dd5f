// A fresh device folder per test, and one installed image for the whole program with a few files in it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/Device.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/kernel.h"

// Made on first use and removed when the program ends.
class TestImage {
 public:
  // The process id keeps test programs that run at the same time apart. Each stream is a temporary
  // that closes at the end of its statement, so the files are complete before the variable is set.
  TestImage() : m_path(std::filesystem::temp_directory_path() / ("files-image-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(m_path / "Program Files" / "TaveloCamera" / "Resources");
    std::filesystem::create_directories(m_path / "Windows");
    std::ofstream(m_path / "Program Files" / "TaveloCamera" / "Resources" / "images.blob") << "BLOB";
    std::ofstream(m_path / "Windows" / "tmail.exe") << "MAIL";
    // The platform reads this once, at its first look at the image.
    setenv("TAVELO_IMAGE_ROOT", m_path.c_str(), 1);
  }
  // The error_code overload reports failure without throwing, which a destructor must not do.
  ~TestImage() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// The static is built on the first call and shared by later ones, so tests must not change the
// image.
inline const std::filesystem::path& testImageRoot() {
  static const TestImage s_image;
  return s_image.path();
}

class FilesFixture : public testing::Test {
 protected:
  // The order matters: the image must exist before the platform looks for it, and the device root
  // must be set before reload reads the state below it.
  void SetUp() override {
    testImageRoot();
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Names of parameterised tests contain slashes, which would nest folders:
    // "FindTheMatchingNames/MediaNames" becomes "FindTheMatchingNames_MediaNames".
    for (char& c : name)
      if (c == '/') c = '_';
    m_root = std::filesystem::temp_directory_path() / ("files-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(m_root);
    platform::setDeviceRootForTesting(m_root);
    platform::DeviceState::instance().reload();
  }
  void TearDown() override {
    for (HANDLE handle : m_handles) CloseHandle(handle);
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

  std::filesystem::path phone() const { return m_root / "root"; }
  std::filesystem::path card() const { return m_root / "card"; }

  // Creates a host file with the given content below the device folder.
  void hostFile(const std::filesystem::path& path, const std::string& content = "x") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  // A file that cannot be opened gives an empty string, the same as an empty file.
  static std::string hostContent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  HANDLE keep(HANDLE handle) {
    if (handle != INVALID_HANDLE_VALUE) m_handles.push_back(handle);
    return handle;
  }

  // Forgets the handle before closing it, so TearDown does not close it again. A handle that was
  // never kept is simply closed.
  void release(HANDLE handle) {
    for (auto it = m_handles.begin(); it != m_handles.end(); ++it) {
      if (*it == handle) {
        m_handles.erase(it);
        break;
      }
    }
    CloseHandle(handle);
  }

  std::filesystem::path m_root;
  std::vector<HANDLE> m_handles;
};
