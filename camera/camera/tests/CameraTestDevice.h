// A fresh device for the camera tests: its own device folder, with the stand-in driver libraries installed
// where the module loader looks first, and the manual clock.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "FakeDriverControl.h"
#include "platform/clock.h"

class CameraTestDevice : public testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/camera-tests-XXXXXX";
    const char* root = mkdtemp(pattern);
    ASSERT_NE(root, nullptr);
    m_root = root;
    setenv("DEVICE_ROOT", root, 1);
    const std::filesystem::path windows = m_root / "root" / "Windows";
    std::filesystem::create_directories(windows);
    std::filesystem::copy_file(FAKE_DRIVER_FULL, windows / "libDaxCameraEmu.so");
    std::filesystem::copy_file(FAKE_DRIVER_PARTIAL, windows / "libDaxCamera1.so");
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

 private:
  std::filesystem::path m_root;
};

// The control block of an installed stand-in ("DaxCameraEmu" or "DaxCamera1"); the module stays loaded.
inline FakeDriverControl* fakeDriver(const WCHAR* name) {
  HMODULE module = LoadLibraryW(name);
  if (!module) return nullptr;
  auto control = reinterpret_cast<PFN_FakeDriver_control>(GetProcAddressW(module, u"FakeDriver_control"));
  return control ? control() : nullptr;
}

// Waits (in real time, bounded) for another thread's work.
inline bool eventually(const std::function<bool()>& done, int timeoutMs = 3000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Lets the camera thread take in what was signalled.
inline void settle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
}

inline bool isSet(HANDLE event) {
  return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

inline void writePolicy(DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\Pictures\\Camera\\OEM\\DisablingConditions", 0, nullptr, 0,
                            0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"CSPValue", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(key);
}
