#include <gtest/gtest.h>

#include <algorithm>

#include "Compositor.h"
#include "ScreenCompositor.h"

using host::Compositor;
using host::ScreenLayers;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kKey = 0x000F000F;

std::shared_ptr<platform::Surface> solid(int width, int height, uint32_t colour) {
  auto surface = std::make_shared<platform::Surface>(width, height);
  std::fill(surface->pixels.begin(), surface->pixels.end(), colour);
  return surface;
}

class CompositorTest : public testing::Test {
 protected:
  uint32_t at(int x, int y) const { return m_screen[static_cast<size_t>(y) * Compositor::kWidth + x]; }
  void compose() { Compositor::compose(m_layers, m_screen.data()); }

  ScreenLayers m_layers;
  std::vector<uint32_t> m_screen = std::vector<uint32_t>(static_cast<size_t>(Compositor::kWidth) * Compositor::kHeight);
};

TEST_F(CompositorTest, UpperWindowCoversLowerAndTheRestIsBlack) {
  m_layers.windows.push_back({solid(200, 100, kRed), RECT{0, 0, 200, 100}});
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
  auto pixels = std::make_shared<std::vector<uint32_t>>(200 * 100, kGreen);
  (*pixels)[0] = kBlue;  // the rectangle's top-left pixel
  m_layers.video.pixels = pixels;
  compose();
  EXPECT_EQ(at(c.x, c.y), c.expected);
}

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
  auto overlay = std::make_shared<std::vector<uint32_t>>(800 * 480, 0);
  (*overlay)[0] = 0xFFFF0000;   // over the playback window
  (*overlay)[20] = 0x80FF0000;  // half over the video
  m_layers.overlay = overlay;
  m_layers.overlayEnabled = true;
  compose();
  EXPECT_EQ(at(0, 0), kRed);
  EXPECT_EQ(at(1, 0), kBlue);
  EXPECT_EQ(at(20, 0), 0xFF807F00u);
  EXPECT_EQ(at(30, 0), kGreen);
  m_layers.overlayEnabled = false;
  compose();
  EXPECT_EQ(at(0, 0), kBlue);
}

}  // namespace

// The camera screen as the presenter composes it frame after frame: each step changes something, and the kept
// screen must then equal a whole composition of the same layers.
class ScreenCompositorTest : public testing::Test {
 protected:
  ScreenCompositorTest() {
    // The window: the colour key with a grey band on the right and an icon inside the viewfinder.
    m_window = solid(800, 800, 0xFF000000u | kKey);
    for (int y = 0; y < 800; ++y)
      for (int x = 720; x < 800; ++x) m_window->row(y)[x] = 0xFF202020u;
    for (int y = 20; y < 40; ++y)
      for (int x = 100; x < 130; ++x) m_window->row(y)[x] = kRed;
    m_layers.windows.push_back({m_window, RECT{0, 0, 800, 800}});
    m_layers.video.enabled = true;
    m_layers.video.screenRect = RECT{80, 0, 720, 480};
    m_layers.video.colourKey = kKey;
    newVideoFrame();
    // The overlay: clear, with a half-transparent and an opaque square over the viewfinder.
    m_overlay = std::make_shared<std::vector<uint32_t>>(800 * 480, 0u);
    for (int y = 200; y < 240; ++y)
      for (int x = 300; x < 340; ++x) (*m_overlay)[y * 800 + x] = x < 320 ? 0x80FFFFFFu : 0xFF00FF00u;
    m_layers.overlay = m_overlay;
    m_layers.overlayEnabled = true;
    m_layers.overlayCommits = 1;
  }

  void newVideoFrame() {
    ++m_frame;
    auto pixels = std::make_shared<std::vector<uint32_t>>(640 * 480);
    for (size_t i = 0; i < pixels->size(); ++i)
      (*pixels)[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u + m_frame);
    m_layers.video.pixels = pixels;
    m_layers.video.frameNumber = m_frame;
  }

  // Composes the step and compares with a whole composition into a screen that held something else.
  void step(const char* name, host::ScreenCompositor::Result expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(m_compositor.compose(m_layers, m_kept.data()), expected);
    std::vector<uint32_t> whole(m_kept.size(), 0xFF123456u);
    Compositor::compose(m_layers, whole.data());
    size_t differ = 0;
    for (size_t i = 0; i < whole.size(); ++i) differ += whole[i] != m_kept[i];
    EXPECT_EQ(differ, 0u);
  }

  ScreenLayers m_layers;
  std::shared_ptr<platform::Surface> m_window;
  std::shared_ptr<std::vector<uint32_t>> m_overlay;
  uint64_t m_frame = 0;
  host::ScreenCompositor m_compositor;
  std::vector<uint32_t> m_kept = std::vector<uint32_t>(static_cast<size_t>(Compositor::kWidth) * Compositor::kHeight);
};

using Result = host::ScreenCompositor::Result;

TEST_F(ScreenCompositorTest, NewVideoFramesWriteOnlyTheKeyedPixels) {
  step("first frame", Result::Full);
  step("nothing changed", Result::Unchanged);
  newVideoFrame();
  step("a new video frame", Result::Video);
  // The plane writes a frame into pixels no one holds any more: the same storage, a new frame number.
  auto& reused = const_cast<std::vector<uint32_t>&>(*m_layers.video.pixels);
  std::fill(reused.begin(), reused.end(), kBlue);
  m_layers.video.frameNumber = ++m_frame;
  step("a new frame in the same storage", Result::Video);
  // Where the window's icon is, the video never shows, and the overlay's squares stay blended over it.
  EXPECT_EQ(m_kept[30 * 800 + 110], kRed);
  EXPECT_EQ(m_kept[220 * 800 + 330], 0xFF00FF00u);
  EXPECT_EQ(m_kept[220 * 800 + 310], Compositor::blend(0x80FFFFFFu, kBlue));
  EXPECT_EQ(m_kept[300 * 800 + 400], kBlue);
}

TEST_F(ScreenCompositorTest, AnyOtherChangeComposesTheWholeScreen) {
  step("first frame", Result::Full);
  // The window draws a second icon where the key was, and says so.
  for (int y = 300; y < 320; ++y)
    for (int x = 500; x < 520; ++x) m_window->row(y)[x] = kGreen;
  ++m_window->changes;
  step("the window drew", Result::Full);
  newVideoFrame();
  step("a video frame after the drawing", Result::Video);
  EXPECT_EQ(m_kept[310 * 800 + 510], kGreen);

  std::fill(m_overlay->begin() + 100 * 800, m_overlay->begin() + 110 * 800, 0xFFFFFFFFu);
  ++m_layers.overlayCommits;
  step("the overlay was committed again", Result::Full);
  newVideoFrame();
  step("a video frame under the new overlay", Result::Video);

  m_layers.windows.back().rect = RECT{-10, 0, 790, 800};
  step("the window moved", Result::Full);
  m_layers.windows.push_back({solid(200, 100, kBlue), RECT{200, 100, 400, 200}});
  step("a window opened over the viewfinder", Result::Full);
  newVideoFrame();
  step("a video frame under the upper window", Result::Video);
  m_layers.windows.pop_back();
  step("the upper window closed", Result::Full);

  m_layers.playback.visible = true;
  m_layers.playback.screenRect = RECT{0, 0, 400, 240};
  m_layers.playback.pixels = std::make_shared<std::vector<uint32_t>>(400 * 240, kGreen);
  m_layers.playback.frameNumber = 1;
  step("the playback window over the video", Result::Full);
  newVideoFrame();
  step("a video frame under the playback window", Result::Full);
  m_layers.playback.visible = false;
  step("the playback window hidden", Result::Full);
  newVideoFrame();
  step("a video frame once the playback window is gone", Result::Video);

  m_layers.video.colourKey = 0x00FF00;
  step("another colour key", Result::Full);
  m_layers.video.enabled = false;
  step("the video plane off", Result::Full);
  newVideoFrame();
  step("a frame while the video plane is off", Result::Unchanged);
  m_layers.overlayEnabled = false;
  step("the overlay off", Result::Full);
}
