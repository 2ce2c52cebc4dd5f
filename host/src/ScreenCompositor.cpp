/*
 * Keeps a composed screen up to date with as little drawing as it can. Each call compares the
 * layers with those remembered from earlier calls and then draws nothing, only the camera video's
 * pixels, or everything. A full pass notes, between drawing the windows and the video, the runs of
 * pixels where the colour key shows; while only the video frame changes, later calls copy it
 * through those runs. The caller must pass the same buffer each time with its contents untouched,
 * because the shorter paths leave all other pixels as they are.
 */
#include "ScreenCompositor.h"

#include <algorithm>
#include <atomic>

namespace host {
namespace {

constexpr uint32_t kRgbMask = Compositor::kRgbMask;
constexpr uint32_t kOpaque = Compositor::kOpaque;

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool empty(const RECT& rect) {
  return rect.right <= rect.left || rect.bottom <= rect.top;
}

RECT clipToScreen(const RECT& rect) {
  return RECT{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, Compositor::kWidth),
              std::min<LONG>(rect.bottom, Compositor::kHeight)};
}

}  // namespace

// Compares surface addresses and change counts, not pixels. The order counts too, as it decides
// which window covers which.
bool ScreenCompositor::sameWindows(const std::vector<WindowState>& a, const std::vector<WindowState>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].surface != b[i].surface || a[i].changes != b[i].changes || !sameRect(a[i].rect, b[i].rect)) return false;
  }
  return true;
}

// Placement ignores which frame is held, so a new picture in the same place still counts as the
// same. A picture that appears or goes away is a difference either way.
bool ScreenCompositor::samePlane(const PlaneState& a, const PlaneState& b, Compare compare) {
  if (a.shown != b.shown || a.colourKey != b.colourKey || (a.pixels == nullptr) != (b.pixels == nullptr) ||
      !sameRect(a.rect, b.rect))
    return false;
  return compare == Compare::Placement || (a.pixels == b.pixels && a.frameNumber == b.frameNumber);
}

ScreenCompositor::Result ScreenCompositor::compose(const ScreenLayers& layers, uint32_t* screen) {
  // The counts are read before any pixels: a change announced meanwhile shows in the next frame.
  m_gathered.clear();
  for (const WindowLayer& layer : layers.windows) {
    m_gathered.push_back(WindowState{layer.surface.get(), layer.rect,
                                     layer.surface ? layer.surface->changes.load(std::memory_order_acquire) : 0});
  }
  const PlaneState video{layers.video.enabled, layers.video.screenRect, layers.video.colourKey,
                         layers.video.pixels.get(), layers.video.frameNumber};
  const PlaneState playback{layers.playback.visible, layers.playback.screenRect, 0, layers.playback.pixels.get(),
                            layers.playback.frameNumber};
  // The address alone cannot show a change, as a freed buffer's address may be used again; the
  // commit count is compared beside it.
  const void* overlayPixels = layers.overlayEnabled ? layers.overlay.get() : nullptr;
  const bool sameRest = m_valid && sameWindows(m_gathered, m_windows) &&
                        samePlane(playback, m_playback, Compare::PlacementAndFrame) &&
                        layers.overlayEnabled == m_overlayEnabled && overlayPixels == m_overlayPixels &&
                        layers.overlayCommits == m_overlayCommits && samePlane(video, m_video, Compare::Placement);
  RECT visible{};
  const bool videoShown = Compositor::videoShows(layers.video, visible);
  Result result = Result::Full;
  // A video that showed last time and no longer does, say because its pixel count stopped
  // matching, falls through to a full pass, which removes its old picture.
  if (sameRest && (samePlane(video, m_video, Compare::PlacementAndFrame) || (!videoShown && !m_videoShown))) {
    result = Result::Unchanged;  // nothing changed, or only frames of a video that does not show
  } else if (sameRest && videoShown && m_videoShown && m_videoRuns) {
    // The local `video` hides the method of that name, hence `this->`.
    this->video(layers, screen);
    result = Result::Video;
  }
  if (result == Result::Full) {
    full(layers, screen);
    // The swap keeps both vectors' storage for reuse; the old list is cleared at the next call.
    // The shorter paths need no such update, since they run only when these values are equal.
    m_windows.swap(m_gathered);
    m_playback = playback;
    m_overlayEnabled = layers.overlayEnabled;
    m_overlayPixels = overlayPixels;
    m_overlayCommits = layers.overlayCommits;
    m_valid = true;
  }
  // Stored on every path, so that the same frame offered again compares as unchanged.
  m_video = video;
  m_videoShown = videoShown;
  return result;
}

void ScreenCompositor::full(const ScreenLayers& layers, uint32_t* screen) {
  // The key has to be looked for right after this step: drawVideo() overwrites the pixels that
  // hold it.
  Compositor::drawWindows(layers, screen);
  // Where the windows show the colour key, before the video goes over them.
  m_runs.clear();
  m_videoRuns = false;
  const platform::VideoPlane::Frame& video = layers.video;
  RECT span{};
  if (Compositor::videoShows(video, span)) {
    const RECT playback = clipToScreen(layers.playback.screenRect);
    const RECT under{std::max(span.left, playback.left), std::max(span.top, playback.top),
                     std::min(span.right, playback.right), std::min(span.bottom, playback.bottom)};
    // Runs do not record where playback covers the video. If the two overlap, m_videoRuns stays
    // false and every new video frame takes a full pass.
    if (!layers.playback.visible || !layers.playback.pixels || empty(under)) {
      m_videoRuns = true;
      const uint32_t key = video.colourKey & kRgbMask;
      const uint32_t* overlay = Compositor::overlayShown(layers);
      const int width = video.screenRect.right - video.screenRect.left;
      for (int y = span.top; y < span.bottom; ++y) {
        const uint32_t rowStart = static_cast<uint32_t>(y) * Compositor::kWidth;
        const int videoRow = (y - video.screenRect.top) * width;
        int x = span.left;
        while (x < span.right) {
          if ((screen[rowStart + x] & kRgbMask) != key) {
            ++x;
            continue;
          }
          const bool over = overlay && (overlay[rowStart + x] >> 24) != 0;
          int end = x + 1;
          // A run ends where the key ends or where the overlay changes between clear and not
          // clear. Key pixels in columns 10 to 19 with overlay from 15 on give two runs of five.
          while (end < span.right && (screen[rowStart + end] & kRgbMask) == key &&
                 (overlay && (overlay[rowStart + end] >> 24) != 0) == over)
            ++end;
          m_runs.push_back(KeyedRun{rowStart + static_cast<uint32_t>(x),
                                    static_cast<uint32_t>(videoRow + x - video.screenRect.left),
                                    static_cast<uint32_t>(end - x), over});
          x = end;
        }
      }
    }
  }
  Compositor::drawVideo(video, screen);
  Compositor::drawPlayback(layers.playback, screen);
  Compositor::drawOverlay(layers, screen);
}

void ScreenCompositor::video(const ScreenLayers& layers, uint32_t* __restrict screen) const {
  // The run offsets fit this frame too: compose() comes here only when the rectangle is unchanged
  // and videoShows() has matched the pixel count to it.
  const uint32_t* __restrict pixels = layers.video.pixels->data();
  const uint32_t* overlay = Compositor::overlayShown(layers);
  for (const KeyedRun& run : m_runs) {
    const uint32_t* __restrict source = pixels + run.video;
    uint32_t* __restrict target = screen + run.screen;
    if (!run.overlay || !overlay) {
      for (uint32_t i = 0; i < run.length; ++i) target[i] = source[i] | kOpaque;
      continue;
    }
    const uint32_t* over = overlay + run.screen;
    for (uint32_t i = 0; i < run.length; ++i) {
      const uint32_t alpha = over[i] >> 24;
      // Blends over the new video pixel, not over the screen, which already holds the overlay
      // mixed with the previous frame.
      const uint32_t under = source[i] | kOpaque;
      target[i] = alpha == 0 ? under : alpha == 255 ? over[i] : Compositor::blend(over[i], under);
    }
  }
}

}  // namespace host
