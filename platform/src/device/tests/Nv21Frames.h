// Frames for the video plane's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An NV21 frame of one colour.
inline std::vector<uint8_t> solidFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2, y);
  for (size_t i = static_cast<size_t>(width) * height; i + 1 < frame.size(); i += 2) {
    frame[i] = v;
    frame[i + 1] = u;
  }
  return frame;
}
