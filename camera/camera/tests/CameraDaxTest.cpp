// The driver wrapper against a stand-in driver: binding, the viewfinder record, focus, zoom, properties,
// scenes, suspension, the policy watch, the backlight and the camera thread's timers.
#include "camera/CameraDax.h"

#include "camera/StillCapture.h"
#include "camera/StillCapturePath.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <memory>
#include <vector>

#include "CameraTestDevice.h"
#include "platform/device.h"
#include "platform/devicedrivers.h"

// gtest takes ownership of the environment and deletes it itself. The initialiser of this
// namespace-scope constant registers it during static initialisation, so it is in place before
// RUN_ALL_TESTS; the variable exists only to make that call happen.
testing::Environment* const g_device = testing::AddGlobalTestEnvironment(new CameraTestDevice);

// Puts the camera into states that otherwise need a driver delivering frames. It stands outside
// the unnamed namespace below because a class in there would be a different type from any
// CameraDaxTestPeer a header names.
class CameraDaxTestPeer {
 public:
  // Sets just the state, the started flag and the busy mark of a recording. No clip is opened and
  // no time limit is armed, so a test that wants the limit arms it separately.
  static void startRecording(CameraDax& camera) {
    camera.m_captureState.store(CameraDax::CAPTURE_RECORDING);
    camera.m_recordingStarted.store(true);
    camera.setIdle(false);
  }
  // Calls the camera's frame handler directly on the test thread, so its effects on the request
  // and the capture state can be checked as soon as this returns.
  static void deliverFrame(CameraDax& camera, BYTE* data, DWORD size) { camera.onFrame(data, size, 0); }
};

namespace {

// Colour key with red in the high byte: red 0x0F, green 0x00, blue 0x0F. Red and blue are equal
// here, so this key cannot show the two swapped; the resume test uses 0x123456 for that.
constexpr uint32_t kKey = 0x0F000F;

class CameraDaxTest : public testing::Test {
 protected:
  // The clock, the policy value and the driver's counters are set before the camera is
  // constructed, so that nothing it does from its constructor on sees real time or what an earlier
  // test left behind.
  void SetUp() override {
    platform::setDeviceClock(&m_clock);
    writePolicy(0);
    m_driver = fakeDriver(u"DaxCameraEmu");
    ASSERT_NE(m_driver, nullptr);
    m_driver->reset();
    m_camera = std::make_unique<CameraDax>();
  }
  // The camera is shut down and destroyed before the manual clock is taken away, because its waits
  // are measured on that clock. Tests that have already reset m_camera are covered by the null
  // check.
  void TearDown() override {
    if (m_camera) m_camera->Deinit();
    m_camera.reset();
    platform::setDeviceClock(nullptr);
  }
  // An ASSERT in a helper leaves only the helper: the test that called it goes on, with the
  // failure recorded. The rectangle covers x 80 to 719 and y 0 to 479.
  void openViewfinder() {
    ASSERT_EQ(m_camera->init(), CAM_OK);
    ASSERT_EQ(m_camera->OpenOverlayVF(kKey, 80, 0, 640, 480), CAM_OK);
  }
  // Returns a copy made under the driver's mutex, so the caller can search it without holding the
  // lock while other threads may still be setting properties.
  std::vector<std::pair<DWORD, int32_t>> sets() {
    std::lock_guard guard(m_driver->mutex);
    return m_driver->propertySets;
  }
  // Looks for the exact pair anywhere since the last clearSets() or reset. It tells nothing about
  // order or about a later call that set another value.
  bool wasSet(DWORD code, int32_t value) {
    auto all = sets();
    return std::find(all.begin(), all.end(), std::make_pair(code, value)) != all.end();
  }
  // Ignores the value, which makes it the check for a property that must not reach the driver at
  // all.
  bool codeSent(DWORD code) {
    auto all = sets();
    return std::any_of(all.begin(), all.end(), [code](const auto& set) { return set.first == code; });
  }
  // Opening the viewfinder sends a whole round of properties, so tests call this afterwards to see
  // just what their own next call sends.
  void clearSets() {
    std::lock_guard guard(m_driver->mutex);
    m_driver->propertySets.clear();
  }

  // Declared before m_camera: members are destroyed in reverse order, so the clock outlives the
  // camera even without TearDown.
  platform::ManualClock m_clock{5000000};
  // Borrowed from fakeDriver() and not deleted here. Its counters and settings last beyond one
  // test, hence the reset() in SetUp.
  FakeDriverControl* m_driver = nullptr;
  std::unique_ptr<CameraDax> m_camera;
};

// Both libraries are available here. The zero init count of the second one shows that it was not
// even tried once the first had bound.
TEST_F(CameraDaxTest, EmulationLibraryIsBoundBeforeTheDriver) {
  ASSERT_EQ(m_camera->init(), CAM_OK);
  EXPECT_EQ(m_driver->initCalls, 1);
  EXPECT_EQ(m_driver->lastSensor, cameradriver::kSensorMain);
  EXPECT_EQ(CameraDax::activeInstance(), m_camera.get());
  FakeDriverControl* real = fakeDriver(u"DaxCamera1");
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(real->initCalls, 0);
}

// Hiding the first library makes init() turn to DaxCamera1. The refusal has to come before any
// driver call, so both init counts stay 0 and no wrapper becomes active. The setting is changed
// again before the first check, so a failing check cannot leave the library hidden for later
// tests.
TEST_F(CameraDaxTest, DriverLackingAnEntryPointIsRefused) {
  FakeDriverControl* real = fakeDriver(u"DaxCamera1");
  ASSERT_NE(real, nullptr);
  real->reset();
  platform::DeviceState::instance().setValue("modules.hidden", "DaxCameraEmu");
  const uint32_t result = m_camera->init();
  platform::DeviceState::instance().setValue("modules.hidden", "");
  EXPECT_EQ(result, CAM_FAILED);
  EXPECT_EQ(real->initCalls, 0);
  EXPECT_EQ(m_driver->initCalls, 0);
  EXPECT_EQ(CameraDax::activeInstance(), nullptr);
}

// The second init() on the same object succeeds only if the failed one gave up its claim as active
// wrapper; otherwise it would be refused as a second wrapper is.
TEST_F(CameraDaxTest, FailedDriverInitialisationLeavesNoActiveWrapper) {
  m_driver->initResult = FALSE;
  EXPECT_EQ(m_camera->init(), CAM_FAILED);
  EXPECT_EQ(CameraDax::activeInstance(), nullptr);
  m_driver->initResult = TRUE;
  EXPECT_EQ(m_camera->init(), CAM_OK);
}

// The refused wrapper must not disturb the first: the active pointer still names m_camera after
// the failure.
TEST_F(CameraDaxTest, SecondWrapperIsRefusedWhileOneIsActive) {
  ASSERT_EQ(m_camera->init(), CAM_OK);
  CameraDax second;
  EXPECT_EQ(second.init(), CAM_FAILED);
  EXPECT_EQ(CameraDax::activeInstance(), m_camera.get());
}

// The driver takes inclusive edges: left 80 plus width 640 gives right 719, and height 480 gives
// bottom 479. The size reported back is the plain 640 x 480. The record is copied under the mutex
// and compared after the lock is released.
TEST_F(CameraDaxTest, ViewfinderBeginRecordCarriesRectangleKeyAndMode) {
  openViewfinder();
  BeginParams begin;
  {
    std::lock_guard guard(m_driver->mutex);
    begin = m_driver->lastBegin;
  }
  EXPECT_EQ(begin.mode, cameradriver::kModeViewfinder);
  EXPECT_EQ(begin.continuous, 1);
  EXPECT_EQ(begin.kind, cameradriver::kKindViewfinder);
  EXPECT_EQ(begin.frameCallback, nullptr);
  EXPECT_EQ(begin.screenLeft, 80);
  EXPECT_EQ(begin.screenTop, 0);
  EXPECT_EQ(begin.screenRight, 719);
  EXPECT_EQ(begin.screenBottom, 479);
  EXPECT_EQ(begin.keyRed, 0x0F);
  EXPECT_EQ(begin.keyGreen, 0x00);
  EXPECT_EQ(begin.keyBlue, 0x0F);
  EXPECT_EQ(begin.sourceWidth, 1024u);
  EXPECT_EQ(begin.cropX1, 319);
  EXPECT_EQ(begin.cropY1, 239);
  EXPECT_TRUE(wasSet(cameradriver::kPropertyOverlay, 1));
  EXPECT_TRUE(wasSet(cameradriver::kPropertyZoom, 0));
  // Nothing was set since init: the driver gets every property's reset value.
  EXPECT_TRUE(wasSet(cameradriver::kPropertyExposure, 4));
  EXPECT_TRUE(wasSet(cameradriver::kPropertyEffect, 1));
  uint32_t width = 0, height = 0;
  EXPECT_EQ(m_camera->getViewfinderSize(&width, &height), CAM_OK);
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
}

// One rectangle that must be refused. The name becomes the suffix of the test's name, so it has to
// be unique and made of letters, digits or underscores.
struct BadRectangle {
  const char* name;
  int32_t x, y, width, height;
};

class CameraDaxRectangleTest : public CameraDaxTest, public testing::WithParamInterface<BadRectangle> {};

// Refusal has to happen before the driver is asked to start, so beginCalls stays 0, and the size
// query must go on answering as for a closed viewfinder rather than with the refused size.
TEST_P(CameraDaxRectangleTest, IsRefusedAndTheViewfinderStaysClosed) {
  ASSERT_EQ(m_camera->init(), CAM_OK);
  const BadRectangle& rect = GetParam();
  EXPECT_EQ(m_camera->OpenOverlayVF(kKey, rect.x, rect.y, rect.width, rect.height), CAM_BAD_ARGUMENT);
  EXPECT_FALSE(m_camera->isViewfinderOpen());
  EXPECT_EQ(m_driver->beginCalls, 0);
  uint32_t width = 0, height = 0;
  EXPECT_EQ(m_camera->getViewfinderSize(&width, &height), CAM_NO_CAMERA);
}

// The screen is 800 x 480. In the first row neither x 75 nor width 650 is a multiple of 16; the
// other rows keep to multiples of 16, so each fails for its own reason: 16 + 480 = 496 is below
// the screen, and 176 + 640 = 816 is past its right edge.
INSTANTIATE_TEST_SUITE_P(Rectangles, CameraDaxRectangleTest,
                         testing::Values(BadRectangle{"WidthNotBlocks", 75, 0, 650, 480},
                                         BadRectangle{"ZeroWidth", 0, 0, 0, 480},
                                         BadRectangle{"NegativeX", -16, 0, 640, 480},
                                         BadRectangle{"BelowTheScreen", 0, 16, 640, 480},
                                         BadRectangle{"PastTheRightEdge", 176, 0, 640, 480}),
                         [](const auto& info) { return info.param.name; });

// A point in viewfinder pixels and the focus property value it must turn into.
struct ZoneCase {
  const char* name;
  uint32_t x, y;
  DWORD value;
};

class CameraDaxZoneFocusTest : public CameraDaxTest, public testing::WithParamInterface<ZoneCase> {};

// The point travels in one argument, x in the low 16 bits and y in the high 16. With 16 columns of
// 40 pixels and rows of 30, the centre (320, 240) is column 8, row 8, so zone 8 * 16 + 8 = 136,
// sent as 136 * 256 + 255 = 35071.
TEST_P(CameraDaxZoneFocusTest, SendsTheGridZone) {
  openViewfinder();
  HANDLE ok = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE failed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(m_camera->startFocus(5, GetParam().x | (GetParam().y << 16), ok, failed), CAM_OK);
  EXPECT_TRUE(wasSet(cameradriver::kPropertyFocus, static_cast<int32_t>(GetParam().value)));
  EXPECT_EQ(m_camera->getFocusState(), FOCUS_FOCUSING);
  // The focus is ended before its two events are closed, since the camera was given them to signal
  // the outcome.
  m_camera->stopFocus();
  CloseHandle(ok);
  CloseHandle(failed);
}

// Points outside the picture are held to the last column and row: 640 / 40 would be column 16,
// which in the zone number is row 1, column 0, so it is cut to 15; (5000, 5000) ends in zone 255.
INSTANTIATE_TEST_SUITE_P(Zones, CameraDaxZoneFocusTest,
                         testing::Values(ZoneCase{"Centre", 320, 240, 136 * 256 + 255},
                                         ZoneCase{"Origin", 0, 0, 255},
                                         // x equal to the width is the last column, not the next row.
                                         ZoneCase{"RightEdge", 640, 0, 15 * 256 + 255},
                                         ZoneCase{"FarCorner", 5000, 5000, 255 * 256 + 255}),
                         [](const auto& info) { return info.param.name; });

TEST_F(CameraDaxTest, FocusWithTheViewfinderClosedIsRefused) {
  ASSERT_EQ(m_camera->init(), CAM_OK);
  EXPECT_EQ(m_camera->startFocus(1, 0, nullptr, nullptr), CAM_BAD_ARGUMENT);
}

// The limit is tested from both sides: one millisecond short of it nothing may have happened, and
// the last millisecond must fail the focus. The first settle() gives the camera thread time to
// take up the timer before the clock moves. The events are manual-reset, so looking at them does
// not clear them.
TEST_F(CameraDaxTest, FocusThatNeverCompletesFailsAfterTenSeconds) {
  openViewfinder();
  HANDLE ok = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE failed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(m_camera->startFocus(1, 0, ok, failed), CAM_OK);
  settle();
  m_clock.advance(CameraDax::kFocusTimeoutMs - 1);
  settle();
  EXPECT_FALSE(isSet(failed));
  EXPECT_EQ(m_camera->getFocusState(), FOCUS_FOCUSING);
  m_clock.advance(1);
  EXPECT_TRUE(eventually([&] { return isSet(failed); }));
  EXPECT_EQ(m_camera->getFocusState(), FOCUS_FAILED);
  EXPECT_FALSE(isSet(ok));
  CloseHandle(ok);
  CloseHandle(failed);
}

// The zone count the driver claims and the number of zones the camera may keep from it.
struct ReportCase {
  const char* name;
  BYTE count;
  uint8_t zonesKept;
};

class CameraDaxFocusReportTest : public CameraDaxTest, public testing::WithParamInterface<ReportCase> {};

// The driver's count is not to be believed beyond the three zone bytes used here: a claimed 200
// must be kept as 3, or reading the zones would run past the report. The report is filled before
// the lock event is set, because that event is what makes the camera fetch it.
TEST_P(CameraDaxFocusReportTest, KeepsAtMostThreeZones) {
  openViewfinder();
  m_driver->focusReport.count = GetParam().count;
  m_driver->focusReport.zones[0] = 0x88;  // column 8, row 8
  m_driver->focusReport.zones[1] = 0x00;
  m_driver->focusReport.zones[2] = 0xFF;
  HANDLE ok = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE failed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(m_camera->startFocus(1, 0, ok, failed), CAM_OK);
  // The name leads to the same kernel object the camera waits on, so setting this handle plays the
  // driver announcing that focus is locked.
  HANDLE lock = CreateEventW(nullptr, FALSE, FALSE, u"EVT_AF_LOCK");  // the driver side of the named event
  ASSERT_NE(lock, nullptr);
  SetEvent(lock);
  ASSERT_TRUE(eventually([&] { return isSet(ok); }));
  EXPECT_EQ(m_camera->getFocusState(), FOCUS_LOCKED);
  // With null coordinates the call writes the number of zones through the index pointer. The 99 is
  // a count no case expects, so a call that wrote nothing would be noticed.
  uint8_t index = 99;
  EXPECT_EQ(m_camera->getFocusZones(&index, nullptr, nullptr), CAM_OK);
  EXPECT_EQ(index, GetParam().zonesKept);
  uint32_t x = 0, y = 0;
  // With coordinates wanted, the same parameter is an input: the zone to look up. Zone byte 0x88
  // gives the centre of its 40 x 30 cell: x = 40 * 8 + 20 = 340 and y = 30 * 8 + 15 = 255.
  index = 0;
  if (GetParam().zonesKept == 0) {
    EXPECT_EQ(m_camera->getFocusZones(&index, &x, &y), CAM_NOT_READY);
  } else {
    EXPECT_EQ(m_camera->getFocusZones(&index, &x, &y), CAM_OK);
    EXPECT_EQ(x, 40u * 8 + 20);
    EXPECT_EQ(y, 30u * 8 + 15);
  }
  // Three zones at most have indices 0 to 2, so index 3 is refused in every case, the one with a
  // claimed count of 200 included.
  index = 3;
  EXPECT_EQ(m_camera->getFocusZones(&index, &x, &y), CAM_NOT_READY);
  CloseHandle(lock);
  CloseHandle(ok);
  CloseHandle(failed);
}

INSTANTIATE_TEST_SUITE_P(Reports, CameraDaxFocusReportTest,
                         testing::Values(ReportCase{"None", 0, 0}, ReportCase{"Three", 3, 3},
                                         ReportCase{"CountBeyondTheReport", 200, 3}),
                         [](const auto& info) { return info.param.name; });

// Steps 0 to 11 are valid and a first argument other than 0 is refused here. Step 11 reaches the
// driver as 51, while getZoom() answers with the step. getZoomRatio() returns its error in place
// of the ratio, hence the cast.
TEST_F(CameraDaxTest, ZoomLimitsAndBusyState) {
  openViewfinder();
  EXPECT_EQ(m_camera->setZoom(0, 12), CAM_BAD_ARGUMENT);
  EXPECT_EQ(m_camera->setZoom(1, 0), CAM_BAD_ARGUMENT);
  EXPECT_EQ(m_camera->setZoom(0, 11), CAM_OK);
  EXPECT_TRUE(wasSet(cameradriver::kPropertyZoom, 51));
  EXPECT_EQ(m_camera->getZoom(0), 11u);
  EXPECT_EQ(m_camera->getZoomRatio(0, 12), static_cast<uint32_t>(CAM_BAD_ARGUMENT));
  EXPECT_EQ(m_camera->getZoomRatio(0, 11), 10u);
  m_camera->setCaptureState(CameraDax::CAPTURE_STILL_REQUESTED);
  EXPECT_EQ(m_camera->setZoom(0, 3), CAM_BUSY);
  // Back to idle so that the shutdown in TearDown does not find a picture still in flight.
  m_camera->setCaptureState(CameraDax::CAPTURE_IDLE);
}

// The hue is accepted, so the caller sees CAM_OK, yet no hue call goes to the driver while effect
// 16 is in force. The list is cleared first because opening the viewfinder sends properties of its
// own.
TEST_F(CameraDaxTest, HueIsHeldBackWhileAnEffectRuns) {
  openViewfinder();
  ASSERT_EQ(m_camera->setProperty(cameradriver::kPropertyEffect, 16), CAM_OK);
  clearSets();
  EXPECT_EQ(m_camera->setProperty(cameradriver::kPropertyHue, 3), CAM_OK);
  EXPECT_FALSE(codeSent(cameradriver::kPropertyHue));
}

// The sensor is chosen before the viewfinder opens, as a change is refused with CAM_BUSY while it
// is open. Effect 128 is accepted from the caller but replaced by 1 on its way to this sensor's
// driver.
TEST_F(CameraDaxTest, SolarizationOnTheVideoCallSensorSendsNoEffect) {
  ASSERT_EQ(m_camera->selectSensor(1), CAM_OK);
  openViewfinder();
  EXPECT_EQ(m_driver->lastSensor, cameradriver::kSensorVideoCall);
  clearSets();
  EXPECT_EQ(m_camera->setProperty(cameradriver::kPropertyEffect, 128), CAM_OK);
  EXPECT_TRUE(wasSet(cameradriver::kPropertyEffect, 1));
  EXPECT_FALSE(wasSet(cameradriver::kPropertyEffect, 128));
  // The cached 128 is what the next start applies (and turns into 1 again).
  m_camera->CloseOverlayVF();
  clearSets();
  ASSERT_EQ(m_camera->OpenOverlayVF(kKey, 80, 0, 640, 480), CAM_OK);
  EXPECT_TRUE(wasSet(cameradriver::kPropertyEffect, 1));
}

// With the viewfinder closed, valid settings are only remembered. The refused exposure 9 must not
// replace the remembered 6, which the search for {5, 6} after opening shows. Effect is property 10
// and exposure property 5, so effect coming first is not simply the order of the codes.
TEST_F(CameraDaxTest, PropertiesSetWhileClosedAreAppliedEffectFirstOnOpen) {
  ASSERT_EQ(m_camera->init(), CAM_OK);
  EXPECT_EQ(m_camera->setProperty(cameradriver::kPropertyExposure, 6), CAM_OK);
  EXPECT_EQ(m_camera->setProperty(cameradriver::kPropertyEffect, 2), CAM_OK);
  EXPECT_EQ(m_camera->setProperty(cameradriver::kPropertyExposure, 9), CAM_BAD_ARGUMENT);
  EXPECT_EQ(m_camera->setProperty(11, 1), CAM_BAD_ARGUMENT);
  EXPECT_TRUE(sets().empty());
  ASSERT_EQ(m_camera->OpenOverlayVF(kKey, 80, 0, 640, 480), CAM_OK);
  auto all = sets();
  auto effect = std::find(all.begin(), all.end(), std::make_pair(DWORD{10}, int32_t{2}));
  auto exposure = std::find(all.begin(), all.end(), std::make_pair(DWORD{5}, int32_t{6}));
  ASSERT_NE(effect, all.end());
  ASSERT_NE(exposure, all.end());
  EXPECT_LT(effect, exposure);
}

// The whole list is compared, so an additional, missing or reordered property fails the test.
// Scene 7 is tried before the list is cleared; scene 2 must then send exactly these seven pairs.
TEST_F(CameraDaxTest, ScenesSetTheirPropertiesAndUnknownScenesAreRefused) {
  openViewfinder();
  EXPECT_EQ(m_camera->setScene(7), CAM_BAD_ARGUMENT);
  clearSets();
  EXPECT_EQ(m_camera->setScene(2), CAM_OK);
  const std::vector<std::pair<DWORD, int32_t>> expected = {{1, 1}, {2, 2}, {4, 2}, {6, 3}, {7, 2}, {9, 3}, {18, 1}};
  EXPECT_EQ(sets(), expected);
  uint32_t scene = 0;
  EXPECT_EQ(m_camera->getScene(&scene), CAM_OK);
  EXPECT_EQ(scene, 2u);
}

// An unknown sensor is a bad argument at any time; a valid one is refused as busy while the
// viewfinder is using the current sensor.
TEST_F(CameraDaxTest, SensorSelection) {
  ASSERT_EQ(m_camera->init(), CAM_OK);
  EXPECT_EQ(m_camera->selectSensor(2), CAM_BAD_ARGUMENT);
  ASSERT_EQ(m_camera->OpenOverlayVF(kKey, 80, 0, 640, 480), CAM_OK);
  EXPECT_EQ(m_camera->selectSensor(1), CAM_BUSY);
}

TEST_F(CameraDaxTest, ResumeWithoutSuspendFails) {
  ASSERT_EQ(m_camera->init(), CAM_OK);
  EXPECT_EQ(m_camera->ResumeDriver(), CAM_FAILED);
}

// The driver's last record is wiped after the suspension, so the right edge 799 and the key bytes
// 0x12 and 0x56 can only come from the begin call ResumeDriver() makes with the remembered
// rectangle and key.
TEST_F(CameraDaxTest, ResumeReopensTheViewfinderWithTheSameRectangle) {
  ASSERT_EQ(m_camera->init(), CAM_OK);
  ASSERT_EQ(m_camera->OpenOverlayVF(0x123456, 0, 0, 800, 480), CAM_OK);
  EXPECT_EQ(m_camera->SuspendDriver(), CAM_OK);
  EXPECT_FALSE(m_camera->isViewfinderOpen());
  EXPECT_TRUE(m_camera->isDriverSuspended());
  m_driver->lastBegin = BeginParams{};
  EXPECT_EQ(m_camera->ResumeDriver(), CAM_OK);
  EXPECT_TRUE(m_camera->isViewfinderOpen());
  EXPECT_EQ(m_driver->lastBegin.screenRight, 799);
  EXPECT_EQ(m_driver->lastBegin.keyRed, 0x12);
  EXPECT_EQ(m_driver->lastBegin.keyBlue, 0x56);
}

// Suspension must not depend on an open viewfinder to notice a recording. The end of the recording
// is polled for, since SuspendDriver() may return before the camera has become idle.
TEST_F(CameraDaxTest, SuspendEndsARecordingWithTheViewfinderClosed) {
  ASSERT_EQ(m_camera->init(), CAM_OK);
  CameraDaxTestPeer::startRecording(*m_camera);
  EXPECT_EQ(m_camera->SuspendDriver(), CAM_OK);
  EXPECT_TRUE(eventually([&] { return !m_camera->isBusy(); }));
}

// The failed event is checked without waiting: a caller waiting on its focus events must have been
// released by the time SuspendDriver() returns.
TEST_F(CameraDaxTest, SuspendFailsAFocusInProgress) {
  openViewfinder();
  HANDLE ok = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE failed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(m_camera->startFocus(1, 0, ok, failed), CAM_OK);
  EXPECT_EQ(m_camera->SuspendDriver(), CAM_OK);
  EXPECT_TRUE(isSet(failed));
  EXPECT_EQ(m_camera->getFocusState(), FOCUS_FAILED);
  CloseHandle(ok);
  CloseHandle(failed);
}

// Covers both directions of the policy watch. A change to 1 sets the event and blocks opening with
// CAM_DISABLED; a change back to 0 allows opening again without a new init().
TEST_F(CameraDaxTest, PolicyChangeNotifiesAndDisablesTheNextOpen) {
  openViewfinder();
  HANDLE notify = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_camera->setDisableNotifyEvent(notify);
  writePolicy(1);
  EXPECT_TRUE(eventually([&] { return isSet(notify); }));
  EXPECT_TRUE(m_camera->isDisabledByPolicy());
  m_camera->CloseOverlayVF();
  EXPECT_EQ(m_camera->OpenOverlayVF(kKey, 80, 0, 640, 480), CAM_DISABLED);
  writePolicy(0);
  EXPECT_TRUE(eventually([&] { return !m_camera->isDisabledByPolicy(); }));
  EXPECT_EQ(m_camera->OpenOverlayVF(kKey, 80, 0, 640, 480), CAM_OK);
  // The camera is told to forget the event before the handle is closed, so a later policy change
  // cannot signal a closed handle.
  m_camera->setDisableNotifyEvent(nullptr);
  CloseHandle(notify);
}

// For a limit of 10 seconds the stop is due at 10 * 1000 + 800 = 10800 ms: still busy at 10799,
// ended by the next millisecond.
TEST_F(CameraDaxTest, RecordingWithATimeLimitStopsEightHundredMillisecondsAfterIt) {
  ASSERT_EQ(m_camera->init(), CAM_OK);
  CameraDaxTestPeer::startRecording(*m_camera);
  m_camera->armRecordingTimeLimit(10);
  settle();
  m_clock.advance(10 * 1000 + CameraDax::kRecordingLimitSlackMs - 1);
  settle();
  EXPECT_TRUE(m_camera->isBusy());
  m_clock.advance(1);
  EXPECT_TRUE(eventually([&] { return !m_camera->isBusy(); }));
}

// The state and the busy mark are both set by hand, so nothing will ever complete this picture.
// Deinit() blocks until the limit, so it runs on its own thread while the test thread moves the
// clock.
TEST_F(CameraDaxTest, ShutdownGivesUpOnAStillThatNeverArrivesAfterFifteenSeconds) {
  ASSERT_EQ(m_camera->init(), CAM_OK);
  m_camera->setCaptureState(CameraDax::CAPTURE_STILL_REQUESTED);
  m_camera->setIdle(false);
  std::atomic<bool> finished{false};
  std::thread shutdown([&] {
    m_camera->Deinit();
    finished = true;
  });
  // Moves the clock in polling steps up to one step short of the limit. Each settle() lets the
  // shutdown thread get back to its wait before the time moves again; one big jump would not
  // exercise the polling.
  for (DWORD waited = 0; waited < CameraDax::kIdleWaitLimitMs - CameraDax::kIdlePollMs; waited += CameraDax::kIdlePollMs) {
    settle();
    m_clock.advance(CameraDax::kIdlePollMs);
  }
  settle();
  EXPECT_FALSE(finished);
  m_clock.advance(CameraDax::kIdlePollMs);
  EXPECT_TRUE(eventually([&] { return finished.load(); }));
  shutdown.join();
  EXPECT_FALSE(m_camera->isBusy());
  EXPECT_EQ(CameraDax::activeInstance(), nullptr);
}

// The stand-in driver never delivers a frame: the shot ends as failed ten seconds after it was started, with the
// driver stopped, the camera idle and the caller's done event set. A picture that ended meanwhile is left alone.
TEST_F(CameraDaxTest, StillWhoseFramesNeverComeFailsAfterTenSeconds) {
  // The request reads kStillSaved as soon as the shot has been started, so its result means
  // something only once the done event is set. The timeout then turns it into kStillFailed.
  ASSERT_EQ(m_camera->init(), CAM_OK);
  m_camera->setStillCapturePath(new StillCapture);
  HANDLE preview = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<BYTE> buffer(640 * 1440);
  const WCHAR name[] = u"\\My Documents\\DSC_0001.jpg";
  StillRequest request{};
  request.fileName = name;
  request.kind = cameradriver::kStillKindRaw;
  request.previewBuffer = buffer.data();
  request.previewBufferSize = static_cast<DWORD>(buffer.size());
  ASSERT_EQ(m_camera->capturePhoto(&request, nullptr, preview, done), CAM_OK);
  EXPECT_EQ(request.result, cameradriver::kStillSaved);
  const int endsBefore = m_driver->endCalls;
  settle();
  m_clock.advance(CameraDax::kStillTimeoutMs - 1);
  settle();
  EXPECT_FALSE(isSet(done));
  EXPECT_TRUE(m_camera->isBusy());
  m_clock.advance(1);
  ASSERT_TRUE(eventually([&] { return isSet(done); }));
  EXPECT_EQ(request.result, cameradriver::kStillFailed);
  EXPECT_FALSE(m_camera->isBusy());
  EXPECT_EQ(m_driver->endCalls, endsBefore + 1);

  // The next picture has its own ten seconds; ending it by hand disarms the timer.
  ResetEvent(done);
  // The first shot ended at 10 seconds, so the second starts at 15. Just before its own limit it
  // must still be waiting, which a timer left over from the first shot would break.
  m_clock.advance(5000);
  StillRequest second = request;
  // A value that is no real outcome: finding kStillSaved at the end proves that capturePhoto() set
  // the result itself.
  second.result = 99;
  ASSERT_EQ(m_camera->capturePhoto(&second, nullptr, preview, done), CAM_OK);
  settle();
  m_clock.advance(CameraDax::kStillTimeoutMs - 1);
  settle();
  EXPECT_FALSE(isSet(done));
  // Ends the shot as a finished picture would. The clock then passes the old deadline by 9 ms, and
  // neither the event nor the result may change.
  m_camera->setCaptureState(CameraDax::CAPTURE_IDLE);
  m_camera->setIdle(true);
  m_clock.advance(10);
  settle();
  EXPECT_FALSE(isSet(done));
  EXPECT_EQ(second.result, cameradriver::kStillSaved);
  CloseHandle(preview);
  CloseHandle(done);
}

// A widescreen viewfinder is 800 wide: the still taken after it closes keeps its size for the screen rectangle
// and for the frozen picture (640 x 400, not a 4:3 picture stretched over the screen).
TEST_F(CameraDaxTest, StillAfterAWideViewfinderKeepsTheViewfinderSize) {
  // The viewfinder is closed before the shot, so its 800 x 480 has to be remembered: the still's
  // screen rectangle ends at 799 and 479. The preview frame is 800 * 480 * 3 / 2 = 576000 bytes,
  // while the picture handed to the caller is 640 x 400.
  ASSERT_EQ(m_camera->init(), CAM_OK);
  m_camera->setWidescreen(1);
  ASSERT_EQ(m_camera->OpenOverlayVF(kKey, 0, 0, 800, 480), CAM_OK);
  m_camera->CloseOverlayVF();
  m_camera->setStillCapturePath(new StillCapture);
  HANDLE preview = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<BYTE> buffer(800 * 480 * 3 / 2);
  const WCHAR name[] = u"\\My Documents\\DSC_0001.jpg";
  StillRequest request{};
  request.fileName = name;
  request.kind = cameradriver::kStillKindRaw;
  request.previewBuffer = buffer.data();
  request.previewBufferSize = static_cast<DWORD>(buffer.size());
  ASSERT_EQ(m_camera->capturePhoto(&request, nullptr, preview, done), CAM_OK);
  BeginParams begin;
  {
    std::lock_guard guard(m_driver->mutex);
    begin = m_driver->lastBegin;
  }
  EXPECT_EQ(begin.screenRight, 799);
  EXPECT_EQ(begin.screenBottom, 479);
  // The driver's preview frame: the screen rectangle's size.
  std::vector<BYTE> frame(800 * 480 * 3 / 2, 0x80);
  CameraDaxTestPeer::deliverFrame(*m_camera, frame.data(), static_cast<DWORD>(frame.size()));
  EXPECT_EQ(request.previewWidth, 640u);
  EXPECT_EQ(request.previewHeight, 400u);
  m_camera->setCaptureState(CameraDax::CAPTURE_IDLE);
  m_camera->setIdle(true);
  CloseHandle(preview);
  CloseHandle(done);
}

// A still path whose save never runs: the full frame arrived but the picture is never written.
class SaveNeverRuns : public StillCapture {
 public:
  // Without a save the capture stays in CAPTURE_STILL_SAVING, so just the shutdown's time limit
  // can end it.
  void SaveCaptureData(CameraDax&) override {}
};

// The shutdown's forced idle after fifteen seconds also ends the shot in flight: its request is marked failed and
// its done event is set, so the photo screen does not wait for it for ever.
TEST_F(CameraDaxTest, ShutdownThatGivesUpOnAStillFailsItsRequestAndSetsItsDoneEvent) {
  // Two frames bring the shot to its saving state: first the 640 x 480 preview, then the full 2048
  // x 1536 picture of 2048 * 1536 * 3 / 2 = 4718592 bytes. The order matters, since the camera
  // takes a frame according to the state it is in.
  ASSERT_EQ(m_camera->init(), CAM_OK);
  m_camera->setStillCapturePath(new SaveNeverRuns);
  HANDLE preview = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<BYTE> buffer(640 * 1440);
  const WCHAR name[] = u"\\My Documents\\DSC_0001.jpg";
  StillRequest request{};
  request.fileName = name;
  request.kind = cameradriver::kStillKindRaw;
  request.previewBuffer = buffer.data();
  request.previewBufferSize = static_cast<DWORD>(buffer.size());
  ASSERT_EQ(m_camera->capturePhoto(&request, nullptr, preview, done), CAM_OK);
  std::vector<BYTE> previewFrame(640 * 480 * 3 / 2, 0x80);
  CameraDaxTestPeer::deliverFrame(*m_camera, previewFrame.data(), static_cast<DWORD>(previewFrame.size()));
  std::vector<BYTE> raw(2048 * 1536 * 3 / 2, 0x80);
  CameraDaxTestPeer::deliverFrame(*m_camera, raw.data(), static_cast<DWORD>(raw.size()));
  ASSERT_EQ(m_camera->captureState(), static_cast<uint32_t>(CameraDax::CAPTURE_STILL_SAVING));
  std::atomic<bool> finished{false};
  std::thread shutdown([&] {
    m_camera->Deinit();
    finished = true;
  });
  // Here the steps add up to the full limit, so the shutdown must give up by the end of the loop,
  // mark the request failed and set its event.
  for (DWORD waited = 0; waited < CameraDax::kIdleWaitLimitMs; waited += CameraDax::kIdlePollMs) {
    settle();
    m_clock.advance(CameraDax::kIdlePollMs);
  }
  EXPECT_TRUE(eventually([&] { return finished.load(); }));
  shutdown.join();
  EXPECT_EQ(request.result, cameradriver::kStillFailed);
  EXPECT_TRUE(isSet(done));
  CloseHandle(preview);
  CloseHandle(done);
}

// Runs the shutdown on a thread of its own and moves the manual clock on in steps until it has finished:
// answers the time moved on by then, or 0 when it had not finished after `maxMs`.
uint64_t shutdownTime(CameraDax& camera, platform::ManualClock& clock, uint64_t stepMs, uint64_t maxMs) {
  std::atomic<bool> finished{false};
  std::thread shutdown([&] {
    camera.Deinit();
    finished = true;
  });
  // Lets the new thread reach its first timed wait; time moved on before that would not count
  // towards the shutdown's limits, although it would be added to the result.
  settle();
  uint64_t moved = 0;
  // The flag is looked at once per step, after settle(), so the answer can lie a step or so beyond
  // the real end. Callers allow two steps for this.
  while (!finished && moved < maxMs) {
    clock.advance(stepMs);
    moved += stepMs;
    settle();
  }
  const bool done = eventually([&] { return finished.load(); }, 1000);
  if (done) shutdown.join();
  else shutdown.detach();
  return done ? moved : 0;
}

// A driver whose end call never returns holds the thread that made the call, not the shutdown: after the limit
// the shutdown goes on, keeps the driver library loaded and the wrapper allocated while that thread is held, and
// the thread finishes the remaining driver calls once the driver comes back.
TEST_F(CameraDaxTest, ShutdownGoesOnWhenTheDriversEndCallNeverReturns) {
  // An open viewfinder makes the shutdown call the driver's end function, which is held. One call
  // more than returns shows a thread still inside it, and the zero deinit count shows that the
  // driver is not deinitialised under that thread.
  openViewfinder();
  m_driver->holdEnd(true);
  const uint64_t moved = shutdownTime(*m_camera, m_clock, 100, 3 * CameraDax::kDriverShutdownLimitMs);
  EXPECT_GE(moved, CameraDax::kDriverShutdownLimitMs);
  EXPECT_LE(moved, CameraDax::kDriverShutdownLimitMs + 200);
  EXPECT_EQ(CameraDax::activeInstance(), nullptr);
  EXPECT_TRUE(m_camera->heldByDriver());
  {
    std::lock_guard guard(m_driver->mutex);
    EXPECT_EQ(m_driver->endCalls, m_driver->endReturns + 1);
    EXPECT_EQ(m_driver->deinitCalls, 0);
  }
  // Once released, the held thread carries on and makes the one deinit call. The wrapper is
  // destroyed only after heldByDriver() turns false, because until then that thread still uses it.
  m_driver->holdEnd(false);
  ASSERT_TRUE(eventually([&] { return !m_camera->heldByDriver(); }));
  {
    std::lock_guard guard(m_driver->mutex);
    EXPECT_EQ(m_driver->deinitCalls, 1);
  }
  m_camera.reset();
}

// The camera thread stuck in the end call of a recording's stop holds the driver's end lock as well: the shutdown
// gives up on the recording after fifteen seconds, on its own driver calls (waiting for that lock) five seconds
// later and on the camera thread five seconds after that.
TEST_F(CameraDaxTest, ShutdownGoesOnWhenTheCameraThreadIsHeldInTheDriver) {
  // The waits follow one another: 15000 ms for the recording, then 5000 ms for the driver calls
  // and 5000 ms for the camera thread, 25000 ms in all.
  openViewfinder();
  m_driver->holdEnd(true);
  const int endsBefore = m_driver->endCalls;
  CameraDaxTestPeer::startRecording(*m_camera);
  const uint64_t expected = CameraDax::kIdleWaitLimitMs + 2 * CameraDax::kDriverShutdownLimitMs;
  const uint64_t moved = shutdownTime(*m_camera, m_clock, CameraDax::kIdlePollMs, 2 * expected);
  EXPECT_GE(moved, expected);
  EXPECT_LE(moved, expected + 2 * CameraDax::kIdlePollMs);
  EXPECT_TRUE(m_camera->heldByDriver());
  {
    std::lock_guard guard(m_driver->mutex);
    // Only the camera thread got into the driver's end function. The shutdown's own attempt was
    // stopped at the lock, so it adds no second call.
    EXPECT_EQ(m_driver->endCalls, endsBefore + 1);
    EXPECT_EQ(m_driver->deinitCalls, 0);
  }
  m_driver->holdEnd(false);
  ASSERT_TRUE(eventually([&] { return !m_camera->heldByDriver(); }));
  m_camera.reset();
}

// DisableCamera() closes the viewfinder and deinitialises the driver, but the wrapper stays
// usable: OpenOverlayVF() initialises the driver by itself, without a call to init(), which makes
// the second init count.
TEST_F(CameraDaxTest, DisableCameraKeepsTheLibraryAndTheNextOpenInitialisesAgain) {
  openViewfinder();
  m_camera->DisableCamera();
  EXPECT_FALSE(m_camera->isViewfinderOpen());
  EXPECT_EQ(m_driver->deinitCalls, 1);
  EXPECT_EQ(m_camera->OpenOverlayVF(kKey, 80, 0, 640, 480), CAM_OK);
  EXPECT_EQ(m_driver->initCalls, 2);
}

// The open state may only be taken on after the driver has accepted the begin call; a refusal is
// passed on as CAM_FAILED.
TEST_F(CameraDaxTest, FailedBeginLeavesTheViewfinderClosed) {
  ASSERT_EQ(m_camera->init(), CAM_OK);
  m_driver->beginResult = FALSE;
  EXPECT_EQ(m_camera->OpenOverlayVF(kKey, 80, 0, 640, 480), CAM_FAILED);
  EXPECT_FALSE(m_camera->isViewfinderOpen());
}

// Notes the size of each frame the camera passes on and does nothing else. The list belongs to the
// test and must outlive the path.
class CountingStillPath : public StillCapturePath {
 public:
  explicit CountingStillPath(std::vector<DWORD>* sizes) : m_sizes(sizes) {}
  uint32_t capturePhoto(CameraDax&, StillRequest*, HANDLE, HANDLE, HANDLE) override { return CAM_OK; }
  void HandleImageData(CameraDax&, BYTE*, DWORD size) override { m_sizes->push_back(size); }
  void SaveCaptureData(CameraDax&) override {}
  void captureTimedOut(CameraDax&) override {}
  void abandonShot(CameraDax&) override {}

 private:
  std::vector<DWORD>* m_sizes;
};

// The geometry set here expects 2048 * 1536 * 3 / 2 = 4718592 bytes. A frame 16 bytes short and
// one with a null pointer both reach the path with size 0; only the exact size is passed through.
TEST_F(CameraDaxTest, FullFrameOfTheWrongSizeIsNotUsed) {
  ASSERT_EQ(m_camera->init(), CAM_OK);
  std::vector<DWORD> handed;
  m_camera->setStillCapturePath(new CountingStillPath(&handed));
  ASSERT_EQ(m_camera->prepareCamera(0, 0), CAM_OK);
  ASSERT_EQ(m_camera->setCaptureGeometry(0, false), CAM_OK);
  const DWORD expected = 2048 * 1536 * 3 / 2;
  std::vector<BYTE> frame(expected);
  m_camera->setCaptureState(CameraDax::CAPTURE_STILL_SAVING);
  CameraDaxTestPeer::deliverFrame(*m_camera, frame.data(), expected - 16);
  CameraDaxTestPeer::deliverFrame(*m_camera, nullptr, expected);
  CameraDaxTestPeer::deliverFrame(*m_camera, frame.data(), expected);
  m_camera->setCaptureState(CameraDax::CAPTURE_IDLE);
  // The path hears of the bad frames without their bytes, so it can end the shot.
  EXPECT_EQ(handed, (std::vector<DWORD>{0, 0, expected}));
}

// Stands in for the backlight device and keeps each accepted request as a pair of control code and
// level, in order of arrival.
class RecordingBacklight : public platform::StreamDevice {
 public:
  BOOL ioControl(DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD* returned) override {
    // Only requests carrying exactly one 4-byte level are accepted. Anything else fails and is not
    // recorded, so a malformed call shows up as a missing pair.
    if (!in || inSize != 4) return FALSE;
    DWORD level = 0;
    memcpy(&level, in, 4);
    std::lock_guard guard(m_mutex);
    m_calls.emplace_back(code, level);
    if (returned) *returned = 0;
    return TRUE;
  }
  std::vector<std::pair<DWORD, DWORD>> calls() {
    std::lock_guard guard(m_mutex);
    return m_calls;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::pair<DWORD, DWORD>> m_calls;
};

// Answers 99 when the key cannot be opened or the value is missing, which the test can tell from
// the 0 and 1 it looks for.
DWORD readLightDetect() {
  HKEY key = nullptr;
  DWORD value = 99, size = sizeof value, type = 0;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\BackLight", 0, 0, &key) != ERROR_SUCCESS) return 99;
  RegQueryValueExW(key, u"LightDetectOn", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return value;
}

// The constructor switches light detection off and sends level 10 with codes 8 and 7; the
// destructor puts back what the registry held. Code 8 gets ACBrightness 6 and code 7 gets
// Brightness 4; the differing values would reveal a mix-up of the two.
TEST(CameraDaxBacklight, IsTakenOverWhileTheWrapperLivesAndRestoredAfter) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\BackLight", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD values[3] = {1, 6, 4};
  RegSetValueExW(key, u"LightDetectOn", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[0]), 4);
  RegSetValueExW(key, u"ACBrightness", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[1]), 4);
  RegSetValueExW(key, u"Brightness", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[2]), 4);
  RegCloseKey(key);
  auto backlight = std::make_shared<RecordingBacklight>();
  // The device must be registered before the camera is constructed, as the takeover already
  // happens in the constructor. The inner scope then ends the camera's life before the restored
  // values are checked.
  platform::registerStreamDevice(u"BKL1:", backlight);
  {
    CameraDax camera;
    EXPECT_EQ(readLightDetect(), 0u);
    EXPECT_EQ(backlight->calls(), (std::vector<std::pair<DWORD, DWORD>>{{8, 10}, {7, 10}}));
  }
  EXPECT_EQ(readLightDetect(), 1u);
  EXPECT_EQ(backlight->calls(), (std::vector<std::pair<DWORD, DWORD>>{{8, 10}, {7, 10}, {8, 6}, {7, 4}}));
  platform::unregisterStreamDevice(u"BKL1:");
}

}  // namespace
