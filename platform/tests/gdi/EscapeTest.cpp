// The display escapes of the overlay plane, sent to the screen DC as the overlay controller does.
#include <gtest/gtest.h>

#include <cstring>

#include "GdiTestSupport.h"
#include "gdi/WindowDc.h"
#include "platform/planes.h"

namespace {

// The overlay plane is one shared instance, so it is switched off both before and after each test;
// otherwise one test's enabled state would reach the next.
class ScreenDc : public testing::Test {
 protected:
  void SetUp() override {
    m_dc = platform::gdiCreateWindowDc(nullptr);
    ASSERT_NE(m_dc, nullptr);
    platform::OverlayPlane::instance().setEnabled(false);
  }
  void TearDown() override {
    platform::OverlayPlane::instance().setEnabled(false);
    EXPECT_TRUE(platform::gdiReleaseWindowDc(m_dc));
  }
  // Sends the whole block of 23 words, 92 bytes, with no output buffer. A result above 0 means
  // success.
  int send(int code) { return ExtEscape(m_dc, code, sizeof(m_params), reinterpret_cast<LPCSTR>(m_params), 0, nullptr); }

  HDC m_dc = nullptr;
  // The controller's 23-word parameter block.
  uint32_t m_params[23] = {0, 3, 0, 0, 800, 0, 799, 0, 479, 0, 0, 0x704, 0, 256, 9};
};

}  // namespace

TEST_F(ScreenDc, GetBufferHandsOutTheOverlayBackBuffer) {
  void* pointer = nullptr;
  // The same escape serves two callers, told apart by the output size: room for one pointer gets
  // the bare address, room for an OVERLAYBUFFERINFO gets the address with its layout.
  ASSERT_GT(ExtEscape(m_dc, OVERLAY_ESCAPE_GETBUFFER, 0, nullptr, sizeof(pointer), reinterpret_cast<LPSTR>(&pointer)), 0);
  EXPECT_EQ(pointer, platform::OverlayPlane::instance().backBuffer());
  OVERLAYBUFFERINFO info{};
  ASSERT_GT(ExtEscape(m_dc, OVERLAY_ESCAPE_GETBUFFER, 0, nullptr, sizeof(info), reinterpret_cast<LPSTR>(&info)), 0);
  EXPECT_EQ(info.pixels, pointer);
  EXPECT_EQ(info.width, 800u);
  EXPECT_EQ(info.height, 480u);
  // 800 pixels of 4 bytes each, with no padding between rows.
  EXPECT_EQ(info.stride, 3200u);
  EXPECT_EQ(info.bitsPerPixel, 32u);
}

TEST_F(ScreenDc, EnableUpdateAndDisableDriveThePlane) {
  platform::OverlayPlane& overlay = platform::OverlayPlane::instance();
  uint32_t* pixels = overlay.backBuffer();
  ASSERT_NE(pixels, nullptr);
  std::fill(pixels, pixels + 800 * 480, 0xFFC9C9C9u);
  // Index 801 is row 1, column 1, as each row has 800 words. Its half-transparent value shows that
  // alpha arrives unchanged.
  pixels[801] = 0x80FF0000u;
  ASSERT_GT(send(OVERLAY_ESCAPE_ENABLE), 0);
  EXPECT_TRUE(overlay.enabled());
  std::vector<uint32_t> front = overlay.front();
  ASSERT_EQ(front.size(), 800u * 480u) << "switching on shows the buffer as it is";
  EXPECT_EQ(front[801], 0x80FF0000u);
  EXPECT_EQ(front[0], 0xFFC9C9C9u);

  // The back buffer is written directly through the pointer, so the front keeps its old pixel
  // until the update escape is sent.
  pixels[0] = 0x00000000u;
  EXPECT_EQ(overlay.front()[0], 0xFFC9C9C9u) << "drawing alone shows nothing new";
  ASSERT_GT(send(OVERLAY_ESCAPE_UPDATE), 0);
  EXPECT_EQ(overlay.front()[0], 0x00000000u);
  ASSERT_GT(send(OVERLAY_ESCAPE_DISABLE), 0);
  EXPECT_FALSE(overlay.enabled());
}

TEST_F(ScreenDc, ShortParameterBlocksFail) {
  // A value that the call would not set itself, so an error left from earlier cannot satisfy the
  // check below.
  SetLastError(0xdeadbeef);
  // 40 bytes are only 10 of the 23 words. The next case has the full 92 bytes but a null pointer,
  // and must fail too.
  EXPECT_EQ(ExtEscape(m_dc, OVERLAY_ESCAPE_ENABLE, 40, reinterpret_cast<LPCSTR>(m_params), 0, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(platform::OverlayPlane::instance().enabled());
  EXPECT_EQ(ExtEscape(m_dc, OVERLAY_ESCAPE_ENABLE, 92, nullptr, 0, nullptr), 0);
  // Two bytes cannot hold even the bare pointer.
  char small[2];
  EXPECT_EQ(ExtEscape(m_dc, OVERLAY_ESCAPE_GETBUFFER, 0, nullptr, sizeof(small), small), 0);
}

TEST_F(ScreenDc, UnknownCodesAreNotSupported) {
  SetLastError(0xdeadbeef);
  EXPECT_EQ(send(100013), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // QUERYESCSUPPORT takes the code in question as its input and answers 1 or 0 without running
  // that escape.
  DWORD asked = OVERLAY_ESCAPE_UPDATE;
  EXPECT_EQ(ExtEscape(m_dc, QUERYESCSUPPORT, sizeof(asked), reinterpret_cast<LPCSTR>(&asked), 0, nullptr), 1);
  asked = 100013;
  EXPECT_EQ(ExtEscape(m_dc, QUERYESCSUPPORT, sizeof(asked), reinterpret_cast<LPCSTR>(&asked), 0, nullptr), 0);
}

TEST_F(ScreenDc, TheScreenDcIsAScreenSizedSurface) {
  EXPECT_EQ(GetDeviceCaps(m_dc, HORZRES), 800);
  RECT box{};
  EXPECT_EQ(GetClipBox(m_dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 800);
  EXPECT_EQ(box.bottom, 480);
  SetLastError(0xdeadbeef);
  // The refusal must leave the DC alive, because TearDown still releases it and expects that to
  // succeed.
  EXPECT_FALSE(DeleteDC(m_dc)) << "window and screen DCs are released, not deleted";
}
