/*
 * Works out the sizes of a still picture and reshapes its raw frame to them. A frame is a luma
 * plane followed directly by a half-height plane of interleaved chroma pairs with the same stride,
 * so cuts must start at even columns and rows. stillGeometry turns sensor, resolution, zoom and
 * format into crop and target sizes, and chooseProcessing compares the two to pick the kind of
 * work. The pixel functions take plain rectangles and keep nothing between calls; cropImage and
 * scaleImage work in place when given no destination, and change the caller's width and height
 * only on success.
 */
#include "StillImage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/Log.h"

// Indexed by zoom level. cropMargin is the strip cut from one side, so stillGeometry subtracts it
// twice.
const ZoomStep kZoomTable[kZoomLevels] = {{0, 0},    {8, 174},  {15, 302}, {21, 396}, {26, 464}, {30, 512},
                                          {34, 568}, {38, 608}, {41, 636}, {45, 656}, {48, 688}, {51, 704}};

// A level past the end of the table gets the last step, so no caller can read outside it.
const ZoomStep& zoomStep(uint32_t level) {
  return kZoomTable[std::min(level, kZoomLevels - 1)];
}

namespace {

constexpr uint32_t kMainFrameWidth = 2048;

// Negative values are refused first, because the casts would turn them into huge numbers; the sums
// are 64-bit so they cannot wrap. A rectangle touching the edge passes, and so does an empty one,
// which callers must refuse themselves.
bool insideImage(const ImageRect& rect, uint32_t width, uint32_t height) {
  if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0) return false;
  uint64_t right = static_cast<uint64_t>(rect.x) + static_cast<uint64_t>(rect.width);
  uint64_t bottom = static_cast<uint64_t>(rect.y) + static_cast<uint64_t>(rect.height);
  return static_cast<uint32_t>(rect.width) <= width && static_cast<uint32_t>(rect.height) <= height && right <= width &&
         bottom <= height;
}

// Heap memory of the library's pool, freed on every path.
class Buffer {
 public:
  // Allocation does not throw: on failure get() answers null, and the user must test it before
  // writing.
  explicit Buffer(size_t size) : m_data(new (std::nothrow) BYTE[size]) {}
  ~Buffer() { delete[] m_data; }
  // A copy would free the same memory twice.
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  BYTE* get() const { return m_data; }

 private:
  BYTE* m_data;
};

// Luma at every second column: out[i] = line[2 i].
void lumaHalf(const BYTE* __restrict line, BYTE* __restrict out, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi16(0x00FF);
  // Masking each 16-bit lane leaves the even column's byte, and packing joins two such halves: 32
  // source bytes give 16 outputs. The values never exceed 255, so the saturating pack changes
  // nothing. The plain loop below finishes what is left.
  for (; i + 16 <= count; i += 16) {
    __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 2 * i)), low);
    __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 2 * i + 16)), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < count; ++i) out[i] = line[2 * i];
}

#if defined(__SSE2__)
// Eight output bytes (four chroma pairs) from sixteen bytes of each of two source chroma rows.
inline __m128i chromaHalfSums(const BYTE* upper, const BYTE* lower) {
  const __m128i zero = _mm_setzero_si128();
  __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper));
  __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower));
  // Widened to 16 bits, since four bytes and the rounding add up to as much as 1022.
  __m128i first = _mm_add_epi16(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(l, zero));
  __m128i second = _mm_add_epi16(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(l, zero));
  // Each 32-bit lane holds one (V, U) pair's column sums; a pair is added to the pair after it.
  __m128i a = _mm_add_epi16(_mm_shuffle_epi32(first, _MM_SHUFFLE(2, 0, 2, 0)),
                            _mm_shuffle_epi32(first, _MM_SHUFFLE(3, 1, 3, 1)));
  __m128i b = _mm_add_epi16(_mm_shuffle_epi32(second, _MM_SHUFFLE(2, 0, 2, 0)),
                            _mm_shuffle_epi32(second, _MM_SHUFFLE(3, 1, 3, 1)));
  // The shuffles repeat their two results in the upper half, so only the low half of each sum is
  // kept.
  __m128i sums = _mm_unpacklo_epi64(a, b);
  return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(2)), 2);
}
#endif

// Chroma at every second pair: output pair p is the rounded mean of pairs 2p and 2p + 1 of both rows.
void chromaHalf(const BYTE* __restrict upper, const BYTE* __restrict lower, BYTE* __restrict out, size_t pairs) {
  size_t p = 0;
#if defined(__SSE2__)
  for (; p + 8 <= pairs; p += 8) {
    __m128i first = chromaHalfSums(upper + 4 * p, lower + 4 * p);
    __m128i second = chromaHalfSums(upper + 4 * p + 16, lower + 4 * p + 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * p), _mm_packus_epi16(first, second));
  }
#endif
  // Same rounding as the vector path, so the result does not depend on where that one stopped: 10,
  // 11, 12 and 12 give 47 >> 2 = 11.
  for (; p < pairs; ++p) {
    const size_t left = 4 * p;
    const size_t right = left + 2;
    out[2 * p] = static_cast<BYTE>((upper[left] + upper[right] + lower[left] + lower[right] + 2) >> 2);
    out[2 * p + 1] =
        static_cast<BYTE>((upper[left + 1] + upper[right + 1] + lower[left + 1] + lower[right + 1] + 2) >> 2);
  }
}

}  // namespace

// Cuts `rect` out and packs it without gaps, so the new stride is the new width. The rectangle may
// shrink to even bounds first; callers must read the resulting size back from `width` and
// `height`.
bool cropImage(BYTE* src, uint32_t* width, uint32_t* height, ImageRect rect, BYTE* dst) {
  if (!src || !width || !height) return false;
  if (!insideImage(rect, *width, *height)) return false;
  // An odd left edge would start in the middle of a chroma pair and swap its two components.
  // Moving it right while narrowing keeps the right edge: x=5, width=101 becomes x=6, width=100.
  if (rect.x & 1) {
    ++rect.x;
    --rect.width;
  }
  if (rect.y & 1) {
    ++rect.y;
    --rect.height;
  }
  rect.width &= ~1;
  rect.height &= ~1;
  // Rounding can leave nothing, or a negative width when an empty rectangle had an odd x, so the
  // size is tested again.
  if (rect.width <= 0 || rect.height <= 0 || !insideImage(rect, *width, *height)) return false;
  Log(__FILE__, __LINE__, LOG_INFO, "Cropping image: x=%d, width=%d, y=%d, height=%d\n", rect.x, rect.width, rect.y,
      rect.height);
  // In place, every output row lies at or before its source row, so copying upwards with memmove
  // never destroys rows still to be read. The packed luma also ends no later than the source
  // chroma begins, which is why luma goes first.
  BYTE* out = dst ? dst : src;
  const size_t stride = *width;
  const size_t w = static_cast<size_t>(rect.width);
  const size_t h = static_cast<size_t>(rect.height);
  for (size_t row = 0; row < h; ++row)
    std::memmove(out + row * w, src + (static_cast<size_t>(rect.y) + row) * stride + static_cast<size_t>(rect.x), w);
  const BYTE* srcChroma = src + stride * *height;
  BYTE* outChroma = out + w * h;
  for (size_t row = 0; row < h / 2; ++row)
    std::memmove(outChroma + row * w,
                 srcChroma + (static_cast<size_t>(rect.y) / 2 + row) * stride + static_cast<size_t>(rect.x), w);
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

// Shrinks `srcRect` to the size of `target`; enlarging is refused, an equal size is allowed. Only
// the target's size counts, as the result is written packed from the start of the output. Luma is
// picked from the nearest earlier column and row, chroma is averaged.
bool scaleImage(BYTE* src, uint32_t* width, uint32_t* height, ImageRect srcRect, BYTE* dst, ImageRect target) {
  if (!src || !width || !height) return false;
  if (target.width <= 0 || target.height <= 0 || (target.width & 1) || (target.height & 1)) return false;
  srcRect.x &= ~1;
  srcRect.y &= ~1;
  if (!insideImage(srcRect, *width, *height)) return false;
  if (target.width > srcRect.width || target.height > srcRect.height) return false;
  const size_t dstW = static_cast<size_t>(target.width);
  const size_t dstH = static_cast<size_t>(target.height);
  Buffer row(dstW + 4);
  // Chroma is held back until all luma is done. In place, a 1024x768 result puts its chroma where
  // row 384 of a 2048-wide source lies, and luma below that is still needed.
  Buffer chroma(dstW * dstH / 2);
  if (!row.get() || !chroma.get()) return false;

  // Steps are fixed point with 10 fraction bits, truncated so that the last index stays inside the
  // rectangle: 2048 to 1600 gives 1310, and column 1599 reads source column 2045.
  const uint32_t stepX = static_cast<uint32_t>(static_cast<double>(srcRect.width) / target.width * 1024.0);
  const uint32_t stepY = static_cast<uint32_t>(static_cast<double>(srcRect.height) / target.height * 1024.0);
  const size_t stride = *width;
  const BYTE* srcChroma = src + stride * *height;
  BYTE* out = dst ? dst : src;
  // The source column of every output column, worked out once for all rows.
  std::unique_ptr<uint32_t[]> columns(new (std::nothrow) uint32_t[dstW]);
  if (!columns) return false;
  for (size_t i = 0; i < dstW; ++i) columns[i] = static_cast<uint32_t>(srcRect.x + (i * stepX >> 10));
  auto sourceRow = [&](size_t k) { return static_cast<size_t>(srcRect.y) + (k * stepY >> 10); };

  // Halving the width is the common case (a 2048-pixel frame saved at 1024); its columns are 0, 2, 4 ... from x,
  // and the chroma pairs averaged for output pair p are 2p and 2p + 1.
  const bool halfWidth = stepX == 2048;
  BYTE* rowBuffer = row.get();
  for (size_t k = 0; k < dstH; ++k) {
    const BYTE* line = src + sourceRow(k) * stride;
    if (halfWidth) {
      lumaHalf(line + srcRect.x, rowBuffer, dstW);
    } else {
      for (size_t i = 0; i < dstW; ++i) rowBuffer[i] = line[columns[i]];
    }
    if (k % 2 == 1) {
      // The chroma of this output row pair: the pairs under both rows and both columns, averaged.
      const BYTE* upper = srcChroma + (sourceRow(k - 1) / 2) * stride;
      const BYTE* lower = srcChroma + (sourceRow(k) / 2) * stride;
      BYTE* chromaRow = chroma.get() + (k / 2) * dstW;
      if (halfWidth) {
        chromaHalf(upper + srcRect.x, lower + srcRect.x, chromaRow, dstW / 2);
      } else {
        for (size_t pair = 0; pair < dstW / 2; ++pair) {
          // Clearing the low bit finds the start of the pair that covers a column. With step 1310,
          // outputs 4 and 5 read columns 5 and 6, so the pairs at 4 and 6 are averaged. When both
          // fall on one pair, it is simply counted twice.
          const size_t left = columns[2 * pair] & ~1u;
          const size_t right = columns[2 * pair + 1] & ~1u;
          chromaRow[2 * pair] = static_cast<BYTE>((upper[left] + upper[right] + lower[left] + lower[right] + 2) >> 2);
          chromaRow[2 * pair + 1] =
              static_cast<BYTE>((upper[left + 1] + upper[right + 1] + lower[left + 1] + lower[right + 1] + 2) >> 2);
        }
      }
    }
    // Output row k ends before source row k + 1 starts, so the rows still to be read are intact.
    std::memmove(out + k * dstW, rowBuffer, dstW);
  }
  std::memcpy(out + dstW * dstH, chroma.get(), dstW * dstH / 2);
  *width = static_cast<uint32_t>(dstW);
  *height = static_cast<uint32_t>(dstH);
  return true;
}

// Copies `src` into the middle of `dst` and leaves the border as it was, so the caller must have
// filled it. The buffers must not overlap. A source larger than the destination is refused.
bool centreImage(BYTE* dst, uint32_t dstWidth, uint32_t dstHeight, const BYTE* src, uint32_t srcWidth,
                 uint32_t srcHeight) {
  if (!dst || !src) return false;
  // Strides are kept before the sizes are rounded down, because the rows in memory still have
  // their full length.
  const uint32_t dstStride = dstWidth;
  const uint32_t srcStride = srcWidth;
  dstWidth &= ~15u;
  srcWidth &= ~15u;
  dstHeight &= ~1u;
  srcHeight &= ~1u;
  if (srcWidth > dstWidth || srcHeight > dstHeight) return false;
  // A 400x300 picture in a 640x480 one starts at row 90, column 120, and its chroma at chroma row
  // 45. With widths in multiples of 16 the column is even, so chroma pairs stay aligned.
  const size_t row0 = dstHeight / 2 - srcHeight / 2;
  const size_t column = dstWidth / 2 - srcWidth / 2;
  for (size_t row = 0; row < srcHeight; ++row)
    std::memcpy(dst + (row0 + row) * dstStride + column, src + row * srcStride, srcWidth);
  const BYTE* srcChroma = src + static_cast<size_t>(srcStride) * srcHeight;
  BYTE* dstChroma = dst + static_cast<size_t>(dstStride) * dstHeight;
  for (size_t row = 0; row < srcHeight / 2; ++row)
    std::memcpy(dstChroma + (row0 / 2 + row) * dstStride + column, srcChroma + row * srcStride, srcWidth);
  return true;
}

// An index beyond the list means the largest width, which depends on the sensor.
uint32_t photoResolutionWidth(uint32_t index, uint32_t sensor) {
  static constexpr uint32_t kWidths[5] = {320, 640, 1024, 1600, 2048};
  if (index < 5) return kWidths[index];
  return sensor == kVideoCallSensor ? 400 : kMainFrameWidth;
}

// 5:8 or 3:4 of the width, rounded down to a multiple of 16: 400 gives 300, then 288.
uint32_t pictureHeight(uint32_t width, bool widescreen) {
  uint32_t height = widescreen ? width * 5 / 8 : width * 3 / 4;
  return height & ~15u;
}

StillGeometry stillGeometry(uint32_t sensor, uint32_t resolution, uint32_t zoomLevel, bool widescreen) {
  StillGeometry geometry;
  if (sensor == kMainSensor) {
    geometry.sensorWidth = kMainFrameWidth;
    geometry.sensorHeight = 1536;
  } else if (sensor == kVideoCallSensor) {
    geometry.sensorWidth = 320;
    geometry.sensorHeight = widescreen ? 192 : 240;
  } else {
    geometry.sensorWidth = 400;
    geometry.sensorHeight = 300;
  }
  // The margins are given for the 2048-pixel main frame; a smaller frame takes them in proportion.
  uint32_t margin = zoomStep(zoomLevel).cropMargin * geometry.sensorWidth / kMainFrameWidth;
  // A margin of 174 on the main frame leaves 2048 - 348 = 1700, rounded down to 1696. The crop
  // height follows from this width, not from the sensor height, so crop and target share the same
  // proportions up to rounding.
  geometry.cropWidth = (geometry.sensorWidth - 2 * margin) & ~15u;
  geometry.cropHeight = pictureHeight(geometry.cropWidth, widescreen);
  geometry.targetWidth = photoResolutionWidth(resolution, sensor);
  geometry.targetHeight = pictureHeight(geometry.targetWidth, widescreen);
  return geometry;
}

// At 4:3 on the main sensor, a 1024x768 crop is downscaled for a 640 target, cropped for 1024,
// padded for 1600 and taken as CentreOfFrame for the full 2048x1536.
StillProcessing chooseProcessing(const StillGeometry& geometry, uint32_t zoomLevel, bool widescreen) {
  const StillGeometry& g = geometry;
  if (g.cropWidth >= g.targetWidth && g.cropHeight >= g.targetHeight) {
    if (g.cropWidth > g.targetWidth || g.cropHeight > g.targetHeight) return StillProcessing::Downscale;
    // Equal sizes need no work only when nothing was cut off; zoom or widescreen still calls for a
    // crop.
    if (zoomLevel == 0 && !widescreen) return StillProcessing::None;
    return StillProcessing::Crop;
  }
  bool fullFrame = g.targetWidth == g.sensorWidth && g.targetHeight == g.sensorHeight && !widescreen;
  return fullFrame ? StillProcessing::CentreOfFrame : StillProcessing::Pad;
}

// Settings other than 0 and 2, unknown ones included, get the middle quality.
uint32_t stillQualityForSetting(uint32_t setting) {
  switch (setting) {
    case 0:
      return 90;
    case 2:
      return 60;
    default:
      return 75;
  }
}

// Only the low byte counts, and zero there means the default: 256 gives 75, 200 is limited to 100.
uint32_t encoderQuality(uint32_t requestQuality) {
  uint32_t quality = requestQuality & 0xFF;
  if (quality == 0) return 75;
  return std::min(quality, 100u);
}
