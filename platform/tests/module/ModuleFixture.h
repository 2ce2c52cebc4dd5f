// A device and an image of its own for each loader test, and a record of every entry-point call the test
// modules make.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

enum class ModuleFolder { DeviceWindows, ImageWindows, AppFolder };

struct EntryCall {
  std::string module;
  HINSTANCE instance;
  DWORD reason;
  DWORD threadId;
};

class ModuleFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Copies the built test module `built` (ModuleCounter, ModuleRefuse, ModuleQuiet) into a module folder as
  // lib<name>.so.
  void install(const char* built, ModuleFolder folder, const std::string& name);
  // Writes `bytes` as a file below the image (relative path with '/').
  std::filesystem::path writeImageFile(const std::string& relative, const std::vector<unsigned char>& bytes);
  std::filesystem::path folder(ModuleFolder which) const;

  static std::vector<EntryCall> calls();
  static std::vector<EntryCall> callsOf(const std::string& module);
  static std::vector<DWORD> reasonsOf(const std::string& module);

  std::filesystem::path m_image;
};
