// Drawing ARGB pictures into a DC (the imaging substitute's Draw): straight alpha blending, scaling, source
// rectangles and clipping.
#include <gtest/gtest.h>

#include <vector>

#include "GdiTestSupport.h"
#include "gdi/DrawArgb.h"

using gditest::OffscreenPicture;

TEST(GdiDrawArgb, BlendsStraightAlphaOverTheDc) {
  OffscreenPicture picture(4, 1, RGB(255, 255, 255));
  // Opaque red, red at alpha 128, red at alpha 0 and opaque blue. Over white the second keeps red
  // at 255, while green falls to 255 * (255 - 128) / 255 = 127; the tolerance of 1 allows for
  // rounding. The third must leave white although its colour bits are set.
  const uint32_t pixels[4] = {0xFFFF0000u, 0x80FF0000u, 0x00FF0000u, 0xFF0000FFu};
  ASSERT_TRUE(platform::gdiDrawArgb(picture.dc(), pixels, 4, 1, 16, RECT{0, 0, 4, 1}, nullptr));
  EXPECT_EQ(picture.at(0, 0), 0xFF0000u);
  EXPECT_NEAR(static_cast<int>((picture.at(1, 0) >> 8) & 0xFF), 127, 1);
  EXPECT_EQ(picture.at(1, 0) >> 16, 0xFFu);
  EXPECT_EQ(picture.at(2, 0), 0xFFFFFFu);
  EXPECT_EQ(picture.at(3, 0), 0x0000FFu);
}

TEST(GdiDrawArgb, ScalesTheSourceRectangleIntoTheDestination) {
  // A 4 x 2 picture with a stride of 6 pixels; its right half is drawn doubled.
  std::vector<uint32_t> pixels(6 * 2, 0xFF00FF00u);
  // Red encodes the column and blue the row: column 2 gives 0x80, column 3 gives 0xC0. The two
  // padding pixels of each row stay green, so a wrong stride shows.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) pixels[y * 6 + x] = 0xFF000000u | static_cast<uint32_t>(x * 0x40 << 16) | y;
  OffscreenPicture picture(8, 8, RGB(0, 0, 0));
  RECT source{2, 0, 4, 2};
  // The stride is in bytes, 6 * 4 = 24. Each source pixel covers 2 x 2 destination pixels: (4, 4)
  // reads source (3, 1), which is 0xC00001, and (5, 1) is already past the exclusive right edge.
  ASSERT_TRUE(platform::gdiDrawArgb(picture.dc(), pixels.data(), 4, 2, 24, RECT{1, 1, 5, 5}, &source));
  EXPECT_EQ(picture.at(1, 1), 0x800000u);
  EXPECT_EQ(picture.at(2, 2), 0x800000u);
  EXPECT_EQ(picture.at(3, 1), 0xC00000u);
  EXPECT_EQ(picture.at(4, 4), 0xC00001u);
  EXPECT_EQ(picture.at(5, 1), 0u);
  EXPECT_EQ(picture.at(0, 0), 0u);
}

TEST(GdiDrawArgb, ClipsToTheDcAndRefusesBadPictures) {
  OffscreenPicture picture(4, 4, RGB(0, 0, 0));
  std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
  ASSERT_TRUE(platform::gdiDrawArgb(picture.dc(), pixels.data(), 16, 16, 64, RECT{-6, -6, 10, 10}, nullptr));
  EXPECT_EQ(picture.countOf(0xFFFFFF), 16);
  RECT outside{20, 20, 40, 40};
  // A source rectangle wholly outside the picture counts as success, unlike the bad arguments
  // below.
  EXPECT_TRUE(platform::gdiDrawArgb(picture.dc(), pixels.data(), 16, 16, 64, RECT{0, 0, 4, 4}, &outside));
  EXPECT_FALSE(platform::gdiDrawArgb(picture.dc(), nullptr, 16, 16, 64, RECT{0, 0, 4, 4}, nullptr));
  // A stride of 32 bytes cannot hold a row of 16 pixels, which takes 64.
  EXPECT_FALSE(platform::gdiDrawArgb(picture.dc(), pixels.data(), 16, 16, 32, RECT{0, 0, 4, 4}, nullptr));
  EXPECT_FALSE(platform::gdiDrawArgb(nullptr, pixels.data(), 16, 16, 64, RECT{0, 0, 4, 4}, nullptr));
}
