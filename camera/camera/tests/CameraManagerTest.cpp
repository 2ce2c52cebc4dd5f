// The facade: answers without a driver, the power check, the driver's lifetime and the policy question.
#include "camera/CameraManager.h"

#include <functional>

#include "CameraTestDevice.h"
#include "camera/CameraDax.h"
#include "platform/device.h"

namespace {

class CameraManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::setDeviceClock(&m_clock);
    platform::DeviceState::instance().setPower(platform::PowerState::On);
    m_driver = fakeDriver(u"DaxCameraEmu");
    ASSERT_NE(m_driver, nullptr);
    m_driver->reset();
  }
  void TearDown() override {
    CameraManager::destroyInstance();
    platform::DeviceState::instance().setPower(platform::PowerState::On);
    platform::setDeviceClock(nullptr);
  }

  platform::ManualClock m_clock{7000000};
  FakeDriverControl* m_driver = nullptr;
};

// Result codes, counts and flags are all brought to uint32_t so that one table can hold them.
struct Answer {
  const char* name;
  std::function<uint32_t(CameraManager&)> call;
  uint32_t expected;
};

// WithParamInterface rather than TestWithParam: the fixture already derives from testing::Test,
// and TestWithParam would bring in a second one.
class CameraManagerWithoutDriverTest : public CameraManagerTest, public testing::WithParamInterface<Answer> {};

TEST_P(CameraManagerWithoutDriverTest, AnswersTheFixedResult) {
  // A null driver still gives an instance; the manager then answers by itself.
  CameraManager::createInstance(nullptr);
  ASSERT_NE(CameraManager::Instance(), nullptr);
  EXPECT_EQ(GetParam().call(*CameraManager::Instance()), GetParam().expected);
}

// The expected results are plain numbers, so renumbering a result code fails here even if its name
// stays. The last lambda makes the row name part of the test name, so names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Operations, CameraManagerWithoutDriverTest,
    testing::Values(
        Answer{"CapturePhoto", [](CameraManager& m) { return m.capturePhoto(nullptr, nullptr, nullptr, nullptr); }, 9},
        Answer{"OpenOverlay", [](CameraManager& m) { return m.OpenOverlayVF(0x0F000F, 80, 0, 640, 480); }, 9},
        Answer{"SetProperty", [](CameraManager& m) { return m.setProperty(5, 4); }, 9},
        Answer{"Reserved", [](CameraManager& m) { return m.reservedOperation(); }, 9},
        Answer{"FocusState", [](CameraManager& m) { return m.getFocusState(); }, 0},
        Answer{"ZoomSteps", [](CameraManager& m) { return m.getZoomSteps(); }, 0},
        Answer{"Busy", [](CameraManager& m) { return static_cast<uint32_t>(m.isBusy()); }, 0},
        Answer{"Suspend", [](CameraManager& m) { return m.SuspendDriver(); }, 3},
        Answer{"Resume", [](CameraManager& m) { return m.ResumeDriver(); }, 3},
        Answer{"Init", [](CameraManager& m) { return m.init(); }, 5},
        Answer{"CloseOverlayDoesNothing",
               [](CameraManager& m) {
                 // The close gives no result to compare, so the row asks afterwards whether the
                 // viewfinder counts as open.
                 m.CloseOverlayVF();
                 return static_cast<uint32_t>(m.isViewfinderOpen());
               },
               0}),
    [](const auto& info) { return info.param.name; });

TEST_F(CameraManagerTest, OpenOverlayWhilePoweredOffDoesNotReachTheDriver) {
  CameraManager::createInstance(new CameraDax());
  CameraManager* manager = CameraManager::Instance();
  ASSERT_TRUE(manager->hasDriver());
  // The power goes off only after the driver is attached, so this tests the check made on the call
  // itself; the same call gets through once the power is back.
  platform::DeviceState::instance().setPower(platform::PowerState::Suspend);
  EXPECT_EQ(manager->OpenOverlayVF(0x0F000F, 80, 0, 640, 480), CAM_NO_CAMERA);
  EXPECT_EQ(m_driver->beginCalls, 0);
  platform::DeviceState::instance().setPower(platform::PowerState::On);
  EXPECT_EQ(manager->OpenOverlayVF(0x0F000F, 80, 0, 640, 480), CAM_OK);
  EXPECT_EQ(m_driver->beginCalls, 1);
}

TEST_F(CameraManagerTest, DriverIsNotAttachedWhilePoweredOff) {
  platform::DeviceState::instance().setPower(platform::PowerState::Suspend);
  CameraManager::createInstance(new CameraDax());
  EXPECT_FALSE(CameraManager::Instance()->hasDriver());
  // The power is checked before the driver's init, not after it.
  EXPECT_EQ(m_driver->initCalls, 0);
}

TEST_F(CameraManagerTest, DriverWhoseInitFailsIsDropped) {
  // Must be set before createInstance(), which runs the init.
  m_driver->initResult = FALSE;
  CameraManager::createInstance(new CameraDax());
  CameraManager* manager = CameraManager::Instance();
  EXPECT_FALSE(manager->hasDriver());
  EXPECT_EQ(CameraDax::activeInstance(), nullptr);
  EXPECT_EQ(manager->setZoom(0, 1), CAM_NO_CAMERA);
}

TEST_F(CameraManagerTest, UnloadLeavesTheFixedAnswers) {
  CameraManager::createInstance(new CameraDax());
  CameraManager* manager = CameraManager::Instance();
  ASSERT_EQ(manager->OpenOverlayVF(0x0F000F, 80, 0, 640, 480), CAM_OK);
  manager->unloadDriver();
  // The control block can still be read after the unload because fakeDriver() loaded the module
  // itself and never frees it.
  EXPECT_EQ(m_driver->deinitCalls, 1);
  EXPECT_FALSE(manager->isViewfinderOpen());
  EXPECT_EQ(manager->OpenOverlayVF(0x0F000F, 80, 0, 640, 480), CAM_NO_CAMERA);
}

struct PolicyCase {
  const char* name;
  DWORD value;
  bool disabled;
};

class CameraManagerPolicyTest : public CameraManagerTest, public testing::WithParamInterface<PolicyCase> {};

// The value 2 shows that the test is for exactly 1, not for any nonzero value.
TEST_P(CameraManagerPolicyTest, OnlyOneDisables) {
  writePolicy(GetParam().value);
  CameraManager::createInstance(nullptr);
  EXPECT_EQ(CameraManager::Instance()->isDisabledByPolicy(), GetParam().disabled);
  // The registry value outlives the test, so it is set back; the check above is an EXPECT, which
  // lets this line run even when it fails.
  writePolicy(0);
}

INSTANTIATE_TEST_SUITE_P(Values, CameraManagerPolicyTest,
                         testing::Values(PolicyCase{"Zero", 0, false}, PolicyCase{"One", 1, true},
                                         PolicyCase{"Two", 2, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
