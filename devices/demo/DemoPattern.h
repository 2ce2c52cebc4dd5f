// The demo's test pattern: where each colour goes, so the program and its end-to-end test agree.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace demo {

constexpr int kBarCount = 8;
constexpr int kBarWidth = 100;
constexpr int kBarHeight = 160;
// White, yellow, cyan, green, magenta, red, blue, black as 0x00RRGGBB.
constexpr uint32_t kBars[kBarCount] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

constexpr uint32_t kColourKey = 0x0F000F;
constexpr RECT kVideoRect = {0, 160, 400, 480};
constexpr uint32_t kPanelColour = 0x808080;
constexpr RECT kPanelRect = {400, 160, 800, 480};
// A white square at half alpha on the overlay plane, over the panel.
constexpr RECT kOverlayRect = {650, 360, 750, 460};
constexpr uint32_t kOverlayPixel = 0x80FFFFFF;
constexpr uint32_t kMarkerColour = 0xFF0000;
constexpr int kMarkerSize = 10;

// The video frame: four quadrants, red, green, blue and white, in NV21 (full-range BT.601).
constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;
std::vector<uint8_t> videoFrame();

}  // namespace demo
