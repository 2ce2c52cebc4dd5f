#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ScreenCompositor.h"
#include "SurfaceTestSupport.h"

using host::Compositor;
using host::ScreenLayers;

namespace {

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

}  // namespace
