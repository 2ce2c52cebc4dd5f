/*
 * Checks how AppHandler::Fullscreen deals with windows lying above the camera window. Each test
 * stacks windows over the one made in SetUp, gives some of them a process id, calls Fullscreen and
 * looks at its answer and, where it matters, at which windows are still visible. The fixture keeps
 * the stacked windows in m_above and destroys them after the test, so no test inherits another's
 * stack.
 */
#include "app/AppHandler.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "platform/screen.h"

namespace {

LRESULT CALLBACK plainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

class FullscreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("DEVICE_DISPLAY", "none", 1);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = plainWindowProc;
    windowClass.lpszClassName = u"Dialog";
    RegisterClassW(&windowClass);
    windowClass.lpszClassName = u"Other";
    RegisterClassW(&windowClass);
    windowClass.lpszClassName = u"MS_PHONE_BUTTON";
    RegisterClassW(&windowClass);
  }
  void SetUp() override {
    m_camera = CreateWindowExW(0, u"Other", u"Camera", WS_VISIBLE, 0, 0, 800, 800, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_camera, nullptr);
  }
  void TearDown() override {
    for (HWND window : m_above) DestroyWindow(window);
    DestroyWindow(m_camera);
  }
  // The topmost style places the window over the camera window, which is created without it.
  HWND above(const char16_t* windowClass, bool visible = true) {
    HWND window = CreateWindowExW(WS_EX_TOPMOST, windowClass, u"", visible ? WS_VISIBLE : 0, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    m_above.push_back(window);
    return window;
  }

  AppHandler m_app{0};
  HWND m_camera = nullptr;
  std::vector<HWND> m_above;
};

TEST_F(FullscreenTest, NineteenWindowsAboveAreExaminedTwentyAbortTheSearch) {
  for (int i = 0; i < 19; ++i) above(u"Other");
  EXPECT_TRUE(m_app.Fullscreen(m_camera, true, true));
  // The nineteen windows from the loop are still there, so this one is the twentieth.
  above(u"Other");
  EXPECT_FALSE(m_app.Fullscreen(m_camera, true, true));
}

TEST_F(FullscreenTest, ADialogOfAnotherProgramAboveIsHidden) {
  // The owner of this button window stands for the phone process. It is 4242 here and the dialog
  // belongs to 777, so the dialog counts as foreign and may be hidden.
  HWND button = above(u"MS_PHONE_BUTTON", false);
  platform::setWindowProcessId(button, 4242);
  HWND dialog = above(u"Dialog");
  platform::setWindowProcessId(dialog, 777);
  EXPECT_TRUE(m_app.Fullscreen(m_camera, true, true));
  EXPECT_FALSE(IsWindowVisible(dialog));
}

TEST_F(FullscreenTest, ADialogOfThePhoneProcessAboveRefusesTheStart) {
  HWND button = above(u"MS_PHONE_BUTTON", false);
  platform::setWindowProcessId(button, 4242);
  HWND dialog = above(u"Dialog");
  platform::setWindowProcessId(dialog, 4242);
  EXPECT_FALSE(m_app.Fullscreen(m_camera, true, true));
  EXPECT_TRUE(IsWindowVisible(dialog));
  // Without hiding, the same window is only reported.
  EXPECT_TRUE(m_app.Fullscreen(m_camera, true, false));
}

TEST_F(FullscreenTest, OnlyAnExactDialogClassCounts) {
  HWND button = above(u"MS_PHONE_BUTTON", false);
  platform::setWindowProcessId(button, 4242);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = plainWindowProc;
  windowClass.lpszClassName = u"Dia";
  RegisterClassW(&windowClass);
  // The class shares its first three letters with Dialog and the window belongs to the phone
  // process, so a comparison by prefix would refuse the start here.
  HWND prefix = above(u"Dia");
  platform::setWindowProcessId(prefix, 4242);
  EXPECT_TRUE(m_app.Fullscreen(m_camera, true, true));
  EXPECT_TRUE(IsWindowVisible(prefix));
}

}  // namespace
