/*
 * Sizes, fills, scales, cuts out and softens pictures held as a luma plane followed by V, U pairs.
 * Positions are rounded down to even wherever chroma is written or copied, because one pair serves
 * two columns and two rows. Both scalers build the same Sampling and hand it to scaleRows, one for
 * the whole destination and one for a part of it, so their pixels agree. Both forms of
 * copyNv21Rect clip the rectangle first, size the destination to the result and then let copyRows
 * fill it.
 */
#include "Nv21Image.h"

#include <algorithm>
#include <cstring>

namespace camemu {

namespace {
uint8_t clampByte(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}
}  // namespace

// The luma weights add up to 256 and those of u and v to 0, so a grey keeps its value and gets u =
// v = 128. The clamp matters at the extremes: pure red gives v = ((128 * 255 + 128) >> 8) + 128 =
// 256, stored as 255.
Yuv rgbToYuv(int r, int g, int b) {
  int y = (77 * r + 150 * g + 29 * b + 128) >> 8;
  int u = ((-43 * r - 85 * g + 128 * b + 128) >> 8) + 128;
  int v = ((128 * r - 107 * g - 21 * b + 128) >> 8) + 128;
  return {clampByte(y), clampByte(u), clampByte(v)};
}

void Nv21Image::resize(int width, int height) {
  m_width = std::max(0, width & ~1);
  m_height = std::max(0, height & ~1);
  m_data.assign(byteSize(m_width, m_height), 0);
}

void Nv21Image::reshape(int width, int height) {
  m_width = std::max(0, width & ~1);
  m_height = std::max(0, height & ~1);
  const size_t bytes = byteSize(m_width, m_height);
  // Growing past the storage: nothing of the old content is worth carrying over.
  if (bytes > m_data.capacity()) m_data.clear();
  m_data.resize(bytes);
}

Yuv Nv21Image::pixel(int x, int y) const {
  x = std::clamp(x, 0, m_width - 1);
  y = std::clamp(y, 0, m_height - 1);
  // The offset x & ~1 lands on the V byte of the pair, so V is pair[0] and U is pair[1].
  const uint8_t* pair = chroma() + static_cast<size_t>(y / 2) * m_width + (x & ~1);
  return {luma()[static_cast<size_t>(y) * m_width + x], pair[1], pair[0]};
}

void Nv21Image::fill(Yuv colour) {
  fillRect({0, 0, m_width, m_height}, colour);
}

void Nv21Image::fillRect(const PixelRect& rect, Yuv colour) {
  int x0 = std::max(0, rect.x) & ~1;
  int y0 = std::max(0, rect.y) & ~1;
  int x1 = std::min(m_width, rect.x + rect.width);
  int y1 = std::min(m_height, rect.y + rect.height);
  if (x1 <= x0 || y1 <= y0) return;
  for (int y = y0; y < y1; ++y) std::memset(luma() + static_cast<size_t>(y) * m_width + x0, colour.y, x1 - x0);
  for (int y = y0 / 2; y < (y1 + 1) / 2; ++y) {
    uint8_t* row = chroma() + static_cast<size_t>(y) * m_width;
    // With an odd end the chroma reaches one pixel further than the luma: x 3 and width 4 write
    // luma columns 2 to 6 but pairs 2, 4 and 6, the last one shared with column 7.
    for (int x = x0; x < x1; x += 2) {
      row[x] = colour.v;
      row[x + 1] = colour.u;
    }
  }
}

namespace {

// The sampling of scaleNv21: which source column and row each destination column and row takes.
struct Sampling {
  std::vector<int> columns;
  std::vector<int> rows;
};

Sampling samplingOf(int srcWidth, int srcHeight, PixelRect crop, int dstWidth, int dstHeight) {
  crop.x = std::clamp(crop.x, 0, srcWidth - 2) & ~1;
  crop.y = std::clamp(crop.y, 0, srcHeight - 2) & ~1;
  crop.width = std::clamp(crop.width, 2, srcWidth - crop.x);
  crop.height = std::clamp(crop.height, 2, srcHeight - crop.y);
  // The step is rounded down, so the last sample stays inside the crop without a check. From 320
  // to 240 columns it is 87381, and column 3 takes (3 * 87381) >> 16 = 3, just short of 4. The
  // destination size must be above zero, as it divides here.
  const uint32_t stepX = static_cast<uint32_t>((static_cast<uint64_t>(crop.width) << 16) / dstWidth);
  const uint32_t stepY = static_cast<uint32_t>((static_cast<uint64_t>(crop.height) << 16) / dstHeight);
  Sampling sampling{std::vector<int>(dstWidth), std::vector<int>(dstHeight)};
  for (int x = 0; x < dstWidth; ++x)
    sampling.columns[x] = crop.x + static_cast<int>((x * static_cast<uint64_t>(stepX)) >> 16);
  for (int y = 0; y < dstHeight; ++y)
    sampling.rows[y] = crop.y + static_cast<int>((y * static_cast<uint64_t>(stepY)) >> 16);
  return sampling;
}

// Destination rows [y0, y1) and columns [x0, x1) of the sampling; x0 even.
void scaleRows(const uint8_t* src, int srcWidth, int srcHeight, const Sampling& sampling, uint8_t* dst, int dstWidth,
               int dstHeight, int x0, int x1, int y0, int y1) {
  const uint8_t* srcChroma = src + static_cast<size_t>(srcWidth) * srcHeight;
  uint8_t* dstChroma = dst + static_cast<size_t>(dstWidth) * dstHeight;
  const int* columns = sampling.columns.data();
  for (int y = y0; y < y1; ++y) {
    const int sy = sampling.rows[y];
    const uint8_t* in = src + static_cast<size_t>(sy) * srcWidth;
    uint8_t* out = dst + static_cast<size_t>(y) * dstWidth;
    for (int x = x0; x < x1; ++x) out[x] = in[columns[x]];
    if ((y & 1) == 0) {
      const uint8_t* inChroma = srcChroma + static_cast<size_t>(sy / 2) * srcWidth;
      uint8_t* outChroma = dstChroma + static_cast<size_t>(y / 2) * dstWidth;
      for (int x = x0; x + 1 < std::min(x1 + 1, dstWidth); x += 2) {
        // An odd source column is moved back to the V byte of its pair; starting on the U byte
        // would swap the two.
        int sx = columns[x] & ~1;
        outChroma[x] = inChroma[sx];
        outChroma[x + 1] = inChroma[sx + 1];
      }
    }
  }
}

// The first index whose sample is at or past `value` (the samples rise).
int firstAtOrPast(const std::vector<int>& samples, int value) {
  return static_cast<int>(std::lower_bound(samples.begin(), samples.end(), value) - samples.begin());
}

}  // namespace

void scaleNv21(const uint8_t* src, int srcWidth, int srcHeight, PixelRect crop, uint8_t* dst, int dstWidth,
               int dstHeight) {
  const Sampling sampling = samplingOf(srcWidth, srcHeight, crop, dstWidth, dstHeight);
  scaleRows(src, srcWidth, srcHeight, sampling, dst, dstWidth, dstHeight, 0, dstWidth, 0, dstHeight);
}

void scaleNv21Part(const uint8_t* src, int srcWidth, int srcHeight, PixelRect crop, uint8_t* dst, int dstWidth,
                   int dstHeight, PixelRect changed) {
  // The sampling is worked out for the whole destination, not for the changed part, so each pixel
  // takes the same source position as in scaleNv21.
  const Sampling sampling = samplingOf(srcWidth, srcHeight, crop, dstWidth, dstHeight);
  // A chroma pair is shared by two columns and two rows: the area grows to whole pairs, and a little more.
  const int left = (changed.x - 2) & ~1, top = (changed.y - 2) & ~1;
  const int right = changed.x + changed.width + 2, bottom = changed.y + changed.height + 2;
  // The destination rows and columns that sample the area, widened to whole chroma blocks.
  const int x0 = std::max(0, firstAtOrPast(sampling.columns, left) - 1) & ~1;
  // Halving 640 columns to 320 with a change at x 100, width 10: left is 98 and right 112, first
  // sampled by columns 49 and 56, so columns 48 to 57 are written again.
  const int x1 = std::min(dstWidth, (firstAtOrPast(sampling.columns, right) + 2) & ~1);
  const int y0 = std::max(0, firstAtOrPast(sampling.rows, top) - 1) & ~1;
  const int y1 = std::min(dstHeight, (firstAtOrPast(sampling.rows, bottom) + 2) & ~1);
  if (x1 <= x0 || y1 <= y0) return;
  scaleRows(src, srcWidth, srcHeight, sampling, dst, dstWidth, dstHeight, x0, x1, y0, y1);
}

PixelRect clipNv21Rect(int srcWidth, int srcHeight, PixelRect rect) {
  rect.x = std::clamp(rect.x, 0, srcWidth) & ~1;
  rect.y = std::clamp(rect.y, 0, srcHeight) & ~1;
  // The size is limited after the position, so a rectangle starting left of the frame is moved in
  // rather than cut: x -10, width 50 becomes x 0, width 50. The result may be empty.
  rect.width = std::clamp(rect.width, 0, srcWidth - rect.x) & ~1;
  rect.height = std::clamp(rect.height, 0, srcHeight - rect.y) & ~1;
  return rect;
}

namespace {
// Relies on a rectangle from clipNv21Rect: there are no bounds checks here, and an odd x would
// begin the chroma rows on a U byte.
void copyRows(const uint8_t* src, int srcWidth, int srcHeight, PixelRect rect, uint8_t* dst) {
  const uint8_t* srcChroma = src + static_cast<size_t>(srcWidth) * srcHeight;
  uint8_t* dstChroma = dst + static_cast<size_t>(rect.width) * rect.height;
  for (int y = 0; y < rect.height; ++y) {
    std::memcpy(dst + static_cast<size_t>(y) * rect.width, src + static_cast<size_t>(rect.y + y) * srcWidth + rect.x,
                rect.width);
  }
  for (int y = 0; y < rect.height / 2; ++y) {
    std::memcpy(dstChroma + static_cast<size_t>(y) * rect.width,
                srcChroma + static_cast<size_t>(rect.y / 2 + y) * srcWidth + rect.x, rect.width);
  }
}
}  // namespace

PixelRect copyNv21Rect(const uint8_t* src, int srcWidth, int srcHeight, PixelRect rect, std::vector<uint8_t>& dst) {
  rect = clipNv21Rect(srcWidth, srcHeight, rect);
  dst.resize(Nv21Image::byteSize(rect.width, rect.height));
  copyRows(src, srcWidth, srcHeight, rect, dst.data());
  return rect;
}

PixelRect copyNv21Rect(const Nv21Image& src, PixelRect rect, Nv21Image& dst) {
  rect = clipNv21Rect(src.width(), src.height(), rect);
  // Every byte is written by copyRows, so reshape is enough. It changes dst before src is read, so
  // the two must be different pictures.
  dst.reshape(rect.width, rect.height);
  copyRows(src.data(), src.width(), src.height(), rect, dst.data());
  return rect;
}

void blurLuma(uint8_t* luma, int width, int height, int passes) {
  if (width < 3 || height < 3) return;
  std::vector<uint8_t> above(width), current(width);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      uint8_t* row = luma + static_cast<size_t>(y) * width;
      // The row is filtered in place, so the unfiltered left neighbour is carried along in
      // `previous`. The first and last columns keep their values in this direction: 10, 50, 10
      // gives (10 + 100 + 10 + 2) >> 2 = 30 in the middle.
      int previous = row[0];
      for (int x = 1; x + 1 < width; ++x) {
        int here = row[x];
        row[x] = static_cast<uint8_t>((previous + 2 * here + row[x + 1] + 2) >> 2);
        previous = here;
      }
    }
    std::memcpy(above.data(), luma, width);
    for (int y = 1; y + 1 < height; ++y) {
      uint8_t* row = luma + static_cast<size_t>(y) * width;
      const uint8_t* below = row + width;
      std::memcpy(current.data(), row, width);
      for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>((above[x] + 2 * current[x] + below[x] + 2) >> 2);
      // The unfiltered copy of this row becomes `above` for the next one, whose own row in the
      // plane is still untouched.
      above.swap(current);
    }
  }
}

}  // namespace camemu
