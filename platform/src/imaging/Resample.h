// Internal: scaling 32-bit ARGB pictures.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::imaging {

// Scales `source` (width x height words, rows `width` apart) to targetWidth x targetHeight. Shrinking averages
// every source pixel under a target pixel, each by the part of it the target pixel covers and by its alpha, so
// that transparent pixels lend no colour; enlarging, or `nearest`, takes the nearest source pixel. Each axis is
// treated on its own.
std::vector<uint32_t> resampleArgb(const uint32_t* source, uint32_t width, uint32_t height, uint32_t targetWidth,
                                   uint32_t targetHeight, bool nearest);

}  // namespace platform::imaging
