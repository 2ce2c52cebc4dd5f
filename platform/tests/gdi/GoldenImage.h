// Golden-image checks for the drawing tests: a picture drawn off-screen is compared with a small PNG beside
// the tests, channel by channel with a tolerance. TAVELO_UPDATE_GOLDEN=1 rewrites the PNGs instead (on
// purpose only, after looking at the new pictures).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gditest {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

bool readPng(const std::string& path, Picture& picture);
bool writePng(const std::string& path, const Picture& picture);

// Empty when the picture matches the golden file `name` (in the golden folder) within `tolerance` per
// channel on all but `allowedMisses` pixels; otherwise what differs. Rewrites the file when asked to.
std::string compareWithGolden(const Picture& picture, const std::string& name, int tolerance = 8,
                              int allowedMisses = 0);

}  // namespace gditest
