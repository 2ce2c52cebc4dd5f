// Makes small PNG and JPEG files in memory for the imaging tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagingtest {

// A PNG of 0xAARRGGBB pixels (rows `width` apart), 8-bit RGBA. compressionLevel 0 stores the rows unpacked, so
// two pictures of one size make files of one length.
std::string makePng(const std::vector<uint32_t>& pixels, int width, int height, int compressionLevel = 6,
                    int pixelsPerMetre = 0);
// A baseline JPEG of the pixels' colour (alpha ignored), at the given quality.
std::string makeJpeg(const std::vector<uint32_t>& pixels, int width, int height, int quality = 95);

}  // namespace imagingtest
