#include "Compositor.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace host {
namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFFu;
constexpr uint32_t kOpaque = 0xFF000000u;

struct Span {
  int left, top, right, bottom;
  bool empty() const { return right <= left || bottom <= top; }
};

Span clipToScreen(const RECT& rect) {
  return Span{std::max<int>(rect.left, 0), std::max<int>(rect.top, 0), std::min<int>(rect.right, Compositor::kWidth),
              std::min<int>(rect.bottom, Compositor::kHeight)};
}

// Answers whether the window was drawn.
bool drawWindow(const WindowLayer& layer, uint32_t* screen) {
  platform::Surface& surface = *layer.surface;
  std::lock_guard<std::mutex> guard(surface.mutex);
  // The visible part: the window rectangle, the surface's own size and the screen, whichever is smallest.
  RECT bounded = layer.rect;
  bounded.right = std::min<LONG>(bounded.right, layer.rect.left + surface.width);
  bounded.bottom = std::min<LONG>(bounded.bottom, layer.rect.top + surface.height);
  Span span = clipToScreen(bounded);
  if (span.empty() || surface.pixels.size() < static_cast<size_t>(surface.width) * surface.height) return false;
  const int width = span.right - span.left;
  for (int y = span.top; y < span.bottom; ++y) {
    const uint32_t* source = surface.row(y - layer.rect.top) + (span.left - layer.rect.left);
    uint32_t* target = screen + static_cast<size_t>(y) * Compositor::kWidth + span.left;
    for (int x = 0; x < width; ++x) target[x] = source[x] | kOpaque;
  }
  return true;
}

// Whether the video frame shows, and where on the screen.
bool videoShows(const platform::VideoPlane::Frame& video, Span& span) {
  span = clipToScreen(video.screenRect);
  const int width = video.screenRect.right - video.screenRect.left;
  const int height = video.screenRect.bottom - video.screenRect.top;
  return video.enabled && video.pixels && !span.empty() && width > 0 && height > 0 &&
         video.pixels->size() == static_cast<size_t>(width) * static_cast<size_t>(height);
}

void drawVideo(const platform::VideoPlane::Frame& video, uint32_t* screen) {
  Span span{};
  if (!videoShows(video, span)) return;
  const int width = video.screenRect.right - video.screenRect.left;
  const uint32_t key = video.colourKey & kRgbMask;
  for (int y = span.top; y < span.bottom; ++y) {
    const uint32_t* __restrict source = video.pixels->data() + static_cast<size_t>(y - video.screenRect.top) * width +
                                        (span.left - video.screenRect.left);
    uint32_t* __restrict target = screen + static_cast<size_t>(y) * Compositor::kWidth + span.left;
    for (int x = 0; x < span.right - span.left; ++x) {
      // Written as a mask so the loop vectorises.
      const uint32_t under = target[x];
      const uint32_t keyed = 0u - static_cast<uint32_t>((under & kRgbMask) == key);
      target[x] = (under & ~keyed) | ((source[x] | kOpaque) & keyed);
    }
  }
}

void drawPlayback(const platform::PlaybackPlane::Frame& playback, uint32_t* screen) {
  const RECT& rect = playback.screenRect;
  Span span = clipToScreen(rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (!playback.visible || !playback.pixels || span.empty() ||
      playback.pixels->size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return;
  for (int y = span.top; y < span.bottom; ++y) {
    const uint32_t* source =
        playback.pixels->data() + static_cast<size_t>(y - rect.top) * width + (span.left - rect.left);
    uint32_t* target = screen + static_cast<size_t>(y) * Compositor::kWidth + span.left;
    for (int x = 0; x < span.right - span.left; ++x) target[x] = source[x] | kOpaque;
  }
}

// The overlay to blend, or null.
const uint32_t* overlayShown(const ScreenLayers& layers) {
  if (!layers.overlayEnabled || !layers.overlay ||
      layers.overlay->size() != static_cast<size_t>(Compositor::kWidth) * Compositor::kHeight)
    return nullptr;
  return layers.overlay->data();
}

void drawOverlay(const std::vector<uint32_t>& overlay, uint32_t* __restrict screen) {
  if (overlay.size() != static_cast<size_t>(Compositor::kWidth) * Compositor::kHeight) return;
  const uint32_t* __restrict pixels = overlay.data();
  // Most of the overlay is usually clear: skip blocks of eight transparent pixels at a time.
  constexpr size_t kBlock = 8;
  for (size_t block = 0; block < overlay.size(); block += kBlock) {
    uint32_t anyAlpha = 0;
    for (size_t i = 0; i < kBlock; ++i) anyAlpha |= pixels[block + i];
    if ((anyAlpha >> 24) == 0) continue;
    for (size_t i = block; i < block + kBlock; ++i) {
      const uint32_t over = pixels[i];
      const uint32_t alpha = over >> 24;
      if (alpha == 0) continue;
      screen[i] = alpha == 255 ? over : Compositor::blend(over, screen[i]);
    }
  }
}

bool coversScreen(const WindowLayer& layer) {
  const platform::Surface& surface = *layer.surface;
  return layer.rect.left <= 0 && layer.rect.top <= 0 && layer.rect.right >= Compositor::kWidth &&
         layer.rect.bottom >= Compositor::kHeight && layer.rect.left + surface.width >= Compositor::kWidth &&
         layer.rect.top + surface.height >= Compositor::kHeight;
}

// The windows alone, bottom to top.
void drawWindows(const ScreenLayers& layers, uint32_t* screen) {
  // Every pixel is written: black where no window covers; a full-screen window at the bottom covers it all.
  size_t first = 0;
  if (!layers.windows.empty() && layers.windows.front().surface && coversScreen(layers.windows.front()) &&
      drawWindow(layers.windows.front(), screen)) {
    first = 1;
  } else {
    std::fill(screen, screen + static_cast<size_t>(Compositor::kWidth) * Compositor::kHeight, kOpaque);
  }
  for (size_t i = first; i < layers.windows.size(); ++i) {
    if (layers.windows[i].surface) drawWindow(layers.windows[i], screen);
  }
}

}  // namespace

void Compositor::compose(const ScreenLayers& layers, uint32_t* screen) {
  drawWindows(layers, screen);
  drawVideo(layers.video, screen);
  drawPlayback(layers.playback, screen);
  if (layers.overlayEnabled && layers.overlay) drawOverlay(*layers.overlay, screen);
}

bool ScreenCompositor::sameWindows(const std::vector<WindowState>& a, const std::vector<WindowState>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const RECT &r = a[i].rect, &s = b[i].rect;
    if (a[i].surface != b[i].surface || a[i].changes != b[i].changes || r.left != s.left || r.top != s.top ||
        r.right != s.right || r.bottom != s.bottom)
      return false;
  }
  return true;
}

bool ScreenCompositor::samePlane(const PlaneState& a, const PlaneState& b, bool withFrame) {
  const RECT &r = a.rect, &s = b.rect;
  if (a.shown != b.shown || a.colourKey != b.colourKey || (a.pixels == nullptr) != (b.pixels == nullptr) ||
      r.left != s.left || r.top != s.top || r.right != s.right || r.bottom != s.bottom)
    return false;
  return !withFrame || (a.pixels == b.pixels && a.frameNumber == b.frameNumber);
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
  const void* overlayPixels = layers.overlayEnabled ? layers.overlay.get() : nullptr;
  const bool sameRest = m_valid && sameWindows(m_gathered, m_windows) && samePlane(playback, m_playback, true) &&
                        layers.overlayEnabled == m_overlayEnabled && overlayPixels == m_overlayPixels &&
                        layers.overlayCommits == m_overlayCommits && samePlane(video, m_video, false);
  Span span{};
  const bool videoShown = videoShows(layers.video, span);
  Result result = Result::Full;
  if (sameRest && (samePlane(video, m_video, true) || (!videoShown && !m_videoShown))) {
    result = Result::Unchanged;  // nothing changed, or only frames of a video that does not show
  } else if (sameRest && videoShown && m_videoShown && m_videoRuns) {
    this->video(layers, screen);
    result = Result::Video;
  }
  if (result == Result::Full) {
    full(layers, screen);
    m_windows.swap(m_gathered);
    m_playback = playback;
    m_overlayEnabled = layers.overlayEnabled;
    m_overlayPixels = overlayPixels;
    m_overlayCommits = layers.overlayCommits;
    m_valid = true;
  }
  m_video = video;
  m_videoShown = videoShown;
  return result;
}

void ScreenCompositor::full(const ScreenLayers& layers, uint32_t* screen) {
  drawWindows(layers, screen);
  // Where the windows show the colour key, before the video goes over them.
  m_runs.clear();
  m_videoRuns = false;
  const platform::VideoPlane::Frame& video = layers.video;
  Span span{};
  if (videoShows(video, span)) {
    const Span playback = clipToScreen(layers.playback.screenRect);
    const Span under{std::max(span.left, playback.left), std::max(span.top, playback.top),
                     std::min(span.right, playback.right), std::min(span.bottom, playback.bottom)};
    if (!layers.playback.visible || !layers.playback.pixels || under.empty()) {
      m_videoRuns = true;
      const uint32_t key = video.colourKey & kRgbMask;
      const uint32_t* overlay = overlayShown(layers);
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
  drawVideo(video, screen);
  drawPlayback(layers.playback, screen);
  if (layers.overlayEnabled && layers.overlay) drawOverlay(*layers.overlay, screen);
}

void ScreenCompositor::video(const ScreenLayers& layers, uint32_t* __restrict screen) const {
  const uint32_t* __restrict pixels = layers.video.pixels->data();
  const uint32_t* overlay = overlayShown(layers);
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
      const uint32_t under = source[i] | kOpaque;
      target[i] = alpha == 0 ? under : alpha == 255 ? over[i] : Compositor::blend(over[i], under);
    }
  }
}

}  // namespace host
