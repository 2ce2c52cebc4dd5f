/*
 * Posts keys and touches to a KeyManager, moves the test clock by hand and compares the listener
 * calls that come out, as texts, with an expected list. Posted input is handled away from the
 * posting thread, so a test waits for a number of calls and lets things settle before it takes the
 * recorded list, which also empties it for the next step. The fixture creates and destroys the
 * manager around each test.
 */
#include "runtime/KeyManager.h"

#include <array>
#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/journal.h"

#include "testsupport/EventThreadFixture.h"
#include "testsupport/TimersTakenIn.h"

namespace {

// Writes every call it gets as a short text, and takes what `consume` says.
class RecordingInput : public InputListener {
 public:
  UINT onKeyUp(UINT key) override { return record("up", key); }
  UINT onKeyDown(UINT key) override { return record("down", key); }
  UINT onKeyRepeat(UINT key) override { return record("repeat", key); }
  UINT onTouchDown(int x, int y) override { return record("touchdown", x, y); }
  UINT onTouchUp(int x, int y) override { return record("touchup", x, y); }
  UINT onTouchMove(int x, int y) override { return record("touchmove", x, y); }
  void onTopCornerButton(UINT pressed) override { record("top", pressed); }
  void onBottomCornerButton(UINT pressed) override { record("bottom", pressed); }
  void onInactivity() override { record("inactivity", 0); }

  std::vector<std::string> take() {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<std::string> out;
    out.swap(m_calls);
    return out;
  }
  size_t count() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calls.size();
  }
  // Nonzero ends the offer of a key event at this listener, 0 lets the next listener have it too.
  // Change it only between events, as after waitFor().
  UINT consume = 1;

 private:
  // `b` chooses the form: left at -1 the value is written in hex, so 0x0D gives "down 0xD"; from 0
  // up it is a touch, so 760 and 30 give "touchdown 760,30". A touch therefore needs a y of at
  // least 0.
  UINT record(const char* what, UINT a, int b = -1) {
    std::lock_guard<std::mutex> guard(m_mutex);
    char text[64];
    if (b >= 0) {
      std::snprintf(text, sizeof text, "%s %u,%d", what, a, b);
    } else {
      std::snprintf(text, sizeof text, "%s 0x%X", what, a);
    }
    m_calls.push_back(text);
    return consume;
  }
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

using Calls = std::vector<std::string>;

class KeyManagerTest : public EventThreadFixture {
 protected:
  void SetUp() override {
    EventThreadFixture::SetUp();
    KeyManager::create();
    ASSERT_NE(keys(), nullptr);
    keys()->addInputListener(&input);
    keys()->setInputEnabled(TRUE);
    // The key manager starts the inactivity timer; a test's first advance must come after the event thread
    // has gone back to waiting with it, or the timer would run from the advanced time.
    ASSERT_TRUE(testsupport::waitForTimersTakenIn());
  }
  void TearDown() override {
    // Also runs with no manager left: the test of CamAppActive has already destroyed its last one
    // by now.
    KeyManager::destroy();
    EventThreadFixture::TearDown();
  }
  static KeyManager* keys() { return KeyManager::instance(); }
  // Returns all recorded calls, not just the first n, so a surplus call fails the comparison. Too
  // few calls show up as a shorter list. With n = 0 the count is met at once and settle() alone
  // gives an unwanted call time to arrive.
  Calls waitFor(size_t n) {
    eventually([&] { return input.count() >= n; });
    settle();
    return input.take();
  }

  RecordingInput input;
};

// Ticks are 200 ms apart: three of them (600 ms) stay silent, the fourth (800 ms) brings the first
// repeat and the fifth the next.
TEST_F(KeyManagerTest, HeldKeyRepeatsFromTheFourthTick) {
  keys()->postKeyDown(0x26);
  keys()->postKeyDown(0x26);  // the window's own repeats are swallowed
  EXPECT_EQ(waitFor(1), (Calls{"down 0x26"}));
  advance(200);
  advance(200);
  advance(200);
  EXPECT_EQ(input.take(), Calls{});
  advance(200);
  EXPECT_EQ(waitFor(1), (Calls{"repeat 0x26"}));
  advance(200);
  EXPECT_EQ(waitFor(1), (Calls{"repeat 0x26"}));
  keys()->postKeyUp(0x26);
  EXPECT_EQ(waitFor(1), (Calls{"up 0x26"}));
  // Five tick lengths, more than the four a held key needs, so a key still counted as held would
  // show.
  advance(1000);
  EXPECT_EQ(input.take(), Calls{});
}

TEST_F(KeyManagerTest, ReleasingOneOfTwoHeldKeysKeepsTheOtherRepeating) {
  keys()->postKeyDown(0x25);
  keys()->postKeyDown(0x27);
  waitFor(2);
  keys()->postKeyUp(0x25);
  EXPECT_EQ(waitFor(1), (Calls{"up 0x25"}));
  for (int tick = 0; tick < 4; ++tick) advance(200);
  EXPECT_EQ(waitFor(1), (Calls{"repeat 0x27"}));
}

TEST_F(KeyManagerTest, VolumeUpIsIgnoredWhileTheSuppressorKeyIsHeld) {
  keys()->postKeyDown(0x5C);
  EXPECT_EQ(waitFor(1), (Calls{"down 0x5C"}));
  keys()->postKeyDown(0x75);
  keys()->postKeyUp(0x75);
  settle();
  EXPECT_EQ(input.take(), Calls{});
}

TEST_F(KeyManagerTest, KeepAliveKeyIsNeverPassedOn) {
  keys()->postKeyDown(KeyManager::kKeyKeepAlive);
  keys()->postKeyUp(KeyManager::kKeyKeepAlive);
  settle();
  EXPECT_EQ(input.take(), Calls{});
}

// The journal's lines of key 0xC4 injected into the system, in order.
std::vector<std::string> injectedKeepAliveKeys() {
  // The whole journal is read anew at each call and may hold earlier lines, so callers compare
  // with a count taken beforehand.
  std::ifstream in(platform::journalPath());
  std::vector<std::string> lines;
  // The journal has the code in decimal: 0xC4 is 12 * 16 + 4 = 196. The comma in the pattern keeps
  // longer numbers such as 1960 out.
  for (std::string line; std::getline(in, line);)
    if (line.find("\"kind\":\"key\",\"vk\":196,") != std::string::npos) lines.push_back(line);
  return lines;
}

// Every ten seconds the system is told the phone is in use: a silent key-down of 0xC4 is injected, never a
// release, and no screen hears of it.
TEST_F(KeyManagerTest, KeepAliveKeyIsInjectedEveryTenSeconds) {
  const size_t before = injectedKeepAliveKeys().size();
  advance(9999);
  EXPECT_EQ(injectedKeepAliveKeys().size(), before);
  advance(1);
  ASSERT_TRUE(eventually([&] { return injectedKeepAliveKeys().size() == before + 1; }));
  EXPECT_NE(injectedKeepAliveKeys().back().find("\"down\":true"), std::string::npos);
  advance(9999);
  EXPECT_EQ(injectedKeepAliveKeys().size(), before + 1);
  advance(1);
  ASSERT_TRUE(eventually([&] { return injectedKeepAliveKeys().size() == before + 2; }));
  EXPECT_NE(injectedKeepAliveKeys().back().find("\"down\":true"), std::string::npos);
  EXPECT_EQ(input.take(), Calls{});
}

// "CamAppActive" under HKLM System\GDI\Rotation tells the system the camera runs: 1 from the key manager's
// creation to its destruction, 0 before and after.
TEST_F(KeyManagerTest, CameraActiveValueIsOneForTheKeyManagersLifetime) {
  KeyManager::destroy();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // -1 stands for a missing value or one of another type. The wider signed result keeps it apart
  // from all DWORD values, 0xFFFFFFFF included.
  auto active = [key]() -> long long {
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExW(key, u"CamAppActive", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
      return -1;
    return value;
  };
  EXPECT_NE(active(), 1);
  KeyManager::create();
  ASSERT_NE(keys(), nullptr);
  EXPECT_EQ(active(), 1);
  KeyManager::destroy();
  EXPECT_EQ(active(), 0);
  KeyManager::create();
  EXPECT_EQ(active(), 1);
  KeyManager::destroy();
  EXPECT_EQ(active(), 0);
  RegCloseKey(key);
}

struct CornerCase {
  const char* name;
  UINT topKind;
  std::vector<std::array<int, 3>> touches;  // kind, x, y
  Calls expected;
};

class KeyManagerCornerTest : public KeyManagerTest, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(KeyManagerCornerTest, TouchesInTheRightColumn) {
  const CornerCase& c = GetParam();
  keys()->setCornerButtons(c.topKind, 1);
  for (const auto& touch : c.touches) keys()->postTouch(static_cast<UINT>(touch[0]), touch[1], touch[2]);
  EXPECT_EQ(waitFor(c.expected.size()), c.expected);
}

// A tap on the enabled top corner gives the button call, a key-down and a key-up, with no touch
// calls. Sliding from x 760 to x 600 ends the press with "bottom 0x0" and no key-up, and lifting
// at x 500 adds nothing. A disabled corner swallows the touch instead of passing it on as an
// ordinary one.
INSTANTIATE_TEST_SUITE_P(
    Corners, KeyManagerCornerTest,
    ::testing::Values(
        CornerCase{"TapOnTopCornerIsTheTopButton", 1, {{2, 760, 30}, {4, 760, 30}}, {"top 0x1", "down 0xC3", "up 0xC3"}},
        CornerCase{"TapOnADisabledTopCornerDoesNothing", 0, {{2, 760, 30}, {4, 760, 30}}, {}},
        CornerCase{"SlidingOffTheBottomCornerReleasesIt",
                   1,
                   {{2, 760, 450}, {3, 600, 450}, {4, 500, 450}},
                   {"bottom 0x1", "down 0xC2", "bottom 0x0"}},
        CornerCase{"MiddleOfTheColumnIsAnOrdinaryTouch", 1, {{2, 760, 200}, {4, 760, 200}},
                   {"touchdown 760,200", "touchup 760,200"}}),
    [](const ::testing::TestParamInfo<CornerCase>& info) { return info.param.name; });

TEST_F(KeyManagerTest, TenQueuedItemsAreHandledInOrder) {
  for (int i = 0; i < 10; ++i) keys()->postTouch(KeyManager::TouchMove, i, 100);
  Calls calls = waitFor(10);
  ASSERT_EQ(calls.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(calls[i], "touchmove " + std::to_string(i) + ",100");
}

TEST_F(KeyManagerTest, InactivityComesOnceAfterSixtySecondsWithoutInput) {
  advance(59999);
  EXPECT_EQ(input.take(), Calls{});
  advance(1);
  EXPECT_EQ(waitFor(1), (Calls{"inactivity 0x0"}));
  advance(120000);
  EXPECT_EQ(input.take(), Calls{});
  // After firing, the timer stays quiet until it is started again; the new start must be taken in
  // before the clock moves, as in SetUp().
  keys()->setInactivityTimer(TRUE);
  ASSERT_TRUE(testsupport::waitForTimersTakenIn());
  advance(60000);
  EXPECT_EQ(waitFor(1), (Calls{"inactivity 0x0"}));
}

TEST_F(KeyManagerTest, InputRestartsTheInactivityTimer) {
  advance(50000);
  keys()->postTouch(KeyManager::TouchDown, 100, 100);
  // The touch has to be handled before the clock moves on, or the timer would restart from the
  // later time. The next 50 seconds make 100 since the start but 50 since the touch; 10 more reach
  // the 60.
  waitFor(1);
  advance(50000);
  EXPECT_EQ(input.take(), Calls{});
  advance(10000);
  EXPECT_EQ(waitFor(1), (Calls{"inactivity 0x0"}));
}

TEST_F(KeyManagerTest, NothingIsQueuedWhileInputIsDisabled) {
  keys()->setInputEnabled(FALSE);
  keys()->postKeyDown(0x0D);
  keys()->postTouch(KeyManager::TouchDown, 100, 100);
  settle();
  EXPECT_EQ(input.take(), Calls{});
}

class CornerWatcher : public InputListener {
 public:
  void onCornerButtonsChanged() override { ++changes; }
  std::atomic<int> changes{0};
};

TEST_F(KeyManagerTest, AListenerAddedJustBeforeACornerChangeHearsIt) {
  CornerWatcher watcher;
  keys()->addInputListener(&watcher);
  keys()->setCornerButtons(17, 6);
  // Read without waiting: the listener has been told by the time setCornerButtons() returns.
  EXPECT_EQ(watcher.changes.load(), 1);
  UINT top = 0, bottom = 0;
  keys()->getCornerButtons(&top, &bottom);
  EXPECT_EQ(top, 17u);
  EXPECT_EQ(bottom, 6u);
  // The watcher lives on this test's stack and the manager until TearDown(), so it must be taken
  // off first.
  keys()->removeInputListener(&watcher);
}

// `input` was added in SetUp(), before `second`, and so is asked first.
TEST_F(KeyManagerTest, FirstListenerThatConsumesEndsTheOffer) {
  RecordingInput second;
  keys()->addInputListener(&second);
  keys()->postKeyDown(0x0D);
  EXPECT_EQ(waitFor(1), (Calls{"down 0xD"}));
  EXPECT_EQ(second.take(), Calls{});
  input.consume = 0;
  keys()->postKeyUp(0x0D);
  EXPECT_EQ(waitFor(1), (Calls{"up 0xD"}));
  EXPECT_EQ(second.take(), (Calls{"up 0xD"}));
  keys()->removeInputListener(&second);
}

}  // namespace
