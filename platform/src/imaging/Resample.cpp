#include "imaging/Resample.h"

#include <algorithm>
#include <cstddef>

namespace platform::imaging {
namespace {

struct Tap {
  uint32_t source;
  float weight;  // the share of the target pixel this source pixel covers
};

// For each target pixel along one axis, the source pixels under it. Shrinking gives each the length of source
// it overlaps, so that a target pixel straddling two source pixels takes a part of each; enlarging, or
// `nearest`, gives the one source pixel under the target pixel's start.
std::vector<std::vector<Tap>> tapsOf(uint32_t source, uint32_t target, bool nearest) {
  std::vector<std::vector<Tap>> taps(target);
  for (uint32_t t = 0; t < target; ++t) {
    if (nearest || target >= source) {
      taps[t].push_back({static_cast<uint32_t>(static_cast<uint64_t>(t) * source / target), 1.0f});
      continue;
    }
    // In units of 1 / target of a source pixel, the target pixel covers [t * source, (t + 1) * source).
    const uint64_t begin = static_cast<uint64_t>(t) * source;
    const uint64_t end = begin + source;
    for (uint64_t s = begin / target; s * target < end; ++s) {
      const uint64_t from = std::max(begin, s * target);
      const uint64_t to = std::min(end, (s + 1) * target);
      taps[t].push_back({static_cast<uint32_t>(s), static_cast<float>(to - from) / static_cast<float>(source)});
    }
  }
  return taps;
}

// One row shrunk along x: alpha and the alpha-weighted colours, four floats a target pixel.
void shrinkRow(const uint32_t* row, const std::vector<std::vector<Tap>>& taps, float* out) {
  for (size_t x = 0; x < taps.size(); ++x) {
    float alpha = 0, red = 0, green = 0, blue = 0;
    for (const Tap& tap : taps[x]) {
      const uint32_t pixel = row[tap.source];
      const float a = static_cast<float>(pixel >> 24) * tap.weight;
      alpha += a;
      red += a * static_cast<float>((pixel >> 16) & 0xFF);
      green += a * static_cast<float>((pixel >> 8) & 0xFF);
      blue += a * static_cast<float>(pixel & 0xFF);
    }
    out[x * 4] = alpha;
    out[x * 4 + 1] = red;
    out[x * 4 + 2] = green;
    out[x * 4 + 3] = blue;
  }
}

uint32_t toByte(float value) {
  const float rounded = value + 0.5f;
  return rounded <= 0 ? 0u : rounded >= 255 ? 255u : static_cast<uint32_t>(rounded);
}

}  // namespace

std::vector<uint32_t> resampleArgb(const uint32_t* source, uint32_t width, uint32_t height, uint32_t targetWidth,
                                   uint32_t targetHeight, bool nearest) {
  size_t count = static_cast<size_t>(targetWidth) * targetHeight;
  if (width == targetWidth && height == targetHeight) return std::vector<uint32_t>(source, source + count);
  const std::vector<std::vector<Tap>> across = tapsOf(width, targetWidth, nearest);
  const std::vector<std::vector<Tap>> down = tapsOf(height, targetHeight, nearest);
  std::vector<uint32_t> out(count);
  // The last source row shrunk along x is kept: neighbouring target rows share the row on their border.
  std::vector<float> shrunk(static_cast<size_t>(targetWidth) * 4);
  std::vector<float> sum(static_cast<size_t>(targetWidth) * 4);
  uint32_t shrunkRow = height;
  for (uint32_t y = 0; y < targetHeight; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (const Tap& tap : down[y]) {
      if (tap.source != shrunkRow) {
        shrinkRow(source + static_cast<size_t>(tap.source) * width, across, shrunk.data());
        shrunkRow = tap.source;
      }
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += shrunk[i] * tap.weight;
    }
    for (uint32_t x = 0; x < targetWidth; ++x) {
      const float* p = &sum[static_cast<size_t>(x) * 4];
      uint32_t pixel = 0;
      // Transparent pixels lend no colour: the colours are weighted by alpha.
      if (p[0] > 0) pixel = toByte(p[0]) << 24 | toByte(p[1] / p[0]) << 16 | toByte(p[2] / p[0]) << 8 | toByte(p[3] / p[0]);
      out[static_cast<size_t>(y) * targetWidth + x] = pixel;
    }
  }
  return out;
}

}  // namespace platform::imaging
