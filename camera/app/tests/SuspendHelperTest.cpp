// The suspend helper: its state table, the walk over the windows above the camera window, and the check that
// runs once a second only while the driver is suspended, on the manual clock.
#include "app/SuspendHelper.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/SoundMuter.h"
#include "platform/sound.h"
#include "runtime/KeyManager.h"
#include "states/StateManager.h"
#include "testsupport/EventThreadFixture.h"
#include "testsupport/TestDevice.h"
#include "testsupport/TimersTakenIn.h"

namespace {

// Registered during static initialisation, so it is in place before the first test runs;
// googletest owns the object and deletes it.
const auto* const s_device = ::testing::AddGlobalTestEnvironment(new testsupport::DeviceFolder("suspend"));

// Stands in for the camera driver: answers are set by the test and calls are counted. A result of
// 0 is success. The counters are atomic because one test suspends from a second thread while the
// test thread reads them.
class FakeDriver : public SuspendHelper::Driver {
 public:
  bool present() override { return hasCamera; }
  uint32_t suspend() override {
    // The volume is read at the moment of the suspend, so a test can tell whether it was restored
    // before this call or only later.
    waveOutGetVolume(nullptr, &volumeAtSuspend);
    ++suspends;
    return suspendResult;
  }
  uint32_t resume() override {
    ++resumes;
    return resumeResult;
  }
  bool hasCamera = true;
  uint32_t suspendResult = 0;
  uint32_t resumeResult = 0;
  std::atomic<int> suspends{0};
  std::atomic<int> resumes{0};
  DWORD volumeAtSuspend = 0;
};

class ShutdownCounter : public ShutdownListener {
 public:
  void onAllStatesRemoved() override { calls.fetch_add(1); }
  std::atomic<int> calls{0};
};

// Global because the window procedure cannot reach the fixture. It is not reset between tests, so
// a test compares it with a value read beforehand.
std::atomic<int> s_activations{0};

LRESULT CALLBACK plainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// The camera window counts the activations it is asked for.
LRESULT CALLBACK cameraWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The low word of wParam says how the window's activation changes; WA_INACTIVE means it is
  // losing it, which must not count.
  if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) s_activations.fetch_add(1);
  return DefWindowProcW(window, message, wParam, lParam);
}

// Window classes last for the whole process and registering a name twice fails, so the work is
// done only for the first test. The display variable is set here, before the fixture creates a
// window.
void registerClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("DEVICE_DISPLAY", "none", 1);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = plainWindowProc;
  for (const char16_t* name : {u"Other", u"Tray"}) {
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass);
  }
  windowClass.lpfnWndProc = cameraWindowProc;
  windowClass.lpszClassName = u"TaveloCamera";
  RegisterClassW(&windowClass);
}

// Changes only the orientation, since dmFields names no other member as valid. A failed ASSERT_EQ
// leaves just this helper: the caller goes on, though the test is marked as failed.
void setOrientation(DWORD orientation) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = orientation;
  ASSERT_EQ(ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
}

// Windows over the camera window for one case.
struct Cover {
  RECT rect;
  DWORD exStyle = 0;
  bool visible = true;
  bool enabled = true;
};

// Gives each test a camera window, a helper on the fake driver and a state manager that reports to
// the shutdown counter. The camera window is made first, so windows that cover creates later lie
// above it. At 800 by 800 it spans the screen in both orientations.
class SuspendHelperTest : public EventThreadFixture {
 protected:
  void SetUp() override {
    registerClasses();
    EventThreadFixture::SetUp();
    setOrientation(DMDO_270);
    m_camera = CreateWindowExW(0, u"TaveloCamera", u"Camera", WS_VISIBLE, 0, 0, 800, 800, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(m_camera, nullptr);
    m_helper = new SuspendHelper(&m_driver);
    m_helper->setWindow(m_camera);
    StateManager::CreateInstance();
    StateManager::GetInstance()->setShutdownListener(&m_shutdown);
  }
  void TearDown() override {
    // The helper goes first, while the state manager, the camera window and the driver it was
    // given still exist.
    delete m_helper;
    StateManager::DestroyInstance();
    for (HWND window : m_above) DestroyWindow(window);
    DestroyWindow(m_camera);
    // The orientation belongs to the display, not to the test, so it is put back for whatever runs
    // next.
    setOrientation(DMDO_270);
    EventThreadFixture::TearDown();
  }
  // Creates one window over the camera from its edges: {280, 80, 520, 400} becomes 240 wide and
  // 320 high at (280, 80). The handle is kept in creation order, for TearDown to destroy and for
  // tests that pick a window by index.
  HWND cover(const Cover& c) {
    DWORD style = (c.visible ? WS_VISIBLE : 0) | (c.enabled ? 0 : WS_DISABLED);
    HWND window = CreateWindowExW(c.exStyle, (c.exStyle & WS_EX_NOACTIVATE) ? u"Tray" : u"Other", u"", style,
                                  c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top,
                                  nullptr, nullptr, nullptr, nullptr);
    m_above.push_back(window);
    return window;
  }
  // Another program takes the foreground, as when its window opens.
  void otherInFront() {
    // At 10 by 10 it hides next to nothing, so it takes the foreground without itself counting as
    // a cover. When called first it is entry 0 of m_above, the window nearest the camera.
    HWND front = cover(Cover{RECT{0, 0, 10, 10}});
    SetForegroundWindow(front);
    ASSERT_NE(GetForegroundWindow(), m_camera);
  }
  // Lets the event thread take in the helper's timer before the clock moves.
  void timersTakenIn() { ASSERT_TRUE(testsupport::waitForTimersTakenIn()); }

  FakeDriver m_driver;
  ShutdownCounter m_shutdown;
  SuspendHelper* m_helper = nullptr;
  HWND m_camera = nullptr;
  std::vector<HWND> m_above;
};

// ---- State table ----

struct StateCase {
  const char* name;
  std::vector<DWORD> calls;
  bool hasCamera;
  uint32_t suspendResult;
  // The answer of the last call only; earlier answers show just through the state and the driver
  // counts.
  bool lastResult;
  DWORD state;
  // Whether the once-a-second check should be running after the last call.
  bool timer;
  int suspends;
  int resumes;
};

class SuspendStateTest : public SuspendHelperTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(SuspendStateTest, Transitions) {
  const StateCase& c = GetParam();
  m_driver.hasCamera = c.hasCamera;
  m_driver.suspendResult = c.suspendResult;
  EXPECT_EQ(m_helper->state(), static_cast<DWORD>(SuspendHelper::STATE_INITIAL));
  bool result = false;
  for (DWORD call : c.calls) result = m_helper->setState(call);
  EXPECT_EQ(result, c.lastResult);
  EXPECT_EQ(m_helper->state(), c.state);
  EXPECT_EQ(m_helper->isSuspended(), c.state == SuspendHelper::STATE_SUSPENDED);
  EXPECT_EQ(m_helper->timerRunning(), c.timer);
  EXPECT_EQ(m_driver.suspends.load(), c.suspends);
  EXPECT_EQ(m_driver.resumes.load(), c.resumes);
}

// Value 0 suspends and 1 resumes; 2 and 7 are refused and leave the state alone. The state follows
// the request, not the driver: with result 3 setState answers false, yet the state is 0 and the
// timer runs. Without a camera the driver is called neither to suspend nor to resume, but state
// and timer still change.
INSTANTIATE_TEST_SUITE_P(
    Table, SuspendStateTest,
    ::testing::Values(StateCase{"SuspendFromInitial", {0}, true, 0, true, 0, true, 1, 0},
                      StateCase{"ResumeAfterSuspend", {0, 1}, true, 0, true, 1, false, 1, 1},
                      StateCase{"SuspendAgainAfterResume", {0, 1, 0}, true, 0, true, 0, true, 2, 1},
                      StateCase{"TwoIsRefusedAndChangesNothing", {2}, true, 0, false, 2, false, 0, 0},
                      StateCase{"OtherValueWhileSuspended", {0, 7}, true, 0, false, 0, true, 1, 0},
                      StateCase{"DriverRefusesTheSuspend", {0}, true, 3, false, 0, true, 1, 0},
                      StateCase{"NoCameraManager", {0}, false, 0, false, 0, true, 0, 0},
                      StateCase{"NoCameraManagerOnResume", {0, 1}, false, 0, false, 1, false, 0, 0}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

// ---- The walk over the windows above ----

struct WalkCase {
  const char* name;
  std::vector<Cover> above;
  DWORD orientation;
  bool visible;
};

class SuspendWalkTest : public SuspendHelperTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(SuspendWalkTest, CameraWindowVisible) {
  const WalkCase& c = GetParam();
  // With the camera in front the answer is visible whatever lies above, so another window must
  // take the foreground before the walk can decide anything. NothingAbove therefore still has this
  // one small window over the camera.
  otherInFront();
  for (const Cover& window : c.above) cover(window);
  setOrientation(c.orientation);
  EXPECT_EQ(m_helper->isCamWinVisible(), c.visible);
}

// The whole screen in landscape, 800 by 480.
const RECT kFull{0, 0, 800, 480};

// Covers count together: two halves 400 wide hide the camera though neither does alone. A few
// pixels may be missing: 790 by 470 still hides it, while 780 by 480 and 800 by 460 do not. In
// DMDO_0 the needed size is swapped, so 480 by 800 hides it and 800 by 480 leaves it visible.
INSTANTIATE_TEST_SUITE_P(
    Windows, SuspendWalkTest,
    ::testing::Values(
        WalkCase{"NothingAbove", {}, DMDO_270, true},
        WalkCase{"FullScreenWindow", {Cover{kFull}}, DMDO_270, false},
        WalkCase{"MessageBox240x320", {Cover{RECT{280, 80, 520, 400}}}, DMDO_270, true},
        WalkCase{"TwoHalvesTogether", {Cover{RECT{0, 0, 400, 480}}, Cover{RECT{400, 0, 800, 480}}}, DMDO_270, false},
        WalkCase{"NoActivateOverlayOfTheScreenSizeIsSkipped", {Cover{kFull, WS_EX_NOACTIVATE}}, DMDO_270, true},
        WalkCase{"NoActivateWindowOfAnotherSizeCounts", {Cover{RECT{0, 0, 790, 470}, WS_EX_NOACTIVATE}}, DMDO_270,
                 false},
        WalkCase{"HiddenWindow", {Cover{kFull, 0, false}}, DMDO_270, true},
        WalkCase{"DisabledWindow", {Cover{kFull, 0, true, false}}, DMDO_270, true},
        WalkCase{"JustNotWideEnough", {Cover{RECT{0, 0, 780, 480}}}, DMDO_270, true},
        WalkCase{"JustNotTallEnough", {Cover{RECT{0, 0, 800, 460}}}, DMDO_270, true},
        WalkCase{"PortraitCoverIsSwapped", {Cover{RECT{0, 0, 480, 800}}}, DMDO_0, false},
        WalkCase{"LandscapeCoverInPortrait", {Cover{kFull}}, DMDO_0, true}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

TEST_F(SuspendHelperTest, CameraWindowInFrontIsVisibleWhateverIsAbove) {
  cover(Cover{kFull});
  SetForegroundWindow(m_camera);
  EXPECT_TRUE(m_helper->isCamWinVisible());
}

TEST_F(SuspendHelperTest, NoWindowSetIsNotVisible) {
  // A second helper that is never given a window; the fixture's own already has one.
  SuspendHelper helper(&m_driver);
  EXPECT_FALSE(helper.isCamWinVisible());
}

TEST_F(SuspendHelperTest, AtMostAHundredWindowsAreWalked) {
  otherInFront();
  // The cover is the 101st window above the camera (the one in front, 99 small ones, then it): not reached.
  for (int i = 0; i < 99; ++i) cover(Cover{RECT{0, 0, 20, 20}});
  cover(Cover{kFull});
  EXPECT_TRUE(m_helper->isCamWinVisible());
  // One small window fewer and the cover is the 100th: it counts.
  DestroyWindow(m_above[1]);
  // Taken out of the list as well, because TearDown destroys every handle still in it.
  m_above.erase(m_above.begin() + 1);
  EXPECT_FALSE(m_helper->isCamWinVisible());
}

// ---- The check once a second ----

TEST_F(SuspendHelperTest, CoveredWhileSuspendedClosesWithinASecond) {
  otherInFront();
  cover(Cover{kFull});
  ASSERT_TRUE(m_helper->setState(SuspendHelper::STATE_SUSPENDED));
  // The timer must be counted from the present clock value; if the clock moved first, the check
  // would fall due later than the 1000 ms tested below.
  timersTakenIn();
  // 999 ms is one short of the period, so nothing may have happened; the next millisecond
  // completes it.
  advance(999);
  EXPECT_EQ(m_shutdown.calls.load(), 0);
  advance(1);
  EXPECT_TRUE(eventually([&] { return m_shutdown.calls.load() == 1; }));
  EXPECT_FALSE(m_helper->timerRunning());
  // Five more periods pass, to show that the stopped timer brings no second close.
  advance(5000);
  EXPECT_EQ(m_shutdown.calls.load(), 1);
}

TEST_F(SuspendHelperTest, PartlyCoveredStaysSuspended) {
  otherInFront();
  cover(Cover{RECT{280, 80, 520, 400}});
  m_helper->setState(SuspendHelper::STATE_SUSPENDED);
  timersTakenIn();
  // Long enough for five checks, each of which must find the camera still visible and leave the
  // timer running.
  advance(5000);
  EXPECT_EQ(m_shutdown.calls.load(), 0);
  EXPECT_TRUE(m_helper->timerRunning());
  EXPECT_TRUE(m_helper->isSuspended());
  // A full cover that comes later is noticed at the next check.
  cover(Cover{kFull});
  advance(1000);
  EXPECT_TRUE(eventually([&] { return m_shutdown.calls.load() == 1; }));
}

TEST_F(SuspendHelperTest, SuspendedInFrontAsksForTheActivationAgain) {
  // The camera is in front, yet suspended: the activation that should have resumed it never came.
  SetForegroundWindow(m_camera);
  m_helper->setState(SuspendHelper::STATE_SUSPENDED);
  timersTakenIn();
  // The queue is emptied before the count is read, so that activations caused by
  // SetForegroundWindow are not taken for the one the check asks for.
  MSG message;
  while (PeekMessageW(&message, m_camera, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  const int before = s_activations.load();
  advance(1000);
  // The test thread created the camera window, so a message posted to it is handled only when this
  // thread dispatches it; the wait has to pump the queue itself.
  ASSERT_TRUE(eventually([&] {
    while (PeekMessageW(&message, m_camera, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    return s_activations.load() == before + 1;
  }));
  // It does not close the camera meanwhile.
  EXPECT_EQ(m_shutdown.calls.load(), 0);
  EXPECT_TRUE(m_helper->timerRunning());
}

TEST_F(SuspendHelperTest, NoCheckWhileRunning) {
  otherInFront();
  cover(Cover{kFull});
  m_helper->setState(SuspendHelper::STATE_SUSPENDED);
  m_helper->setState(SuspendHelper::STATE_RUNNING);
  EXPECT_FALSE(m_helper->timerRunning());
  // The full cover would close the camera at the first check, so three silent seconds show that
  // resuming ended the checks.
  advance(3000);
  EXPECT_EQ(m_shutdown.calls.load(), 0);
}

TEST_F(SuspendHelperTest, NoCheckBeforeTheFirstSuspend) {
  otherInFront();
  cover(Cover{kFull});
  // The camera is fully covered, but no setState call has started the timer, so time alone must
  // not close it.
  advance(3000);
  EXPECT_EQ(m_shutdown.calls.load(), 0);
  EXPECT_FALSE(m_helper->timerRunning());
}

// Counts presses and releases of key 0xC1 alone; other keys, such as 0xC5, are answered the same
// way but not counted.
class KeyDowns : public InputListener {
 public:
  UINT onKeyDown(UINT key) override {
    if (key == 0xC1) fullPresses.fetch_add(1);
    return 1;
  }
  UINT onKeyUp(UINT key) override {
    if (key == 0xC1) fullReleases.fetch_add(1);
    return 1;
  }
  std::atomic<int> fullPresses{0};
  std::atomic<int> fullReleases{0};
};

TEST_F(SuspendHelperTest, EveryHeldKeyIsLetGoWhenAnotherWindowTakesTheKeys) {
  KeyManager::create();
  KeyManager* keys = KeyManager::instance();
  ASSERT_NE(keys, nullptr);
  KeyDowns listener;
  keys->addInputListenerNow(&listener);
  keys->setInputEnabled(TRUE);
  // Half and full press held when the window in front changes: their key-ups go to the other window.
  keys->postKeyDown(0xC5);
  keys->postKeyDown(0xC1);
  ASSERT_TRUE(eventually([&] { return listener.fullPresses.load() == 1; }));
  // No key-up is posted anywhere in this test, so the release counted next can come only from the
  // suspend.
  m_helper->setState(SuspendHelper::STATE_SUSPENDED);
  EXPECT_TRUE(eventually([&] { return listener.fullReleases.load() == 1; }));
  m_helper->setState(SuspendHelper::STATE_RUNNING);
  // The next press of the camera key is a press again, not a repeat of one still held.
  keys->postKeyDown(0xC1);
  EXPECT_TRUE(eventually([&] { return listener.fullPresses.load() == 2; }));
  // The listener lives on this stack frame, so it has to be unregistered before the test returns.
  keys->removeInputListener(&listener);
  KeyManager::destroy();
}

// ---- Sound muter ----

TEST_F(SuspendHelperTest, SuspendingDuringARecordingGivesTheVolumeBackBeforeTheDriverIsSuspended) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The low word is the left channel and the high word the right, both at 0x7000. This is the
  // volume the muter has to give back.
  const DWORD user = 0x70007000;
  RegSetValueExW(key, u"Volume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&user), sizeof user);
  RegCloseKey(key);
  SoundMuter::create();
  ASSERT_EQ(SoundMuter::instance()->setMuted(TRUE), S_OK);
  std::atomic<bool> done{false};
  // setState blocks until the device clock moves, and this thread is the one that moves it, so the
  // call needs a thread of its own.
  std::thread window([&] {
    m_helper->setState(SuspendHelper::STATE_SUSPENDED);
    done.store(true);
  });
  // The unmuted output is given a quarter of a second on the device clock before the driver is suspended.
  EXPECT_TRUE(eventually([&] { return SoundMuter::instance() == nullptr; }));
  // The muter is gone by now but the clock has not moved, so the helper must still be waiting and
  // the driver not yet called.
  settle();
  EXPECT_FALSE(done.load());
  EXPECT_EQ(m_driver.suspends.load(), 0);
  // Moved on a little at a time, so the wait ends whenever it began.
  for (int i = 0; i < 100 && !done.load(); ++i) advance(SuspendHelper::kUnmuteSettleMs / 5);
  EXPECT_TRUE(done.load());
  window.join();
  EXPECT_EQ(m_driver.suspends.load(), 1);
  // The volume read inside the fake's suspend is the user's, which proves that the unmuting came
  // first.
  EXPECT_EQ(m_driver.volumeAtSuspend, user);
}

}  // namespace
