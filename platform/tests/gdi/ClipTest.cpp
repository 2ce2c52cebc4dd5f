// Clipping: a table of drawing calls with rectangles partly or wholly outside the picture never writes
// outside the clip rectangle (a canary border around it stays untouched) nor outside the bitmap.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "GdiTestSupport.h"

using gditest::OffscreenPicture;

namespace {

// The canary is in the 0x00RRGGBB form that at() returns. It equals the fill RGB(0x12, 0x34, 0x56)
// used by both tests, so the two must change together.
constexpr uint32_t kCanary = 0x123456;
// Right and bottom are exclusive, so the clip is 32 x 24 pixels. In the 64 x 48 picture it leaves
// a border 16 pixels wide at the sides and 12 high above and below, where a stray write shows up.
constexpr RECT kClip{16, 12, 48, 36};

struct DrawCall {
  const char* name;
  // Receives the destination DC first and a blue 40 x 40 source second; cases that copy nothing
  // ignore the source.
  std::function<void(HDC dc, HDC source)> draw;
};

// The colours all differ from the canary, so a written pixel can be told from an untouched one.
// The opaque background makes text paint its cells as well as its glyphs, which tests both kinds
// of write against the clip.
void selectRedTools(HDC dc, HPEN pen, HBRUSH brush) {
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  SetTextColor(dc, RGB(255, 0, 0));
  SetBkColor(dc, RGB(0, 255, 0));
  SetBkMode(dc, OPAQUE);
}

}  // namespace

class GdiClipping : public testing::TestWithParam<DrawCall> {
 protected:
  void SetUp() override {
    m_pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
    m_brush = CreateSolidBrush(RGB(255, 0, 255));
    LOGFONTW logFont{};
    // A negative height asks for a character height of 40 pixels rather than a cell height. That
    // is more than the 24 rows of the clip, so text has to be cut.
    logFont.lfHeight = -40;
    m_font = CreateFontIndirectW(&logFont);
  }
  // The pictures are locals of the test body, so their DCs are already gone here and the pen,
  // brush and font are no longer selected when they are deleted.
  void TearDown() override {
    DeleteObject(m_pen);
    DeleteObject(m_brush);
    DeleteObject(m_font);
  }
  HPEN m_pen = nullptr;
  HBRUSH m_brush = nullptr;
  HFONT m_font = nullptr;
};

TEST_P(GdiClipping, NeverWritesOutsideTheClipRectangle) {
  OffscreenPicture picture(64, 48, RGB(0x12, 0x34, 0x56));
  OffscreenPicture source(40, 40, RGB(0, 0, 255));
  selectRedTools(picture.dc(), m_pen, m_brush);
  SelectObject(picture.dc(), m_font);
  // A new DC is limited by its surface alone; cutting that with one rectangle leaves one
  // rectangle, hence SIMPLEREGION.
  ASSERT_EQ(IntersectClipRect(picture.dc(), kClip.left, kClip.top, kClip.right, kClip.bottom), SIMPLEREGION);
  GetParam().draw(picture.dc(), source.dc());
  int drawn = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      // Half-open like the clip itself: x = 16 and x = 47 are inside, x = 48 is outside.
      bool inside = x >= kClip.left && x < kClip.right && y >= kClip.top && y < kClip.bottom;
      if (!inside) {
        // A fatal assertion stops at the first stray pixel instead of reporting thousands of them.
        ASSERT_EQ(picture.at(x, y), kCanary) << "written outside the clip at " << x << "," << y;
      }
      if (inside && picture.at(x, y) != kCanary) ++drawn;
    }
  // Without this check a call that draws nothing at all would pass.
  EXPECT_GT(drawn, 0) << "the part inside the clip is drawn";
}

TEST_P(GdiClipping, StaysInsideTheBitmapWithoutAClip) {
  // Without a clip the surface's edges are the limit; the sanitizer build catches any write past the bits.
  OffscreenPicture picture(32, 24, RGB(0x12, 0x34, 0x56));
  OffscreenPicture source(40, 40, RGB(0, 0, 255));
  selectRedTools(picture.dc(), m_pen, m_brush);
  SelectObject(picture.dc(), m_font);
  GetParam().draw(picture.dc(), source.dc());
  // The picture has 768 pixels, so a lower canary count means that at least one was drawn.
  EXPECT_LT(picture.countOf(kCanary), 32 * 24) << "something is drawn";
}

// Each entry runs through both tests above. Its name becomes the test's suffix, so it has to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Calls, GdiClipping,
    testing::Values(
        DrawCall{"FillRectLarger", [](HDC dc, HDC) {
                   RECT r{-100, -100, 1000, 1000};
                   FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
                 }},
        DrawCall{"FillRectExtreme", [](HDC dc, HDC) {
                   // The width here is 4294967295, which does not fit an int, so the edges must be
                   // clipped before any 32-bit subtraction.
                   RECT r{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
                   FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
                 }},
        DrawCall{"ShapesAtTheEndsOfTheRange", [](HDC dc, HDC) {
                   Rectangle(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
                   RoundRect(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX);
                   Ellipse(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
                 }},
        DrawCall{"TextAtTheEndsOfTheRange", [](HDC dc, HDC) {
                   // Left plus right is -1, so this text is centred about the origin and may miss
                   // the clip. The second call makes sure that something lands inside.
                   RECT r{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
                   DrawTextW(dc, u"Zoom", -1, &r, DT_NOPREFIX | DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                   RECT whole{-100, -100, 132, 124};  // centred on (16, 12)
                   DrawTextW(dc, u"Zoom Zoom Zoom", -1, &whole, DT_NOPREFIX | DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                 }},
        DrawCall{"RectangleAcrossTheCorner", [](HDC dc, HDC) { Rectangle(dc, -10, -10, 30, 20); }},
        DrawCall{"RectangleAroundEverything", [](HDC dc, HDC) { Rectangle(dc, -5, -5, 70, 60); }},
        DrawCall{"RoundRectLarger", [](HDC dc, HDC) { RoundRect(dc, -20, -20, 90, 70, 20, 20); }},
        DrawCall{"EllipseLarger", [](HDC dc, HDC) { Ellipse(dc, -30, -30, 100, 90); }},
        DrawCall{"LineFarAway", [](HDC dc, HDC) {
                   // The horizontal distance is exactly INT_MAX, and multiplying it by the 40 rows
                   // of height needs more than 32 bits. The line passes x = 0 near y = 20, which
                   // lies within the rows of both the clip and the small bitmap.
                   MoveToEx(dc, INT_MIN / 2, 0, nullptr);
                   LineTo(dc, INT_MAX / 2, 40);
                 }},
        DrawCall{"Polyline", [](HDC dc, HDC) {
                   // The first segment crosses at y = 20 and the last at x = 30, so both pass
                   // through the clip and through the 32 x 24 bitmap although every point lies
                   // outside them.
                   POINT points[4] = {{-50, 20}, {100, 20}, {30, -40}, {30, 100}};
                   Polyline(dc, points, 4);
                 }},
        DrawCall{"PatBltLarger", [](HDC dc, HDC) { PatBlt(dc, -8, -8, 900, 900, PATCOPY); }},
        DrawCall{"BitBltFromOutsideTheSource", [](HDC dc, HDC source) { BitBlt(dc, -20, -20, 200, 200, source, -10, -10, SRCCOPY); }},
        DrawCall{"BitBltBlackness", [](HDC dc, HDC) { BitBlt(dc, 0, 0, 800, 800, nullptr, 0, 0, BLACKNESS); }},
        DrawCall{"StretchBltLarger", [](HDC dc, HDC source) { StretchBlt(dc, -40, -40, 200, 200, source, -5, -5, 60, 60, SRCCOPY); }},
        DrawCall{"StretchBltMirrored", [](HDC dc, HDC source) { StretchBlt(dc, 100, 80, -150, -120, source, 0, 0, 40, 40, SRCCOPY); }},
        DrawCall{"TextLargerThanThePicture", [](HDC dc, HDC) {
                   // DT_NOCLIP lifts the limit of the text rectangle, so only the DC's clip or the
                   // surface's edge holds the glyphs back.
                   RECT r{-30, -10, 300, 200};
                   DrawTextW(dc, u"Storage card full 照片", -1, &r, DT_NOPREFIX | DT_WORDBREAK | DT_NOCLIP);
                 }},
        DrawCall{"TextAtNegativePosition", [](HDC dc, HDC) { ExtTextOutW(dc, -25, -15, 0, nullptr, u"WWWWWWW", 7, nullptr); }},
        DrawCall{"SetPixelEverywhere", [](HDC dc, HDC) {
                   // The loops run two pixels past each side of the 64 x 48 picture, so single
                   // pixels are also tried at negative and too large positions.
                   for (int y = -2; y < 50; ++y)
                     for (int x = -2; x < 66; ++x) SetPixel(dc, x, y, RGB(1, 1, 1));
                 }}),
    [](const testing::TestParamInfo<DrawCall>& info) { return std::string(info.param.name); });

TEST(GdiClip, SelectingNoRegionRemovesTheClip) {
  OffscreenPicture picture(20, 20);
  IntersectClipRect(picture.dc(), 5, 5, 10, 10);
  RECT box{};
  EXPECT_EQ(GetClipBox(picture.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.right, 10);
  // A null region takes the clip away, and the result describes the whole 20 x 20 surface, again
  // one rectangle.
  EXPECT_EQ(SelectClipRgn(picture.dc(), nullptr), SIMPLEREGION);
  GetClipBox(picture.dc(), &box);
  EXPECT_EQ(box.right, 20);
  EXPECT_EQ(box.bottom, 20);
  // This region shares no pixel with the surface, so the clip becomes empty, which is different
  // from having no clip.
  HRGN outside = CreateRectRgn(30, 30, 40, 40);
  EXPECT_EQ(SelectClipRgn(picture.dc(), outside), NULLREGION);
  RECT all{0, 0, 20, 20};
  FillRect(picture.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The picture starts white, so a single black pixel would mean that the empty clip let the fill
  // through.
  EXPECT_EQ(picture.countOf(0), 0);
  DeleteObject(outside);
}
