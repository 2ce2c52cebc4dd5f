// A fresh DCIM on an emptied phone memory and card, and small helpers to lay files out on them.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "internal/Device.h"
#include "platform/device.h"
#include "storage/DCIM.h"

class StorageFixture : public ::testing::Test {
 protected:
  // The card is taken out and the folders emptied before DCIM is created, so it starts without
  // files from an earlier test. A test that needs the card inserts it itself.
  void SetUp() override {
    platform::DeviceState::instance().setCardInserted(false);
    clearFolders();
    DCIM::create();
    dcim = DCIM::instance();
    ASSERT_NE(dcim, nullptr);
  }
  // DCIM goes first, so the folders are not deleted under a live instance.
  void TearDown() override {
    DCIM::destroy();
    platform::DeviceState::instance().setCardInserted(false);
    clearFolders();
  }

  static void clearFolders() {
    // Errors are dropped because a folder may not exist yet, as on the first run.
    std::error_code ignored;
    const std::filesystem::path& root = platform::deviceRoot();
    std::filesystem::remove_all(root / "root" / "My Documents" / "My Pictures" / "Camera", ignored);
    std::filesystem::remove_all(root / "root" / "My Documents" / "My Videos" / "Camera", ignored);
    std::filesystem::remove_all(root / "card" / "DCIM", ignored);
  }

  // Creates a device folder and its parents.
  static void makeFolder(const std::u16string& path) {
    // Creates one level per backslash, starting at 1 to skip the leading one: \A\B makes \A, then
    // \A\B. Failures, such as a level that already exists, are ignored.
    for (size_t i = 1; i <= path.size(); ++i)
      if (i == path.size() || path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  }
  // Creates an empty file (and its folder).
  static void touch(const std::u16string& folder, const std::u16string& name) {
    makeFolder(folder);
    // CREATE_NEW refuses an existing name, so touching the same file twice fails the test.
    HANDLE file = CreateFileW((folder + u"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  // True for folders as well as files.
  static bool exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  // The buffer starts zeroed, so a call that writes nothing gives an empty string.
  std::u16string nextName(uint32_t kind, DcimResult expected = DCIM_OK) {
    WCHAR path[MAX_PATH] = {};
    EXPECT_EQ(dcim->getNextFileName(kind, path, MAX_PATH), expected);
    return path;
  }

  static constexpr const char16_t* kPictures = u"\\My Documents\\My Pictures\\Camera";
  static constexpr const char16_t* kClips = u"\\My Documents\\My Videos\\Camera";
  DCIM* dcim = nullptr;
};
