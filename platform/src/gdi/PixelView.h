// Internal: a window onto 32-bit pixels, whichever memory holds them (a surface, a top-down or a bottom-up DIB
// section), and the colour arithmetic every drawing call shares.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace platform::gdi {

struct PixelView {
  // Row 0 is the top row; `pitch` words from one row to the next (negative for a bottom-up DIB).
  uint32_t* origin = nullptr;
  ptrdiff_t pitch = 0;
  int width = 0;
  int height = 0;

  bool valid() const { return origin != nullptr && width > 0 && height > 0; }
  uint32_t* row(int y) const { return origin + static_cast<ptrdiff_t>(y) * pitch; }
  uint32_t& at(int x, int y) const { return row(y)[x]; }
};

// An axis-aligned box with exclusive right and bottom.
struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool empty() const { return right <= left || bottom <= top; }
  // Clamped, so that boxes from the far ends of the coordinate range do not overflow.
  int width() const { return static_cast<int>(std::clamp<long long>(static_cast<long long>(right) - left, INT32_MIN, INT32_MAX)); }
  int height() const { return static_cast<int>(std::clamp<long long>(static_cast<long long>(bottom) - top, INT32_MIN, INT32_MAX)); }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  static Box of(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
  RECT rect() const { return {left, top, right, bottom}; }
};

inline Box intersect(const Box& a, const Box& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

inline Box unite(const Box& a, const Box& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// COLORREF (0x00BBGGRR) to an opaque pixel (0xFFRRGGBB) and back.
inline uint32_t pixelOf(COLORREF c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF colourOf(uint32_t p) { return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16); }

// Blends an opaque colour over a pixel with coverage 0..255; the result is opaque. Red and blue are blended
// together in one word; (t + (t >> 8) + 0x80) >> 8 is t / 255 rounded (exact at 0 and 255) for every t the
// sums reach, so there is no branch and text rows can be blended in vector registers.
inline uint32_t blendCoverage(uint32_t dst, uint32_t colour, unsigned coverage) {
  if (coverage > 255) coverage = 255;
  unsigned inv = 255 - coverage;
  uint32_t rb = (colour & 0xFF00FFu) * coverage + (dst & 0xFF00FFu) * inv;
  rb = ((rb + ((rb >> 8) & 0xFF00FFu) + 0x800080u) >> 8) & 0xFF00FFu;
  uint32_t g = ((colour >> 8) & 0xFFu) * coverage + ((dst >> 8) & 0xFFu) * inv;
  g = ((g + (g >> 8) + 0x80u) >> 8) & 0xFFu;
  return 0xFF000000u | rb | (g << 8);
}

// Blends a straight-alpha ARGB pixel over a pixel; the result is opaque.
inline uint32_t blendStraight(uint32_t dst, uint32_t src) { return blendCoverage(dst, src, src >> 24); }

}  // namespace platform::gdi
