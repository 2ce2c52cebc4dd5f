/*
 * Checks how windows, camera video, playback and overlay are stacked into one screen buffer, by
 * composing small scenes and reading back single pixels. A test fills the fixture's layers, calls
 * compose() and probes the result with at(). Layers and buffer persist between two compose() calls
 * inside one test, but googletest builds a new fixture for each test, so nothing carries over to
 * the next. The blend cases call the blend function directly and need no screen.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Compositor.h"
#include "SurfaceTestSupport.h"

using host::Compositor;
using host::ScreenLayers;

namespace {

class CompositorTest : public testing::Test {
 protected:
  // Rows are stored one after another without padding. There is no bounds check, so x and y must
  // lie on the screen.
  uint32_t at(int x, int y) const { return m_screen[static_cast<size_t>(y) * Compositor::kWidth + x]; }
  void compose() { Compositor::compose(m_layers, m_screen.data()); }

  ScreenLayers m_layers;
  // Starts as zeros, which differ from the opaque black 0xFF000000, so a pixel that was never
  // written cannot pass for a composed black one.
  std::vector<uint32_t> m_screen = std::vector<uint32_t>(static_cast<size_t>(Compositor::kWidth) * Compositor::kHeight);
};

TEST_F(CompositorTest, UpperWindowCoversLowerAndTheRestIsBlack) {
  m_layers.windows.push_back({solid(200, 100, kRed), RECT{0, 0, 200, 100}});
  // Later entries in the list lie on top. Right and bottom edges are exclusive, so this window
  // covers columns 150 to 249 and rows 50 to 149.
  m_layers.windows.push_back({solid(100, 100, kBlue), RECT{150, 50, 250, 150}});
  compose();
  EXPECT_EQ(at(10, 10), kRed);
  EXPECT_EQ(at(160, 60), kBlue);  // overlap: the upper window
  EXPECT_EQ(at(199, 40), kRed);   // lower window outside the overlap
  EXPECT_EQ(at(240, 140), kBlue);
  EXPECT_EQ(at(300, 300), 0xFF000000u);
}

// The screen buffer is reused from frame to frame: what the last frame left must not show through.
TEST_F(CompositorTest, EveryPixelIsWrittenOverTheLastFrame) {
  std::fill(m_screen.begin(), m_screen.end(), kGreen);
  compose();
  EXPECT_EQ(std::count(m_screen.begin(), m_screen.end(), 0xFF000000u), static_cast<long>(m_screen.size()));
  // A full-screen window whose pixel store is short is not drawn; the screen is black, not what was there.
  std::fill(m_screen.begin(), m_screen.end(), kGreen);
  auto broken = solid(Compositor::kWidth, Compositor::kHeight, kRed);
  broken->pixels.resize(10);
  m_layers.windows.push_back({broken, RECT{0, 0, Compositor::kWidth, Compositor::kHeight}});
  compose();
  EXPECT_EQ(std::count(m_screen.begin(), m_screen.end(), 0xFF000000u), static_cast<long>(m_screen.size()));
}

TEST_F(CompositorTest, WindowIsClippedToTheScreenAndItsSurface) {
  // An 800 x 800 window partly off the left edge, its rectangle larger than its surface on the right.
  auto surface = solid(800, 800, kGreen);
  surface->row(0)[100] = kRed;  // surface (100, 0) lands at screen (0, 0)
  // Surface x is screen x plus 100: screen column 699 reads surface column 799, the last one, and
  // column 700 has no source although the rectangle reaches to 900.
  m_layers.windows.push_back({surface, RECT{-100, 0, 900, 800}});
  compose();
  EXPECT_EQ(at(0, 0), kRed);
  EXPECT_EQ(at(699, 479), kGreen);
  EXPECT_EQ(at(700, 0), 0xFF000000u);  // beyond the surface's 800 columns
}

TEST_F(CompositorTest, WindowPixelsWithoutAlphaShowOpaque) {
  m_layers.windows.push_back({solid(10, 10, 0x00123456), RECT{0, 0, 10, 10}});
  compose();
  EXPECT_EQ(at(5, 5), 0xFF123456u);
}

struct KeyCase {
  const char* name;
  uint32_t windowPixel;
  bool enabled;
  int x, y;
  uint32_t expected;
};

class ColourKey : public CompositorTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(ColourKey, VideoShowsOnlyThroughKeyPixelsInsideItsRectangle) {
  const KeyCase& c = GetParam();
  m_layers.windows.push_back({solid(800, 480, c.windowPixel), RECT{0, 0, 800, 480}});
  m_layers.video.enabled = c.enabled;
  m_layers.video.screenRect = RECT{100, 100, 300, 200};
  m_layers.video.colourKey = kKey;
  // The frame must hold exactly the rectangle's pixels, (300 - 100) x (200 - 100). Screen (150,
  // 150) reads index 50 * 200 + 50 = 10050, which is green; only (100, 100) reads index 0.
  auto pixels = std::make_shared<std::vector<uint32_t>>(200 * 100, kGreen);
  (*pixels)[0] = kBlue;  // the rectangle's top-left pixel
  m_layers.video.pixels = pixels;
  compose();
  EXPECT_EQ(at(c.x, c.y), c.expected);
}

// The key matches with or without an alpha byte. Column 300 is the first one outside the
// rectangle, so the key colour itself stays visible there.
INSTANTIATE_TEST_SUITE_P(Cases, ColourKey,
                         testing::Values(KeyCase{"KeyInside", 0xFF0F000F, true, 150, 150, kGreen},
                                         KeyCase{"KeyWithoutAlphaInside", kKey, true, 150, 150, kGreen},
                                         KeyCase{"FrameIsPlacedAtTheRectangle", kKey, true, 100, 100, kBlue},
                                         KeyCase{"KeyOutside", 0xFF0F000F, true, 50, 50, 0xFF0F000F},
                                         KeyCase{"KeyJustPastTheRectangle", 0xFF0F000F, true, 300, 150, 0xFF0F000F},
                                         KeyCase{"OtherColourInside", kRed, true, 150, 150, kRed},
                                         KeyCase{"PlaneDisabled", 0xFF0F000F, false, 150, 150, 0xFF0F000F}),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(CompositorTest, VideoOfTheWrongSizeIsNotShown) {
  m_layers.windows.push_back({solid(800, 480, kKey), RECT{0, 0, 800, 480}});
  m_layers.video.enabled = true;
  m_layers.video.screenRect = RECT{0, 0, 100, 100};
  m_layers.video.colourKey = kKey;
  // Ten pixels where the rectangle needs 100 x 100 = 10000: the video is left out and the window's
  // key colour shows, made opaque.
  m_layers.video.pixels = std::make_shared<std::vector<uint32_t>>(10, kGreen);
  compose();
  EXPECT_EQ(at(5, 5), 0xFF0F000Fu);
}

struct BlendCase {
  const char* name;
  uint32_t over, under, expected;
};

class OverlayBlend : public testing::TestWithParam<BlendCase> {};

TEST_P(OverlayBlend, BlendsStraightAlpha) {
  const BlendCase& c = GetParam();
  EXPECT_EQ(Compositor::blend(c.over, c.under), c.expected);
}

// Half: alpha 0x80 is 128 of 255, so red gives 128 (0x80) and the blue beneath keeps 127 (0x7F).
// The result is opaque in every case.
INSTANTIATE_TEST_SUITE_P(Cases, OverlayBlend,
                         testing::Values(BlendCase{"Transparent", 0x00FF0000, kBlue, kBlue},
                                         BlendCase{"Opaque", 0xFFFF0000, kBlue, kRed},
                                         BlendCase{"Half", 0x80FF0000, kBlue, 0xFF80007F},
                                         BlendCase{"QuarterWhiteOnBlack", 0x40FFFFFF, 0xFF000000, 0xFF404040}),
                         [](const testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

TEST_F(CompositorTest, OverlayIsAboveVideoAndPlaybackOnlyWhenEnabled) {
  m_layers.windows.push_back({solid(800, 480, kKey), RECT{0, 0, 800, 480}});
  m_layers.video.enabled = true;
  m_layers.video.screenRect = RECT{0, 0, 800, 480};
  m_layers.video.colourKey = kKey;
  m_layers.video.pixels = std::make_shared<std::vector<uint32_t>>(800 * 480, kGreen);
  m_layers.playback.visible = true;
  m_layers.playback.screenRect = RECT{0, 0, 10, 10};
  m_layers.playback.pixels = std::make_shared<std::vector<uint32_t>>(100, kBlue);
  // Zero words have zero alpha, so the overlay is clear except where a pixel is set below.
  auto overlay = std::make_shared<std::vector<uint32_t>>(800 * 480, 0);
  (*overlay)[0] = 0xFFFF0000;   // over the playback window
  (*overlay)[20] = 0x80FF0000;  // half over the video
  m_layers.overlay = overlay;
  m_layers.overlayEnabled = true;
  compose();
  EXPECT_EQ(at(0, 0), kRed);
  EXPECT_EQ(at(1, 0), kBlue);
  // Column 20 is past the 10-pixel playback window, so red at 128 of 255 mixes with the green
  // video: 0x80 red, 0x7F green.
  EXPECT_EQ(at(20, 0), 0xFF807F00u);
  EXPECT_EQ(at(30, 0), kGreen);
  // The overlay's pixels stay attached; the flag alone must take them off the screen and uncover
  // playback at (0, 0).
  m_layers.overlayEnabled = false;
  compose();
  EXPECT_EQ(at(0, 0), kBlue);
}

}  // namespace
