/*
 * Scales a picture by mapping each target pixel back to a box of source pixels. A box of one pixel
 * is copied; a larger one is averaged with its colours weighted by alpha.
 */
#include "imaging/Resample.h"

#include <cstddef>

namespace platform::imaging {

std::vector<uint32_t> resampleArgb(const uint32_t* source, uint32_t width, uint32_t height, uint32_t targetWidth,
                                   uint32_t targetHeight, bool nearest) {
  size_t count = static_cast<size_t>(targetWidth) * targetHeight;
  if (width == targetWidth && height == targetHeight) return std::vector<uint32_t>(source, source + count);
  std::vector<uint32_t> out(count);
  for (uint32_t y = 0; y < targetHeight; ++y) {
    // Widened to 64 bits so the product cannot wrap. Neighbouring boxes share their edges: 5 rows
    // shrunk to 2 give rows 0-1 and 2-4, with none skipped or counted twice.
    uint32_t y0 = static_cast<uint32_t>(static_cast<uint64_t>(y) * height / targetHeight);
    uint32_t y1 = static_cast<uint32_t>(static_cast<uint64_t>(y + 1) * height / targetHeight);
    // Enlarging can give an empty box, such as y0 = y1 = 0 for the first of 4 rows made from 2; it
    // still needs one source row.
    if (nearest || y1 <= y0 + 1) y1 = y0 + 1;
    for (uint32_t x = 0; x < targetWidth; ++x) {
      uint32_t x0 = static_cast<uint32_t>(static_cast<uint64_t>(x) * width / targetWidth);
      uint32_t x1 = static_cast<uint32_t>(static_cast<uint64_t>(x + 1) * width / targetWidth);
      if (nearest || x1 <= x0 + 1) x1 = x0 + 1;
      if (x1 == x0 + 1 && y1 == y0 + 1) {
        out[static_cast<size_t>(y) * targetWidth + x] = source[static_cast<size_t>(y0) * width + x0];
        continue;
      }
      uint64_t alpha = 0, red = 0, green = 0, blue = 0;
      for (uint32_t sy = y0; sy < y1; ++sy) {
        const uint32_t* row = source + static_cast<size_t>(sy) * width;
        for (uint32_t sx = x0; sx < x1; ++sx) {
          uint32_t pixel = row[sx];
          uint32_t a = pixel >> 24;
          alpha += a;
          red += a * ((pixel >> 16) & 0xFF);
          green += a * ((pixel >> 8) & 0xFF);
          blue += a * (pixel & 0xFF);
        }
      }
      uint64_t count = static_cast<uint64_t>(x1 - x0) * (y1 - y0);
      uint32_t pixel = 0;
      // A wholly transparent box stays 0, which also avoids dividing by zero.
      if (alpha > 0) {
        // Alpha is averaged over the pixels but colour over the alpha sum, each rounded to
        // nearest. Opaque red beside a clear pixel gives alpha (255 + 1) / 2 = 128 and red still
        // 255.
        uint32_t a = static_cast<uint32_t>((alpha + count / 2) / count);
        uint32_t r = static_cast<uint32_t>((red + alpha / 2) / alpha);
        uint32_t g = static_cast<uint32_t>((green + alpha / 2) / alpha);
        uint32_t b = static_cast<uint32_t>((blue + alpha / 2) / alpha);
        pixel = a << 24 | r << 16 | g << 8 | b;
      }
      out[static_cast<size_t>(y) * targetWidth + x] = pixel;
    }
  }
  return out;
}

}  // namespace platform::imaging
