// Composes the phone's 800 x 480 screen from its layers, bottom to top: the window surfaces in z-order, the camera
// video plane wherever the windows' pixels equal its colour key, the playback video window, and the overlay plane.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/planes.h"
#include "platform/surface.h"

namespace host {

struct WindowLayer {
  std::shared_ptr<platform::Surface> surface;
  RECT rect{};  // where the surface's top-left pixel goes on the screen, and how much of it shows
};

struct ScreenLayers {
  std::vector<WindowLayer> windows;  // bottom first
  platform::VideoPlane::Frame video;
  platform::PlaybackPlane::Frame playback;
  bool overlayEnabled = false;
  // The committed overlay, kScreenWidth x kScreenHeight, or null.
  std::shared_ptr<const std::vector<uint32_t>> overlay;
  // The overlay plane's commit count, read before `overlay` (OverlayPlane::commits()).
  uint64_t overlayCommits = 0;
};

class Compositor {
 public:
  static constexpr int kWidth = platform::kScreenWidth;
  static constexpr int kHeight = platform::kScreenHeight;

  static constexpr uint32_t kRgbMask = 0x00FFFFFFu;
  static constexpr uint32_t kOpaque = 0xFF000000u;

  // Writes kWidth x kHeight opaque 0xFFRRGGBB words into `screen`. Where no window covers, the screen is black.
  static void compose(const ScreenLayers& layers, uint32_t* screen);

  // The steps of compose(), bottom to top, for a compositor that composes only part of the screen again.
  static void drawWindows(const ScreenLayers& layers, uint32_t* screen);  // every pixel: black where none covers
  // Whether the video frame shows, and the part of the screen it may show in.
  static bool videoShows(const platform::VideoPlane::Frame& video, RECT& visible);
  static void drawVideo(const platform::VideoPlane::Frame& video, uint32_t* screen);
  static void drawPlayback(const platform::PlaybackPlane::Frame& playback, uint32_t* screen);
  // The overlay's kWidth x kHeight pixels when it shows, else null.
  static const uint32_t* overlayShown(const ScreenLayers& layers);
  static void drawOverlay(const ScreenLayers& layers, uint32_t* screen);

  // Straight-alpha "source over" of one ARGB pixel onto an opaque one.
  static uint32_t blend(uint32_t over, uint32_t under) {
    const uint32_t alpha = over >> 24;
    const uint32_t rest = 255 - alpha;
    // Red and blue side by side, then green: each channel (over * alpha + under * rest) / 255, rounded.
    uint32_t redBlue = (over & 0x00FF00FFu) * alpha + (under & 0x00FF00FFu) * rest + 0x00800080u;
    redBlue = ((redBlue + ((redBlue >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t green = ((over >> 8) & 0xFFu) * alpha + ((under >> 8) & 0xFFu) * rest + 0x80u;
    green = ((green + (green >> 8)) >> 8) & 0xFFu;
    return 0xFF000000u | redBlue | (green << 8);
  }
};

}  // namespace host
