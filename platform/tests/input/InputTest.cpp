// Conformance of key and stylus input: keys reach the foreground window's thread and the journal, touches the
// window under the point in its client coordinates, and the GX and input-panel calls remember their state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "internal/Device.h"
#include "platform/input.h"
#include "platform/journal.h"
#include "platform/kernel.h"
#include "platform/screen.h"
#include "platform/wstring.h"
#include "platform/window.h"

namespace {

// Gives each test a window class of its own and destroys the windows it made, so that no window or
// queued message carries over into the next test.
class InputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the folder name keeps test processes that run side by side from sharing a
    // device folder and its journal.
    auto root = std::filesystem::temp_directory_path() / ("tavelo-input-test-" + std::to_string(getpid()));
    platform::setDeviceRootForTesting(root);
  }

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The name is kept in a member because TearDown needs it again to unregister the class.
    m_className = platform::utf8ToUtf16(std::string("InputTest.") + info->name());
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = m_className.c_str();
    ASSERT_NE(RegisterClassW(&windowClass), 0);
  }

  void TearDown() override {
    // A test may have destroyed a window itself, hence the IsWindow check. Windows go before the
    // class, since a class with living windows cannot be unregistered.
    for (HWND window : m_windows)
      if (IsWindow(window)) DestroyWindow(window);
    UnregisterClassW(m_className.c_str(), nullptr);
  }

  // Takes edges and passes on position and size: {100, 50, 300, 250} becomes a 200 by 200 window
  // at (100, 50). The window is visible from the start and is recorded for TearDown.
  HWND create(RECT rect, DWORD exStyle = 0) {
    HWND window = CreateWindowExW(exStyle, m_className.c_str(), u"", WS_VISIBLE, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    m_windows.push_back(window);
    return window;
  }

  static bool nextMessage(HWND window, MSG& message) { return PeekMessageW(&message, window, 0, 0, PM_REMOVE); }

  // The messages of a window up to the first WM_PAINT-free empty queue, without the WM_PAINTs.
  static std::vector<MSG> drain(HWND window) {
    std::vector<MSG> out;
    MSG message;
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
      if (message.message == WM_PAINT) {
        // PM_REMOVE does not take a WM_PAINT off the queue; it comes back until the window has
        // nothing left to paint. Without this call the loop would not end.
        ValidateRect(window, nullptr);
        continue;
      }
      out.push_back(message);
    }
    return out;
  }

  // Reads the whole journal; a file that cannot be opened gives an empty string, so a search in it
  // fails the test.
  static std::string journalText() {
    std::ifstream in(platform::journalPath());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::u16string m_className;
  std::vector<HWND> m_windows;
};

// The window created last holds the foreground. Both queues are drained first, so that the
// messages of creation and activation are not counted with the two key messages.
TEST_F(InputTest, KeyEventReachesTheForegroundWindowAndTheJournal) {
  HWND background = create(RECT{0, 0, 800, 480});
  HWND camera = create(RECT{0, 0, 800, 800});
  ASSERT_EQ(GetForegroundWindow(), camera);
  drain(background);
  drain(camera);

  keybd_event(0xC4, 0, KEYEVENTF_SILENT, 0);
  keybd_event(0xC4, 0, KEYEVENTF_SILENT | KEYEVENTF_KEYUP, 0);
  std::vector<MSG> got = drain(camera);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(got[0].wParam, 0xC4u);
  // Bit 30 of lParam tells whether the key was already down before this message.
  EXPECT_EQ(got[0].lParam & (1 << 30), 0) << "not held before";
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_KEYUP));
  // Bit 31 is set on a release.
  EXPECT_NE(static_cast<DWORD>(got[1].lParam) & 0x80000000u, 0u);
  EXPECT_TRUE(drain(background).empty());
  // The journal writes the key in decimal: 196 is 0xC4.
  EXPECT_NE(journalText().find("\"kind\":\"key\",\"vk\":196,\"down\":true"), std::string::npos);
}

// Destroying the foreground window hands the foreground to the remaining one, so keys injected
// afterwards must arrive there.
TEST_F(InputTest, KeyReplayedAfterTheWindowIsGoneReachesTheNextOwner) {
  HWND shell = create(RECT{0, 0, 800, 480});
  HWND camera = create(RECT{0, 0, 800, 800});
  ASSERT_TRUE(DestroyWindow(camera));
  drain(shell);
  keybd_event(0x5B, 0, KEYEVENTF_SILENT, 0);
  keybd_event(0x5B, 0, KEYEVENTF_SILENT | KEYEVENTF_KEYUP, 0);
  std::vector<MSG> got = drain(shell);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].wParam, 0x5Bu);
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_KEYUP));
}

TEST_F(InputTest, KeyStateFollowsTheInjectedKeys) {
  keybd_event(0xC5, 0, 0, 0);
  // Bit 15 means the key is down now. This call also uses up bit 0, which reports a press since
  // the previous call.
  EXPECT_EQ(GetAsyncKeyState(0xC5) & 0x8000, 0x8000);
  EXPECT_EQ(GetAsyncKeyState(0xC5) & 1, 0) << "the press was reported by the previous call";
  EXPECT_NE(GetKeyState(0xC5) & 0x8000, 0);
  keybd_event(0xC5, 0, KEYEVENTF_KEYUP, 0);
  // The whole value is compared: neither the down bit nor a leftover press bit may remain.
  EXPECT_EQ(GetAsyncKeyState(0xC5), 0);
  EXPECT_EQ(GetKeyState(0xC5) & 0x8000, 0);
  // Codes outside the range of virtual keys, negative or too large, answer 0.
  EXPECT_EQ(GetAsyncKeyState(-1), 0);
  EXPECT_EQ(GetAsyncKeyState(0x1000), 0);
}

// The panel lies over the full-size window, and coordinates are relative to the window hit: the
// press at (150, 60) arrives as (150 - 100, 60 - 50) = (50, 10).
TEST_F(InputTest, StylusGoesToTheTopmostWindowUnderThePointInClientCoordinates) {
  HWND screen = create(RECT{0, 0, 800, 480});
  HWND panel = create(RECT{100, 50, 300, 250}, WS_EX_TOPMOST);
  drain(screen);
  drain(panel);

  ASSERT_TRUE(platform::injectTouch(platform::TouchKind::Down, 150, 60));
  // This point is outside the panel, whose right edge is 300, yet the move and the release still
  // go to the window that took the press.
  ASSERT_TRUE(platform::injectTouch(platform::TouchKind::Move, 400, 300)) << "the stroke stays with its window";
  ASSERT_TRUE(platform::injectTouch(platform::TouchKind::Up, 400, 300));
  std::vector<MSG> got = drain(panel);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(LOWORD(got[0].lParam), 50);
  EXPECT_EQ(HIWORD(got[0].lParam), 10);
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(got[2].message, static_cast<UINT>(WM_LBUTTONUP));
  // Client coordinates are signed 16-bit values, hence the cast; 400 - 100 = 300, beyond the
  // panel's own width of 200.
  EXPECT_EQ(static_cast<int16_t>(LOWORD(got[2].lParam)), 300);

  // Right of the panel only the large window is hit, and the press brings it to the foreground.
  ASSERT_TRUE(platform::injectTouch(platform::TouchKind::Down, 760, 30));
  ASSERT_TRUE(platform::injectTouch(platform::TouchKind::Up, 760, 30));
  got = drain(screen);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(LOWORD(got[0].lParam), 760) << "a window at (0, 0) sees screen coordinates";
  EXPECT_EQ(GetForegroundWindow(), screen) << "the tap activated the window under it";
}

// The only window covers 0 to 9 in both directions, so the injection answers false and queues
// nothing.
TEST_F(InputTest, WithoutAWindowUnderThePointTheTouchIsDropped) {
  HWND small = create(RECT{0, 0, 10, 10});
  drain(small);
  EXPECT_FALSE(platform::injectTouch(platform::TouchKind::Down, 500, 400));
  EXPECT_FALSE(platform::injectTouch(platform::TouchKind::Up, 500, 400));
  EXPECT_TRUE(drain(small).empty());
}

struct SipCase {
  const char* name;
  DWORD size;
  BOOL expected;
};

class SipInfoTest : public ::testing::TestWithParam<SipCase> {};

// The sentinel shows both halves of the contract: success leaves the last error untouched, and a
// refusal replaces it with ERROR_INVALID_PARAMETER.
TEST_P(SipInfoTest, OnlyTheRecordOfTheRightSizeIsAccepted) {
  SIPINFO info{};
  info.cbSize = GetParam().size;
  SetLastError(0xdeadbeef);
  EXPECT_EQ(SipGetInfo(&info), GetParam().expected);
  EXPECT_EQ(GetLastError(), GetParam().expected ? 0xdeadbeefu : static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

INSTANTIATE_TEST_SUITE_P(Cases, SipInfoTest,
                         ::testing::Values(SipCase{"Exact", sizeof(SIPINFO), TRUE}, SipCase{"Zero", 0, FALSE},
                                           SipCase{"Short", sizeof(SIPINFO) - 4, FALSE},
                                           SipCase{"Long", sizeof(SIPINFO) + 4, FALSE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputPanel, SavedStateIsRestored) {
  CLSID saved{};
  // The current input method outlives the calls here, so it is remembered first and put back near
  // the end.
  ASSERT_TRUE(SipGetCurrentIM(&saved));
  CLSID camera{0xDDF406F5, 0x07AF, 0x488B, {0xBC, 0x5E, 0xA4, 0x73, 0xF5, 0x16, 0xEC, 0x3F}};
  ASSERT_TRUE(SipSetCurrentIM(&camera));
  CLSID now{};
  ASSERT_TRUE(SipGetCurrentIM(&now));
  EXPECT_TRUE(now == camera);
  SIPINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(SipGetInfo(&info));
  // Changes one field of the record just read, so cbSize and the other fields go back as
  // SipGetInfo gave them.
  info.fdwFlags = SIPF_ON;
  ASSERT_TRUE(SipSetInfo(&info));
  SIPINFO again{};
  again.cbSize = sizeof again;
  ASSERT_TRUE(SipGetInfo(&again));
  EXPECT_EQ(again.fdwFlags, static_cast<DWORD>(SIPF_ON));
  ASSERT_TRUE(SipSetCurrentIM(&saved));
  ASSERT_TRUE(SipGetCurrentIM(&now));
  EXPECT_TRUE(now == saved);
  EXPECT_EQ(GXOpenInput(), 1);
  EXPECT_EQ(GXCloseInput(), 1);
  EXPECT_EQ(GXCloseInput(), 0) << "closed more often than opened";
}

}  // namespace
