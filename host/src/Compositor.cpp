/*
 * Paints one screen of pixels from a set of layers, each step drawing over what the earlier ones
 * left in the same buffer. The order matters: the video step finds its place by comparing the
 * buffer with the colour key, so the windows must be there already and nothing else may cover them
 * yet. Each step clips its rectangle to the screen and moves its source start by the part cut off.
 * A layer with too few pixels, or for the planes a count that does not match exactly, is left out
 * whole.
 */
#include "Compositor.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace host {
namespace {

constexpr uint32_t kRgbMask = Compositor::kRgbMask;
constexpr uint32_t kOpaque = Compositor::kOpaque;

// Right and bottom are exclusive: left 10 and right 12 cover two columns.
struct Span {
  int left, top, right, bottom;
  bool empty() const { return right <= left || bottom <= top; }
};

// A rectangle from x = -20 to 100 becomes 0 to 100. One wholly off the screen, 900 to 950, becomes
// 900 to 800, which empty() catches.
Span clipToScreen(const RECT& rect) {
  return Span{std::max<int>(rect.left, 0), std::max<int>(rect.top, 0), std::min<int>(rect.right, Compositor::kWidth),
              std::min<int>(rect.bottom, Compositor::kHeight)};
}

// Answers whether the window was drawn.
bool drawWindow(const WindowLayer& layer, uint32_t* screen) {
  platform::Surface& surface = *layer.surface;
  // Held through the copy, so that the size and the pixels read belong to the same state of the
  // surface.
  std::lock_guard<std::mutex> guard(surface.mutex);
  // The visible part: the window rectangle, the surface's own size and the screen, whichever is smallest.
  RECT bounded = layer.rect;
  // A surface 100 wide in a rectangle from 50 to 250 shows up to 150; the rest keeps what lies
  // beneath.
  bounded.right = std::min<LONG>(bounded.right, layer.rect.left + surface.width);
  bounded.bottom = std::min<LONG>(bounded.bottom, layer.rect.top + surface.height);
  Span span = clipToScreen(bounded);
  if (span.empty() || surface.pixels.size() < static_cast<size_t>(surface.width) * surface.height) return false;
  const int width = span.right - span.left;
  for (int y = span.top; y < span.bottom; ++y) {
    // With rect.left at -20 the span begins at 0, so the copy starts at the surface's column 20.
    const uint32_t* source = surface.row(y - layer.rect.top) + (span.left - layer.rect.left);
    uint32_t* target = screen + static_cast<size_t>(y) * Compositor::kWidth + span.left;
    // The window's own alpha is ignored: the later steps count on an opaque screen.
    for (int x = 0; x < width; ++x) target[x] = source[x] | kOpaque;
  }
  return true;
}

// Whether the video frame shows, and where on the screen.
bool videoShows(const platform::VideoPlane::Frame& video, Span& span) {
  // The span is filled even when the answer is false. The pixel count has to match the unclipped
  // rectangle, because its width is the row stride when drawing.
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
  // The top byte is dropped on both sides of the comparison, since the window pixels on the screen
  // carry alpha 255.
  const uint32_t key = video.colourKey & kRgbMask;
  for (int y = span.top; y < span.bottom; ++y) {
    const uint32_t* __restrict source = video.pixels->data() + static_cast<size_t>(y - video.screenRect.top) * width +
                                        (span.left - video.screenRect.left);
    uint32_t* __restrict target = screen + static_cast<size_t>(y) * Compositor::kWidth + span.left;
    for (int x = 0; x < span.right - span.left; ++x) {
      // Written as a mask so the loop vectorises.
      const uint32_t under = target[x];
      // A match gives 0 - 1 = 0xFFFFFFFF, which takes the video pixel; otherwise the mask is 0 and
      // the window pixel stays.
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
  // No colour key here: the picture replaces windows and camera video alike. A span that is not
  // empty implies a positive width and height, so the casts after that test never see a negative
  // number.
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
  // The size is checked here so that the result can be indexed by any screen position.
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
  // 800 x 480 is 384000 pixels, a multiple of eight, so the last block ends exactly at the end of
  // the buffer.
  for (size_t block = 0; block < overlay.size(); block += kBlock) {
    uint32_t anyAlpha = 0;
    // The top byte of the combined words is zero only when all eight alphas are zero.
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

// The surface has to reach the far edges as well as the rectangle, since drawWindow() shows the
// smaller of the two. A surface 800 wide at left = -10 ends at 790 and does not cover.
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
  // Drawing is the last condition: if drawWindow() declines, the screen is still filled with
  // black, and the loop starts from this window again.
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
  drawOverlay(layers, screen);
}

void Compositor::drawWindows(const ScreenLayers& layers, uint32_t* screen) {
  host::drawWindows(layers, screen);
}

bool Compositor::videoShows(const platform::VideoPlane::Frame& video, RECT& visible) {
  Span span{};
  const bool shows = host::videoShows(video, span);
  // When the video does not show, this may be an inverted rectangle; use it only if the answer is
  // true.
  visible = RECT{span.left, span.top, span.right, span.bottom};
  return shows;
}

void Compositor::drawVideo(const platform::VideoPlane::Frame& video, uint32_t* screen) {
  host::drawVideo(video, screen);
}

void Compositor::drawPlayback(const platform::PlaybackPlane::Frame& playback, uint32_t* screen) {
  host::drawPlayback(playback, screen);
}

const uint32_t* Compositor::overlayShown(const ScreenLayers& layers) {
  return host::overlayShown(layers);
}

void Compositor::drawOverlay(const ScreenLayers& layers, uint32_t* screen) {
  if (layers.overlayEnabled && layers.overlay) host::drawOverlay(*layers.overlay, screen);
}

}  // namespace host
