/*
 * Builds one NV21 frame in memory, a full plane of luma bytes followed by interleaved chroma bytes
 * at half resolution, with one flat colour in each quarter.
 */
#include "DemoPattern.h"

namespace demo {

std::vector<uint8_t> videoFrame() {
  struct Yuv {
    uint8_t y, u, v;
  };
  // Top left red, top right green, bottom left blue, bottom right white.
  const Yuv quadrants[4] = {{76, 85, 255}, {150, 44, 21}, {29, 255, 107}, {255, 128, 128}};
  // 320 x 240 gives 76800 luma bytes plus 38400 chroma bytes, 115200 in all.
  std::vector<uint8_t> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight * 3 / 2);
  auto quadrant = [](int x, int y) { return (y >= kFrameHeight / 2 ? 2 : 0) + (x >= kFrameWidth / 2 ? 1 : 0); };
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) frame[static_cast<size_t>(y) * kFrameWidth + x] = quadrants[quadrant(x, y)].y;
  uint8_t* chroma = frame.data() + static_cast<size_t>(kFrameWidth) * kFrameHeight;
  for (int y = 0; y < kFrameHeight / 2; ++y) {
    for (int x = 0; x < kFrameWidth / 2; ++x) {
      const Yuv& c = quadrants[quadrant(2 * x, 2 * y)];
      // NV21 stores V before U; with the pair swapped, the red quarter would come out blue.
      chroma[static_cast<size_t>(y) * kFrameWidth + 2 * x] = c.v;
      chroma[static_cast<size_t>(y) * kFrameWidth + 2 * x + 1] = c.u;
    }
  }
  return frame;
}

}  // namespace demo
