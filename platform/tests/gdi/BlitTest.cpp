// BitBlt, StretchBlt and PatBlt: copies between DIB sections of either row order and depth, the raster
// operations the system uses, and stretching compared with golden pictures.
#include <gtest/gtest.h>

#include <cstring>

#include "GdiTestSupport.h"

using gditest::OffscreenPicture;
using gditest::rgbOf;

namespace {

// A memory DC with a DIB section of its own layout, for the row-order and depth cases.
struct Dib {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  uint8_t* bits = nullptr;
  int width;
  int height;
  int bitsPerPixel;
  bool topDown;
  // Rows are padded to a multiple of four bytes: 6 pixels of 24 bits take 18 bytes, so the stride
  // is 20.
  int stride() const { return (width * bitsPerPixel / 8 + 3) & ~3; }

  Dib(int w, int h, int bpp, bool top) : width(w), height(h), bitsPerPixel(bpp), topDown(top) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // A negative height asks for top-down rows, a positive one for bottom-up.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, top ? -h : h, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
    void* memory = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    // This memory belongs to the bitmap, so bits is valid until the destructor deletes it.
    bits = static_cast<uint8_t*>(memory);
    previous = SelectObject(dc, bitmap);
  }
  ~Dib() {
    // The bitmap must leave the DC first, because GDI does not delete one that is still selected.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // Writes picture row `y` (0 = top) as the DIB's memory holds it.
  void put(int x, int y, uint32_t rgb) {
    // Bottom-up memory starts with the lowest row: with a height of 6, picture row 0 is memory row
    // 5.
    int memoryRow = topDown ? y : height - 1 - y;
    uint8_t* p = bits + memoryRow * stride() + x * (bitsPerPixel / 8);
    // Bytes lie as blue, green, red. At 32 bits the fourth byte is left alone, and get ignores it
    // too.
    p[0] = static_cast<uint8_t>(rgb);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb >> 16);
  }
  uint32_t get(int x, int y) const {
    int memoryRow = topDown ? y : height - 1 - y;
    const uint8_t* p = bits + memoryRow * stride() + x * (bitsPerPixel / 8);
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
};

// Column goes to red and row to green, so a swapped or shifted pixel shows: (2, 3) gives 0x203040.
// Coordinates must stay below 16 for each to fit its byte.
uint32_t gradient(int x, int y) { return (static_cast<uint32_t>(x * 16) << 16) | (static_cast<uint32_t>(y * 16) << 8) | 0x40; }

}  // namespace

struct DibLayout {
  const char* name;
  int bitsPerPixel;
  bool topDown;
};

class GdiDibLayouts : public testing::TestWithParam<DibLayout> {};

TEST_P(GdiDibLayouts, CopiesWhatTheApplicationWroteIntoTheBits) {
  Dib source(8, 6, GetParam().bitsPerPixel, GetParam().topDown);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) source.put(x, y, gradient(x, y));
  OffscreenPicture target(10, 10, RGB(0, 0, 0));
  // The copy covers columns 1 to 8 and rows 2 to 7, so the corners checked at the end must still
  // be black.
  ASSERT_TRUE(BitBlt(target.dc(), 1, 2, 8, 6, source.dc, 0, 0, SRCCOPY));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(target.at(x + 1, y + 2), gradient(x, y)) << x << "," << y;
  EXPECT_EQ(target.at(0, 0), 0u);
  EXPECT_EQ(target.at(9, 9), 0u);
}

TEST_P(GdiDibLayouts, DrawsIntoTheBitsInTheirOwnRowOrder) {
  Dib dib(6, 4, GetParam().bitsPerPixel, GetParam().topDown);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // Right and bottom are exclusive, so this fills picture row 0 alone. In a bottom-up section that
  // is the last row in memory.
  RECT topRow{0, 0, 6, 1};
  ASSERT_TRUE(FillRect(dib.dc, &topRow, red));
  ASSERT_NE(SetPixel(dib.dc, 5, 3, RGB(0, 0, 255)), static_cast<COLORREF>(-1));
  EXPECT_EQ(dib.get(0, 0), 0xFF0000u);
  EXPECT_EQ(dib.get(5, 0), 0xFF0000u);
  EXPECT_EQ(dib.get(0, 1), 0u);
  EXPECT_EQ(dib.get(5, 3), 0x0000FFu);
  // A COLORREF keeps red in the low byte while get returns red in the high one, so the same blue
  // is 0xFF0000 here and 0x0000FF above.
  EXPECT_EQ(GetPixel(dib.dc, 5, 3), RGB(0, 0, 255));
  DeleteObject(red);
}

INSTANTIATE_TEST_SUITE_P(Layouts, GdiDibLayouts,
                         testing::Values(DibLayout{"TopDown32", 32, true}, DibLayout{"BottomUp32", 32, false},
                                         DibLayout{"TopDown24", 24, true}, DibLayout{"BottomUp24", 24, false}),
                         [](const testing::TestParamInfo<DibLayout>& info) { return std::string(info.param.name); });

struct RopCase {
  const char* name;
  DWORD rop;
  uint32_t expected;  // for source 0x00F0F0 (rgb), destination 0x0F0FF0, brush 0x123456
};

class GdiRasterOps : public testing::TestWithParam<RopCase> {};

// Source, target and brush are each one flat colour, so a single inner pixel stands for the whole
// result.
TEST_P(GdiRasterOps, CombinePatternSourceAndDestination) {
  OffscreenPicture source(4, 4, RGB(0x00, 0xF0, 0xF0));
  OffscreenPicture target(4, 4, RGB(0x0F, 0x0F, 0xF0));
  HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
  SelectObject(target.dc(), brush);
  ASSERT_TRUE(BitBlt(target.dc(), 0, 0, 4, 4, source.dc(), 0, 0, GetParam().rop));
  EXPECT_EQ(target.at(2, 2), GetParam().expected);
  // The brush has to be replaced in the DC before it can be deleted.
  SelectObject(target.dc(), GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
}

// The three colours give a different result for each operation, so a mix-up shows. SRCINVERT, for
// example, gives 0x00F0F0 ^ 0x0F0FF0 = 0x0FFF00.
INSTANTIATE_TEST_SUITE_P(
    Operations, GdiRasterOps,
    testing::Values(RopCase{"SrcCopy", SRCCOPY, 0x00F0F0}, RopCase{"Blackness", BLACKNESS, 0x000000},
                    RopCase{"Whiteness", WHITENESS, 0xFFFFFF}, RopCase{"PatCopy", PATCOPY, 0x123456},
                    RopCase{"SrcAnd", SRCAND, 0x00F0F0 & 0x0F0FF0}, RopCase{"SrcPaint", SRCPAINT, 0x00F0F0 | 0x0F0FF0},
                    RopCase{"SrcInvert", SRCINVERT, 0x00F0F0 ^ 0x0F0FF0}, RopCase{"DstInvert", DSTINVERT, 0xF0F00F},
                    RopCase{"NotSrcCopy", NOTSRCCOPY, 0xFF0F0F}),
    [](const testing::TestParamInfo<RopCase>& info) { return std::string(info.param.name); });

TEST(GdiBlit, BlacknessNeedsNoSourceAndStopsAtTheSurface) {
  OffscreenPicture target(20, 20, RGB(200, 200, 200));
  // The rectangle is far larger than the surface and must be clipped to it: 20 x 20 leaves 400
  // black pixels.
  ASSERT_TRUE(BitBlt(target.dc(), 0, 0, 800, 800, nullptr, 0, 0, BLACKNESS));
  EXPECT_EQ(target.countOf(0), 400);
}

TEST(GdiBlit, OverlappingCopyWithinOneBitmapReadsTheOriginalPixels) {
  OffscreenPicture picture(8, 1, RGB(0, 0, 0));
  for (int x = 0; x < 8; ++x) SetPixel(picture.dc(), x, 0, RGB(x * 10, 0, 0));
  // Columns 0 to 5 move to 2 to 7. A plain left-to-right copy would read column 2 after
  // overwriting it, and column 4 would get 0 instead of 20.
  ASSERT_TRUE(BitBlt(picture.dc(), 2, 0, 6, 1, picture.dc(), 0, 0, SRCCOPY));
  for (int x = 2; x < 8; ++x) EXPECT_EQ(picture.at(x, 0), static_cast<uint32_t>((x - 2) * 10) << 16) << x;
}

TEST(GdiBlit, SourceOutsideItsBitmapCopiesOnlyTheOverlap) {
  OffscreenPicture source(4, 4, RGB(255, 0, 0));
  OffscreenPicture target(10, 10, RGB(0, 0, 255));
  // The source starts two columns and three rows before its bitmap, so its first pixel lands at
  // (2, 3) and its four columns and rows end before 6 and 7. The rest of the target keeps its
  // blue.
  ASSERT_TRUE(BitBlt(target.dc(), 0, 0, 10, 10, source.dc(), -2, -3, SRCCOPY));
  RECT box = target.inkBox(0x0000FF);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 3);
  EXPECT_EQ(box.right, 6);
  EXPECT_EQ(box.bottom, 7);
}

namespace {

void drawStretchSource(OffscreenPicture& source) {
  // Four coloured quadrants with a one-pixel white frame, so both scale and edges show.
  const COLORREF colours[4] = {RGB(220, 40, 40), RGB(40, 180, 60), RGB(40, 60, 220), RGB(240, 200, 40)};
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x) {
      // Numbers the quarters 0 and 1 along the top, 2 and 3 along the bottom: in an 8 x 6 source,
      // (5, 4) gives 1 + 2 = 3.
      int quadrant = (x >= source.width() / 2) + 2 * (y >= source.height() / 2);
      bool frame = x == 0 || y == 0 || x == source.width() - 1 || y == source.height() - 1;
      SetPixel(source.dc(), x, y, frame ? RGB(255, 255, 255) : colours[quadrant]);
    }
}

}  // namespace

struct StretchCase {
  const char* name;
  int mode;
  int width;
  int height;
  const char* golden;
};

class GdiStretch : public testing::TestWithParam<StretchCase> {};

TEST_P(GdiStretch, MatchesTheGoldenPicture) {
  OffscreenPicture source(8, 6);
  drawStretchSource(source);
  OffscreenPicture target(40, 30, RGB(0, 0, 0));
  // StretchBlt takes its mode from the destination DC, so it is set there and not on the source.
  SetStretchBltMode(target.dc(), GetParam().mode);
  // A negative width mirrors into the columns left of x.
  int x = GetParam().width < 0 ? 2 - GetParam().width : 2;
  // For a width of -32, x becomes 34 and the picture fills columns 2 to 33, the same span as the
  // unmirrored cases.
  ASSERT_TRUE(StretchBlt(target.dc(), x, 2, GetParam().width, GetParam().height, source.dc(), 0, 0, 8, 6, SRCCOPY));
  // The comparison returns a text, and an empty one means a match.
  EXPECT_EQ(gditest::compareWithGolden(target.picture(), GetParam().golden), "");
}

// An 8 x 6 source stretched to 32 x 24 grows four times in each direction.
INSTANTIATE_TEST_SUITE_P(Modes, GdiStretch,
                         testing::Values(StretchCase{"NearestUp", COLORONCOLOR, 32, 24, "stretch_nearest.png"},
                                         StretchCase{"BilinearUp", HALFTONE, 32, 24, "stretch_bilinear.png"},
                                         StretchCase{"NearestMirrored", COLORONCOLOR, -32, 24, "stretch_mirrored.png"}),
                         [](const testing::TestParamInfo<StretchCase>& info) { return std::string(info.param.name); });

TEST(GdiBlit, StretchKeepsEveryNearestSampleInsideTheDestination) {
  // 320 x 240 stretched to 640 x 480, as the review screen does: each source pixel becomes a 2 x 2 block.
  OffscreenPicture source(32, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) SetPixel(source.dc(), x, y, RGB(x * 8, y * 10, 0));
  // The source has no blue in it, so a target pixel the stretch missed would stand out.
  OffscreenPicture target(64, 48, RGB(0, 0, 255));
  ASSERT_TRUE(StretchBlt(target.dc(), 0, 0, 64, 48, source.dc(), 0, 0, 32, 24, SRCCOPY));
  // Halving the target position gives its source pixel: (63, 47) comes from (31, 23), the last
  // one.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(target.at(x, y), source.at(x / 2, y / 2)) << x << "," << y;
}

TEST(GdiBlit, PatBltRefusesOperationsThatNeedASource) {
  OffscreenPicture target(4, 4);
  SetLastError(0xdeadbeef);
  // PatBlt takes no source DC, so an operation that reads a source is refused, while BLACKNESS
  // below needs neither source nor brush.
  EXPECT_FALSE(PatBlt(target.dc(), 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(PatBlt(target.dc(), 0, 0, 4, 4, BLACKNESS));
  EXPECT_EQ(target.countOf(0), 16);
}
