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
// An 8-bit grey PNG of the given levels, and a palette PNG of indices into `palette` (0x00RRGGBB) whose first
// entry is fully transparent.
std::string makeGreyPng(const std::vector<uint8_t>& levels, int width, int height);
std::string makePalettePng(const std::vector<uint8_t>& indices, const std::vector<uint32_t>& palette, int width,
                           int height);
// A baseline JPEG of the pixels' colour (alpha ignored), at the given quality.
std::string makeJpeg(const std::vector<uint32_t>& pixels, int width, int height, int quality = 95);

}  // namespace imagingtest
