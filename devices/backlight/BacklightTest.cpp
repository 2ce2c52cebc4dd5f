// The backlight device as the camera drives it: opened by name, levels set by control code.
#include "Backlight.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>

#include "platform/device.h"

namespace {

class BacklightTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the directory's name over the X characters, so the pattern has to be a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/backlight-tests-XXXXXX";
    s_root = mkdtemp(pattern);
    setenv("DEVICE_ROOT", s_root.c_str(), 1);
  }
  static void TearDownTestSuite() {
    // With an error_code argument a failed removal is reported there instead of being thrown out
    // of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(s_root, ignored);
  }
  void SetUp() override { backlight::install(); }
  void TearDown() override { platform::unregisterStreamDevice(u"BKL1:"); }
  static std::string s_root;
};
std::string BacklightTest::s_root;

// One row sends level with code and expects stored, as text, under key. A level of 5000 is
// expected back as "100", the top of the scale.
struct LevelCase {
  const char* name;
  DWORD code;
  DWORD level;
  const char* key;
  const char* stored;
};

class BacklightLevelTest : public BacklightTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(BacklightLevelTest, IsKeptAsADeviceValue) {
  HANDLE device = CreateFileW(u"BKL1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  // returned starts at 5 so that finding 0 afterwards shows the call wrote it.
  DWORD level = GetParam().level, returned = 5;
  EXPECT_TRUE(DeviceIoControl(device, GetParam().code, &level, sizeof level, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(platform::DeviceState::instance().value(GetParam().key), GetParam().stored);
  CloseHandle(device);
}

INSTANTIATE_TEST_SUITE_P(Levels, BacklightLevelTest,
                         testing::Values(LevelCase{"ExternalPower", 8, 10, "backlight.ac", "10"},
                                         LevelCase{"Battery", 7, 4, "backlight.battery", "4"},
                                         LevelCase{"AboveTheScale", 8, 5000, "backlight.ac", "100"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(BacklightTest, ShortInputAndUnknownCodesAreRefused) {
  HANDLE device = CreateFileW(u"BKL1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  DWORD level = 10, returned = 0;
  // A marker replaces the last error before each refused call, so the check cannot pass on an
  // older value.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeviceIoControl(device, 8, &level, 2, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0xdeadbeef);
  // Code 9 comes with the full 4 bytes, so only the code can be the reason; the call above pairs a
  // known code with 2 bytes.
  EXPECT_FALSE(DeviceIoControl(device, 9, &level, 4, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  CloseHandle(device);
}

}  // namespace
