// The boot helpers' edge cases: a display already in landscape, a rotation the display keeps refusing, the
// orientation given back at exit from the slide keyboard's registry value, and the camera folder name when the
// texts lack it.
#include "app/BootHelpers.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/screen.h"
#include "platform/journal.h"
#include "storage/DCIM.h"
#include "testsupport/TestDevice.h"

namespace {

const auto* const s_device = testing::AddGlobalTestEnvironment(new testsupport::DeviceFolder("boot-helpers"));

// Journal lines of the display that hold `text`.
int displayLines(const std::string& text) {
  std::ifstream file(platform::journalPath());
  int count = 0;
  for (std::string line; std::getline(file, line);)
    if (line.find("\"kind\":\"display\"") != std::string::npos && line.find(text) != std::string::npos) ++count;
  return count;
}

void setOrientation(DWORD orientation) {
  platform::DeviceState::instance().setValue("display.failRotation", "0");
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = orientation;
  ASSERT_EQ(ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
}

class StartupRotateTest : public testing::Test {
 protected:
  void TearDown() override { platform::DeviceState::instance().setValue("display.failRotation", "0"); }
};

TEST_F(StartupRotateTest, ADisplayAlreadyInLandscapeIsNotChanged) {
  setOrientation(DMDO_270);
  // A change now would fail: the helper succeeds only because it makes none.
  platform::DeviceState::instance().setValue("display.failRotation", "1");
  const int failedBefore = displayLines("failed");
  StartupRotate rotate;
  EXPECT_EQ(rotate.run(), 0u);
  EXPECT_EQ(displayLines("failed"), failedBefore);
}

TEST_F(StartupRotateTest, APortraitDisplayIsTurnedToLandscape) {
  setOrientation(DMDO_0);
  StartupRotate rotate;
  EXPECT_EQ(rotate.run(), 0u);
  EXPECT_EQ(platform::displayOrientation(), static_cast<DWORD>(DMDO_270));
}

TEST_F(StartupRotateTest, ARotationRefusedFiftyTimesFailsTheBootAfterTheirRetries) {
  setOrientation(DMDO_0);
  platform::DeviceState::instance().setValue("display.failRotation", "1");
  const int failedBefore = displayLines("failed");
  platform::ManualClock clock(1000);
  platform::setDeviceClock(&clock);
  std::atomic<bool> finished{false};
  DWORD result = 0;
  std::thread helper([&] {
    StartupRotate rotate;
    result = rotate.run();
    finished = true;
  });
  // Each refusal is followed by 25 ms on the device clock. The clock moves once the refusal is journaled; the
  // helper may start its pause only after that move, so a pause that a move did not end gets another move
  // after a while of real time.
  uint64_t advanced = 0;
  auto lastMove = std::chrono::steady_clock::now();
  while (!finished && advanced < 10 * StartupRotate::kAttempts * StartupRotate::kRetryDelayMs) {
    const bool refusedAgain =
        displayLines("failed") - failedBefore > static_cast<int>(advanced / StartupRotate::kRetryDelayMs);
    if (refusedAgain || std::chrono::steady_clock::now() - lastMove > std::chrono::milliseconds(200)) {
      clock.advance(StartupRotate::kRetryDelayMs);
      advanced += StartupRotate::kRetryDelayMs;
      lastMove = std::chrono::steady_clock::now();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  helper.join();
  platform::setDeviceClock(nullptr);
  EXPECT_NE(result, 0u) << "the boot goes on with a display that never turned";
  EXPECT_EQ(displayLines("failed") - failedBefore, StartupRotate::kAttempts);
  // At least one pause after each refusal, and the boot did not wait for more than fifty of them.
  EXPECT_GE(advanced, static_cast<uint64_t>(StartupRotate::kAttempts) * StartupRotate::kRetryDelayMs);
  EXPECT_LT(advanced, static_cast<uint64_t>(2 * StartupRotate::kAttempts) * StartupRotate::kRetryDelayMs);
  EXPECT_EQ(platform::displayOrientation(), static_cast<DWORD>(DMDO_0));
}

// The orientation given back at exit, from HKLM\System\GDI\Rotation "SlideKey".
struct SlideCase {
  const char* name;
  bool present;
  DWORD type;
  DWORD value;
  DWORD expected;
};

class SlideKeyTest : public testing::TestWithParam<SlideCase> {};

TEST_P(SlideKeyTest, GivesTheOrientationAtExit) {
  const SlideCase& row = GetParam();
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation");
  if (row.present) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD size = row.type == REG_DWORD ? sizeof row.value : 2;
    ASSERT_EQ(RegSetValueExW(key, u"SlideKey", 0, row.type, reinterpret_cast<const BYTE*>(&row.value), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  EXPECT_EQ(readRotationFromRegistry(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, SlideKeyTest,
                         testing::Values(SlideCase{"Absent", false, REG_DWORD, 0, DMDO_0},
                                         SlideCase{"Closed", true, REG_DWORD, 0, DMDO_0},
                                         SlideCase{"Open", true, REG_DWORD, 1, DMDO_270},
                                         SlideCase{"OtherNumber", true, REG_DWORD, 2, DMDO_0},
                                         SlideCase{"TwoBytes", true, REG_BINARY, 1, DMDO_0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartupDcimTest, WithoutTheTextTheCameraFolderIsNamedCamera) {
  DCIM::create();
  ASSERT_NE(DCIM::instance(), nullptr);
  DCIM::instance()->setCameraFolderName(u"Kamera");
  // No resource manager: the text of the camera folder is missing.
  StartupDCIM helper;
  EXPECT_EQ(helper.run(), 0u);
  EXPECT_EQ(std::u16string(DCIM::instance()->cameraFolderName()), u"Camera");
  DCIM::destroy();
}

}  // namespace
