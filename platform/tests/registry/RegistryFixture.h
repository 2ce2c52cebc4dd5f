// A fresh device folder per test, so every test starts from an empty registry.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "internal/Device.h"

// Gives each test its own temporary folder, named from the process id and the test's name, and
// makes it the device root; derived fixtures run this SetUp first and this TearDown last.
class RegistryFixture : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Parameterised test names contain slashes, which would otherwise nest the folder.
    for (char& c : name)
      if (c == '/') c = '_';
    m_root = std::filesystem::temp_directory_path() / ("registry-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(m_root);
    platform::setDeviceRootForTesting(m_root);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

  std::filesystem::path m_root;
};
