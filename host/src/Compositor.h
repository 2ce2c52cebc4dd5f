// Composes the phone's 800 x 480 screen from its layers, bottom to top: the window surfaces in z-order, the camera
// video plane wherever the windows' pixels equal its colour key, the playback video window, and the overlay plane.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/surface.h"
#include "platform/planes.h"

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
};

class Compositor {
 public:
  static constexpr int kWidth = platform::kScreenWidth;
  static constexpr int kHeight = platform::kScreenHeight;

  // Writes kWidth x kHeight opaque 0xFFRRGGBB words into `screen`. Where no window covers, the screen is black.
  static void compose(const ScreenLayers& layers, uint32_t* screen);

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
