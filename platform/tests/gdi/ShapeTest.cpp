// Pens, brushes and shapes: exact pixels for rectangles, lines, wide and dotted pens and the checkerboard
// pattern brush, and a golden picture of all of them together.
#include <gtest/gtest.h>

#include "GdiTestSupport.h"

using gditest::OffscreenPicture;
using gditest::rgbOf;

namespace {

// The tests draw with GDI calls on a fresh OffscreenPicture, then read pixels back and compare
// them with values worked out by hand, or with a stored picture. Colours go in as COLORREF, red in
// the low byte, and come out of the picture as 0xRRGGBB, so RGB(255, 0, 0) reads as 0xFF0000;
// rgbOf turns the first form into the second. Pens and brushes selected into the DC are swapped
// for stock ones before they are deleted, while a brush handed straight to FillRect needs no swap.
constexpr COLORREF kKey = 0x0F000F;  // the colour key the viewfinder paints

// The 8 x 8 checkerboard as the resource manager makes it: rows 0xAA and 0x55, one 16-bit word each.
HBITMAP checkerboard() {
  // CreateBitmap wants each row padded to 16 bits, so the eight pixels take one byte and a zero
  // follows. The high bit is the leftmost pixel: 0xAA is 10101010, which makes (0, 0) a one bit
  // and (1, 0) a zero bit.
  static const BYTE rows[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  return CreateBitmap(8, 8, 1, 1, rows);
}

}  // namespace

TEST(GdiShapes, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  OffscreenPicture picture(12, 10, RGB(0, 0, 255));
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  SelectObject(picture.dc(), green);
  ASSERT_TRUE(Rectangle(picture.dc(), 2, 2, 8, 6));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      // Right and bottom are exclusive: Rectangle(2, 2, 8, 6) covers columns 2 to 7 and rows 2 to
      // 5. The outline, in the DC's default black pen, lies inside that area and not around it.
      bool inside = x >= 2 && x < 8 && y >= 2 && y < 6;
      bool edge = inside && (x == 2 || x == 7 || y == 2 || y == 5);
      uint32_t expected = edge ? 0x000000 : inside ? 0x00FF00 : 0x0000FF;
      ASSERT_EQ(picture.at(x, y), expected) << x << "," << y;
    }
  // GDI does not delete an object that is still selected into a DC, so a stock brush takes its
  // place first.
  SelectObject(picture.dc(), GetStockObject(WHITE_BRUSH));
  DeleteObject(green);
}

TEST(GdiShapes, RectangleWithTheNullPenFillsOnePixelLess) {
  OffscreenPicture picture(12, 10, RGB(0, 0, 255));
  SelectObject(picture.dc(), GetStockObject(NULL_PEN));
  SelectObject(picture.dc(), GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(Rectangle(picture.dc(), 2, 2, 8, 6));
  // inkBox bounds the pixels that differ from the given background, with right and bottom
  // exclusive. Without an outline the last column and row are left out: columns 2 to 6 and rows 2
  // to 4 are filled, hence 7 and 5.
  RECT box = picture.inkBox(0x0000FF);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 2);
  EXPECT_EQ(box.right, 7);
  EXPECT_EQ(box.bottom, 5);
}

TEST(GdiShapes, LineToStopsBeforeItsEndPointAndMovesThere) {
  OffscreenPicture picture(10, 3, RGB(255, 255, 255));
  MoveToEx(picture.dc(), 1, 1, nullptr);
  ASSERT_TRUE(LineTo(picture.dc(), 6, 1));
  for (int x = 0; x < 10; ++x) EXPECT_EQ(picture.at(x, 1), (x >= 1 && x < 6) ? 0u : 0xFFFFFFu) << x;
  POINT position{};
  // MoveToEx hands back the position it replaces, which is the way to read where LineTo left off.
  // That is the end point (6, 1), although pixel 6 itself was not drawn.
  MoveToEx(picture.dc(), 0, 0, &position);
  EXPECT_EQ(position.x, 6);
  EXPECT_EQ(position.y, 1);
}

TEST(GdiShapes, TwoPixelPenCoversTheLineAndTheRowAbove) {
  OffscreenPicture picture(10, 8, RGB(255, 255, 255));
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
  SelectObject(picture.dc(), pen);
  MoveToEx(picture.dc(), 2, 4, nullptr);
  LineTo(picture.dc(), 8, 4);
  RECT box = picture.inkBox(0xFFFFFF);
  // The line runs from x 2 to 8 on row 4. The wide pen inks rows 3 and 4 and reaches one column
  // before the start, so the box covers columns 1 to 7.
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.top, 3);
  EXPECT_EQ(box.right, 8);
  EXPECT_EQ(box.bottom, 5);
  EXPECT_EQ(picture.at(4, 3), 0xFF0000u);
  EXPECT_EQ(picture.at(4, 4), 0xFF0000u);
  SelectObject(picture.dc(), GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

struct StyleCase {
  const char* name;
  int style;
  const char* pattern;  // one character a pixel: '#' drawn, '.' not
};

class GdiPenStyles : public testing::TestWithParam<StyleCase> {};

TEST_P(GdiPenStyles, RepeatAlongTheLine) {
  OffscreenPicture picture(30, 1, RGB(0, 0, 0));
  HPEN pen = CreatePen(GetParam().style, 1, RGB(255, 255, 255));
  SelectObject(picture.dc(), pen);
  MoveToEx(picture.dc(), 0, 0, nullptr);
  // The end point is not drawn, so a line to x 30 covers exactly the 30 pixels of the picture.
  // White on black lets any non-zero pixel count as drawn.
  LineTo(picture.dc(), 30, 0);
  std::string drawn;
  for (int x = 0; x < 30; ++x) drawn += picture.at(x, 0) ? '#' : '.';
  EXPECT_EQ(drawn, GetParam().pattern);
  SelectObject(picture.dc(), GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

// A dot is three pixels on and three off, so the period of 6 fits five times into 30. A dash is 18
// on and 6 off, so the line ends 6 pixels into the second dash.
INSTANTIATE_TEST_SUITE_P(Styles, GdiPenStyles,
                         testing::Values(StyleCase{"Solid", PS_SOLID, "##############################"},
                                         StyleCase{"Dot", PS_DOT, "###...###...###...###...###..."},
                                         StyleCase{"Dash", PS_DASH, "##################......######"},
                                         StyleCase{"Null", PS_NULL, ".............................."}),
                         [](const testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

TEST(GdiShapes, MonochromePatternTakesTextColourForZeroBitsAndBackgroundForOnes) {
  OffscreenPicture picture(16, 12, RGB(255, 255, 255));
  HBITMAP pattern = checkerboard();
  HBRUSH brush = CreatePatternBrush(pattern);
  ASSERT_NE(brush, nullptr);
  SetTextColor(picture.dc(), RGB(0, 0, 0));
  SetBkColor(picture.dc(), kKey);
  RECT all{0, 0, 16, 12};
  ASSERT_TRUE(FillRect(picture.dc(), &all, brush));
  // One bits lie where x + y is even and take the background colour, here the key. The area is
  // larger than the 8 x 8 pattern, so the loop also checks that it repeats without a break in both
  // directions.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(picture.at(x, y), (x + y) % 2 == 0 ? rgbOf(kKey) : 0u) << x << "," << y;
  EXPECT_EQ(picture.countOf(rgbOf(kKey)), 16 * 12 / 2);

  // The colours are the DC's at drawing time, and the brush origin moves the pattern.
  SetTextColor(picture.dc(), RGB(255, 0, 0));
  // With the origin at x 1, pixel 0 takes pattern column 7, a zero bit drawn in the new red text
  // colour, and pixel 1 takes column 0, a one bit.
  SetBrushOrgEx(picture.dc(), 1, 0, nullptr);
  ASSERT_TRUE(FillRect(picture.dc(), &all, brush));
  EXPECT_EQ(picture.at(0, 0), 0xFF0000u);
  EXPECT_EQ(picture.at(1, 0), rgbOf(kKey));
  DeleteObject(brush);
  DeleteObject(pattern);
}

TEST(GdiShapes, PatternBrushSurvivesItsBitmap) {
  OffscreenPicture picture(4, 4, RGB(255, 255, 255));
  HBITMAP pattern = checkerboard();
  HBRUSH brush = CreatePatternBrush(pattern);
  DeleteObject(pattern);
  SetBkColor(picture.dc(), kKey);
  RECT all{0, 0, 4, 4};
  ASSERT_TRUE(FillRect(picture.dc(), &all, brush));
  // Half of the 16 pixels are one bits, so 8 show the key even though the bitmap is already
  // deleted.
  EXPECT_EQ(picture.countOf(rgbOf(kKey)), 8);
  DeleteObject(brush);
}

TEST(GdiShapes, AllShapesMatchTheGoldenPicture) {
  OffscreenPicture picture(96, 64, RGB(0xC9, 0xC9, 0xC9));
  HDC dc = picture.dc();
  HBRUSH yellow = CreateSolidBrush(RGB(240, 200, 40));
  HPEN red2 = CreatePen(PS_SOLID, 2, RGB(220, 30, 30));
  HPEN whiteDots = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
  HPEN blueDash = CreatePen(PS_DASH, 1, RGB(30, 30, 220));
  HBITMAP pattern = checkerboard();
  HBRUSH checker = CreatePatternBrush(pattern);

  SelectObject(dc, yellow);
  Rectangle(dc, 4, 4, 28, 20);
  RoundRect(dc, 34, 4, 62, 24, 20, 20);
  Ellipse(dc, 68, 4, 92, 24);
  SelectObject(dc, red2);
  MoveToEx(dc, 4, 30, nullptr);
  LineTo(dc, 40, 44);
  POINT bracket[3] = {{50, 40}, {50, 30}, {60, 30}};
  Polyline(dc, bracket, 3);
  SelectObject(dc, whiteDots);
  // The null brush leaves the inside of the dotted rectangle untouched, so just its outline
  // appears.
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 66, 30, 92, 46);
  SelectObject(dc, blueDash);
  MoveToEx(dc, 4, 50, nullptr);
  LineTo(dc, 92, 50);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, kKey);
  SelectObject(dc, checker);
  SelectObject(dc, GetStockObject(NULL_PEN));
  // With the null pen the last column and row drop out, leaving columns 4 to 91 and rows 54 to 61:
  // eleven whole patterns wide and one high.
  Rectangle(dc, 4, 54, 93, 63);

  EXPECT_EQ(gditest::compareWithGolden(picture.picture(), "shapes.png"), "");
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  // The casts give the braced list one element type, which the loop needs because brushes, pens
  // and bitmaps have different handle types.
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(yellow), static_cast<HGDIOBJ>(red2), static_cast<HGDIOBJ>(whiteDots),
                         static_cast<HGDIOBJ>(blueDash), static_cast<HGDIOBJ>(checker), static_cast<HGDIOBJ>(pattern)})
    DeleteObject(object);
}
