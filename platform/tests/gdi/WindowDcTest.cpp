// Window DCs: GetDC and BeginPaint of the window manager draw through GDI into the window's surface, and the
// screen hears of every change.
#include <gtest/gtest.h>

#include <atomic>

#include "GdiTestSupport.h"
#include "platform/planes.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace {

// Global because the handler is a plain function without an argument. It is never reset, so a test
// compares it with a value read beforehand.
std::atomic<int> s_refreshes{0};
void countRefresh() {
  s_refreshes.fetch_add(1);
}

LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

class WindowDc : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = plainProcedure;
    windowClass.lpszClassName = u"GdiWindowDcTest";
    // Runs before each test, though the class stays registered after the first. The result is
    // therefore not checked; CreateWindowExW shows whether the class is usable.
    RegisterClassW(&windowClass);
    m_window = CreateWindowExW(0, u"GdiWindowDcTest", u"Drawing", WS_VISIBLE, 0, 0, 120, 90, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(m_window, nullptr);
    platform::setScreenRefreshHandler(countRefresh);
  }
  void TearDown() override {
    platform::setScreenRefreshHandler(nullptr);
    // GoogleTest calls TearDown even after a failed assertion in SetUp, so the window may be null.
    if (m_window) DestroyWindow(m_window);
  }
  HWND m_window = nullptr;
};

}  // namespace

TEST_F(WindowDc, DrawsIntoTheWindowSurfaceAndAsksForARefresh) {
  HDC dc = GetDC(m_window);
  ASSERT_NE(dc, nullptr);
  int before = s_refreshes.load();
  // Red and blue are equal in this colour, so it reads the same as a COLORREF (0x00BBGGRR) and as
  // a pixel (0x00RRGGBB).
  HBRUSH key = CreateSolidBrush(0x0F000F);
  RECT area{10, 20, 30, 25};
  ASSERT_TRUE(FillRect(dc, &area, key));
  EXPECT_GT(s_refreshes.load(), before);
  EXPECT_EQ(ReleaseDC(m_window, dc), 1);
  std::shared_ptr<platform::Surface> surface = platform::windowSurface(m_window);
  ASSERT_NE(surface, nullptr);
  std::lock_guard lock(surface->mutex);
  // The right and bottom edges are excluded: the area covers columns 10 to 29 and rows 20 to 24,
  // so row 25 must keep its old colour. The surface's mutex is held while its pixels are read.
  EXPECT_EQ(surface->row(20)[10] & 0xFFFFFFu, 0x0F000Fu);
  EXPECT_EQ(surface->row(24)[29] & 0xFFFFFFu, 0x0F000Fu);
  EXPECT_NE(surface->row(25)[29] & 0xFFFFFFu, 0x0F000Fu);
  DeleteObject(key);
}

// The host composes a window again only when its surface's count of changes moved: every drawing moves it, also
// while the window is hidden, and so does a new size.
TEST_F(WindowDc, EveryDrawingAndResizeCountsAChangeOfTheSurface) {
  std::shared_ptr<platform::Surface> surface = platform::windowSurface(m_window);
  ASSERT_NE(surface, nullptr);
  HBRUSH brush = CreateSolidBrush(0x102030);
  RECT area{0, 0, 5, 5};
  HDC dc = GetDC(m_window);
  uint64_t before = surface->changes.load();
  ASSERT_TRUE(FillRect(dc, &area, brush));
  EXPECT_GT(surface->changes.load(), before);

  // The same DC stays in use while the window is hidden, and drawing through it must still be
  // counted.
  ShowWindow(m_window, SW_HIDE);
  before = surface->changes.load();
  ASSERT_TRUE(FillRect(dc, &area, brush));
  EXPECT_GT(surface->changes.load(), before);
  EXPECT_EQ(ReleaseDC(m_window, dc), 1);

  before = surface->changes.load();
  // SWP_NOMOVE leaves the position alone, so only the size changes, from 120x90 to 60x40.
  ASSERT_TRUE(SetWindowPos(m_window, nullptr, 0, 0, 60, 40, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_GT(surface->changes.load(), before);
  DeleteObject(brush);
}

TEST_F(WindowDc, BlitsTheOffscreenBufferToTheWindow) {
  HDC windowDc = GetDC(m_window);
  HDC memory = CreateCompatibleDC(windowDc);
  HBITMAP buffer = CreateCompatibleBitmap(windowDc, 120, 90);
  HGDIOBJ previous = SelectObject(memory, buffer);
  PatBlt(memory, 0, 0, 120, 90, WHITENESS);
  ASSERT_TRUE(BitBlt(windowDc, 0, 0, 120, 90, memory, 0, 0, SRCCOPY));
  // The last pixel of the bottom row shows that the copy reached the far corner.
  EXPECT_EQ(GetPixel(windowDc, 119, 89), RGB(255, 255, 255));
  ReleaseDC(m_window, windowDc);
  // A bitmap can't be deleted properly while it is selected into a DC, so the previous one goes
  // back first.
  SelectObject(memory, previous);
  DeleteObject(buffer);
  DeleteDC(memory);
}

TEST_F(WindowDc, AReleasedDcIsGone) {
  HDC dc = GetDC(m_window);
  ASSERT_EQ(ReleaseDC(m_window, dc), 1);
  SetLastError(0xdeadbeef);
  // The variable still holds the old handle value, but drawing with it must fail and name the
  // handle as the reason.
  EXPECT_FALSE(Rectangle(dc, 0, 0, 4, 4));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}
