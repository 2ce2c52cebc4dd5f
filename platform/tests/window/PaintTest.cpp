// Painting through the window manager's device contexts lands in the window's surface, where the host reads it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/screen.h"
#include "platform/window.h"

namespace {

// Draws into a real window and reads its pixels back, to show that BeginPaint and GetDC reach the
// surface the host copies. SetUp shows a 40 by 30 window whose class has a blue brush, and pixel()
// takes a fresh copy per call, so later drawing is seen. TearDown removes the window, then the
// class, then the brush they use.
class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = u"PaintTest";
    windowClass.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
    m_brush = windowClass.hbrBackground;
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    m_window = CreateWindowExW(0, u"PaintTest", u"", WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
  }
  void TearDown() override {
    DestroyWindow(m_window);
    UnregisterClassW(u"PaintTest", nullptr);
    DeleteObject(m_brush);
  }

  // Drops the top byte and keeps the colour, with blue lowest. The position must lie inside the
  // window: (72, 52) at width 80 is index 4232.
  uint32_t pixel(int x, int y) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    EXPECT_TRUE(platform::copyWindowPixels(m_window, pixels, width, height));
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0x00FFFFFFu;
  }

  HWND m_window = nullptr;
  HBRUSH m_brush = nullptr;
};

TEST_F(PaintTest, BeginPaintErasesWithTheClassBrushAndDrawsIntoTheSurface) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(m_window, &paint);
  ASSERT_NE(dc, nullptr);
  EXPECT_FALSE(paint.fErase) << "the background was erased by WM_ERASEBKGND";
  EXPECT_EQ(pixel(5, 5), 0x0000FFu) << "blue: the class brush";
  ASSERT_TRUE(PatBlt(dc, 0, 0, 10, 10, WHITENESS));
  EXPECT_TRUE(EndPaint(m_window, &paint));
  EXPECT_EQ(pixel(5, 5), 0xFFFFFFu);
  EXPECT_EQ(pixel(20, 20), 0x0000FFu);
}

TEST_F(PaintTest, WindowDcFollowsAResize) {
  HDC dc = GetDC(m_window);
  ASSERT_NE(dc, nullptr);
  ASSERT_TRUE(MoveWindow(m_window, 0, 0, 80, 60, TRUE));
  // Lies outside the original 40 by 30, so it shows just if the DC follows the resize.
  ASSERT_TRUE(PatBlt(dc, 70, 50, 5, 5, WHITENESS));
  EXPECT_EQ(pixel(72, 52), 0xFFFFFFu);
  EXPECT_EQ(ReleaseDC(m_window, dc), 1);
}

}  // namespace
