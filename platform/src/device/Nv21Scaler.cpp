/*
 * Turns a crop of an NV21 frame into ARGB words from tables worked out beforehand. prepare()
 * derives the column and row taps, packs the column taps into shuffle blocks with makeBlocks() and
 * sizes the row buffers. run() then goes through the output in row pairs: blendRows() mixes two
 * source rows into m_column, filterRow() resamples that into m_luma or m_chroma, and libyuv
 * converts the result. The buffers belong to the object, so one scaler serves one run() at a time.
 */
#include "Nv21Scaler.h"

#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVELO_SCALER_X86 1
#endif

namespace platform {
namespace {

constexpr int kBlockBytes = 8;
// Row buffers hold this much beyond their last byte: a block reads 16 bytes from its base and writes 8.
constexpr size_t kPadding = 32;

#if TAVELO_SCALER_X86
// Compiled for SSSE3 whatever the build's flags, so it may only be called once haveSsse3() has
// answered true. `stride` is the size of a Block, whose fields are read by byte offset: base at 0,
// shuffle at 16, weights at 32. The last two use aligned loads, which fault unless the blocks lie
// on 16-byte boundaries.
__attribute__((target("ssse3"))) void filterBlocksSsse3(const uint8_t* row, const void* blocks, size_t count,
                                                        size_t stride, uint8_t* out) {
  const __m128i rounding = _mm_set1_epi16(32);
  const uint8_t* block = static_cast<const uint8_t*>(blocks);
  for (size_t b = 0; b < count; ++b, block += stride) {
    int base;
    std::memcpy(&base, block, sizeof base);
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 16));
    const __m128i weights = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 32));
    // Base can be any byte position, hence the unaligned load. It takes 16 bytes even if the taps
    // need fewer, so the row must be readable up to base + 15.
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base));
    // Each output's two neighbours side by side, times their weights, added: a weighted sum per 16-bit lane.
    __m128i sum = _mm_maddubs_epi16(_mm_shuffle_epi8(source, shuffle), weights);
    // Weights total 64, so a lane holds at most 255 * 64 = 16320 and the signed 16-bit sum cannot
    // saturate. Adding 32, half of 64, rounds to nearest.
    sum = _mm_srli_epi16(_mm_add_epi16(sum, rounding), 6);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + b * kBlockBytes), _mm_packus_epi16(sum, sum));
  }
}

bool haveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}
#endif

// Down the columns: `count` bytes of the row pair, the second weighted `weight` out of 256.
void blendRows(const uint8_t* first, const uint8_t* second, uint16_t weight, int count, uint8_t* out) {
  // Equal pointers are what rowTaps() yields at the last source row, where there is no row below
  // to blend with.
  if (weight == 0 || first == second) {
    std::memcpy(out, first, static_cast<size_t>(count));
    return;
  }
  // Reached when a fraction just under one source row rounds up to the full 256.
  if (weight == 256) {
    std::memcpy(out, second, static_cast<size_t>(count));
    return;
  }
  const uint16_t keep = static_cast<uint16_t>(256 - weight);
  // At most 255 * 256 + 128: the sum fits in 16 bits, so the compiler can work 16 lanes at a time.
  for (int i = 0; i < count; ++i)
    out[i] = static_cast<uint8_t>(static_cast<uint16_t>(first[i] * keep + second[i] * weight + 128) >> 8);
}

}  // namespace

bool Nv21Scaler::vectorised() {
#if TAVELO_SCALER_X86
  return haveSsse3();
#else
  return false;
#endif
}

std::vector<Nv21Scaler::Tap> Nv21Scaler::columnTaps(int span, int count, int step, int offset) {
  std::vector<Tap> taps(static_cast<size_t>(count));
  const int64_t last = static_cast<int64_t>(span - 1) << 16;
  for (int i = 0; i < count; ++i) {
    // The output's centre in source pixels, in 1/65536ths: (i + 1/2) * span / count - 1/2.
    int64_t position = ((2 * static_cast<int64_t>(i) + 1) * span << 16) / (2 * static_cast<int64_t>(count)) - 32768;
    // When enlarging, the outermost centres fall outside the sources. With span 2 and count 4 the
    // positions are -0.25, 0.25, 0.75 and 1.25; the clamp makes them 0, 0.25, 0.75 and 1, giving
    // right weights of 0, 16, 48 and 0.
    position = std::clamp<int64_t>(position, 0, last);
    const int index = static_cast<int>(position >> 16);
    const int fraction = static_cast<int>(((position & 0xFFFF) + 512) >> 10);  // 0 .. 64
    Tap& tap = taps[static_cast<size_t>(i)];
    tap.left = offset + step * index;
    // At the last source both taps name the same byte, so nothing past the span is read.
    tap.right = offset + step * std::min(index + 1, span - 1);
    tap.leftWeight = static_cast<uint8_t>(64 - fraction);
    tap.rightWeight = static_cast<uint8_t>(fraction);
  }
  return taps;
}

// Same positions as columnTaps(), but as row numbers within the crop and with weights in 256ths.
// The weight can be 256 itself, which is why it needs 16 bits.
std::vector<Nv21Scaler::RowTap> Nv21Scaler::rowTaps(int span, int count) {
  std::vector<RowTap> rows(static_cast<size_t>(count));
  const int64_t last = static_cast<int64_t>(span - 1) << 16;
  for (int i = 0; i < count; ++i) {
    int64_t position = ((2 * static_cast<int64_t>(i) + 1) * span << 16) / (2 * static_cast<int64_t>(count)) - 32768;
    position = std::clamp<int64_t>(position, 0, last);
    const int index = static_cast<int>(position >> 16);
    RowTap& row = rows[static_cast<size_t>(i)];
    row.first = index;
    row.second = std::min(index + 1, span - 1);
    row.secondWeight = static_cast<uint16_t>(((position & 0xFFFF) + 128) >> 8);  // 0 .. 256
  }
  return rows;
}

bool Nv21Scaler::makeBlocks(const std::vector<Tap>& taps, std::vector<Block>& blocks) {
  // Rounded up to whole blocks: 10 taps take 2.
  blocks.assign((taps.size() + kBlockBytes - 1) / kBlockBytes, Block{});
  for (size_t b = 0; b < blocks.size(); ++b) {
    Block& block = blocks[b];
    const size_t first = b * kBlockBytes;
    const size_t end = std::min(taps.size(), first + kBlockBytes);
    int low = taps[first].left, high = taps[first].right;
    for (size_t k = first; k < end; ++k) {
      low = std::min({low, taps[k].left, taps[k].right});
      high = std::max({high, taps[k].left, taps[k].right});
    }
    // A shuffle index can only reach bytes 0 to 15 of the window. Halving just fits: eight luma
    // outputs use bytes 0 to 15. At a third they use 1 to 23, a distance of 22, and the geometry
    // is refused. The byte loop has no such limit, but the test applies there too, so the answer
    // is the same on every processor.
    if (high - low > 15) return false;
    block.base = low;
    for (size_t k = 0; k < kBlockBytes; ++k) {
      // Bytes past the row's end are made from the block's first byte and land in the padding.
      const Tap tap = first + k < end ? taps[first + k] : Tap{low, low, 64, 0};
      block.shuffle[2 * k] = static_cast<uint8_t>(tap.left - low);
      block.shuffle[2 * k + 1] = static_cast<uint8_t>(tap.right - low);
      block.weights[2 * k] = static_cast<int8_t>(tap.leftWeight);
      block.weights[2 * k + 1] = static_cast<int8_t>(tap.rightWeight);
    }
  }
  return true;
}

// Rounds outwards to whole pairs: columns 3 to 8 (right edge excluded) start at pair 1 and end
// before pair 4, so 3 pairs wide. An odd output size rounds up as well, so that its last column or
// row still has chroma.
Nv21ChromaCrop chromaCropOf(int width, int height, int left, int top, int right, int bottom, int outWidth,
                            int outHeight) {
  Nv21ChromaCrop crop;
  crop.left = left / 2;
  crop.top = top / 2;
  crop.width = std::max(1, std::min((right + 1) / 2, width / 2) - crop.left);
  crop.height = std::max(1, std::min((bottom + 1) / 2, height / 2) - crop.top);
  crop.outWidth = (outWidth + 1) / 2;
  crop.outHeight = (outHeight + 1) / 2;
  return crop;
}

bool Nv21Scaler::prepare(int width, int height, int left, int top, int right, int bottom, int outWidth, int outHeight) {
  if (width <= 0 || height <= 0 || width % 2 || height % 2 || left < 0 || top < 0 || right > width || bottom > height ||
      right <= left || bottom <= top || outWidth <= 0 || outHeight <= 0)
    return false;
  const Nv21ChromaCrop chroma = chromaCropOf(width, height, left, top, right, bottom, outWidth, outHeight);
  const int chromaLeft = chroma.left, chromaTop = chroma.top, chromaWidth = chroma.width;
  const int chromaHeight = chroma.height, outChromaWidth = chroma.outWidth, outChromaHeight = chroma.outHeight;

  // Offsets count from the crop's left edge, because blendRows() puts the crop's first byte at the
  // start of m_column.
  m_lumaTaps = columnTaps(right - left, outWidth, 1, 0);
  // V and U alternate in the output row as in the frame, each from its own neighbours.
  const std::vector<Tap> v = columnTaps(chromaWidth, outChromaWidth, 2, 0);
  const std::vector<Tap> u = columnTaps(chromaWidth, outChromaWidth, 2, 1);
  m_chromaTaps.resize(2 * static_cast<size_t>(outChromaWidth));
  for (size_t i = 0; i < v.size(); ++i) {
    m_chromaTaps[2 * i] = v[i];
    m_chromaTaps[2 * i + 1] = u[i];
  }
  if (!makeBlocks(m_lumaTaps, m_lumaBlocks) || !makeBlocks(m_chromaTaps, m_chromaBlocks)) {
    // The tap tables have already been overwritten here, so a zero width makes run() return
    // without using them.
    m_outWidth = 0;
    return false;
  }
  m_lumaRows = rowTaps(bottom - top, outHeight);
  m_chromaRows = rowTaps(chromaHeight, outChromaHeight);

  m_width = width;
  m_height = height;
  m_left = left;
  m_top = top;
  m_cropWidth = right - left;
  m_chromaLeft = chromaLeft;
  m_chromaTop = chromaTop;
  m_chromaBytes = 2 * chromaWidth;
  m_outWidth = outWidth;
  m_outHeight = outHeight;
  // Luma and chroma take turns in this buffer, so it is sized for the wider of the two.
  m_column.assign(static_cast<size_t>(std::max(m_cropWidth, m_chromaBytes)) + kPadding, 0);
  // An output 10 wide fills 2 blocks, or 16 bytes, and gets a stride of 48.
  m_lumaStride = m_lumaBlocks.size() * kBlockBytes + kPadding;
  m_luma.assign(2 * m_lumaStride, 0);
  m_chroma.assign(m_chromaBlocks.size() * kBlockBytes + kPadding, 0);
  return true;
}

void Nv21Scaler::filterRow(const std::vector<Tap>& taps, const std::vector<Block>& blocks, const uint8_t* row,
                           uint8_t* out) const {
#if TAVELO_SCALER_X86
  // filterBlocksSsse3() relies on these offsets; moving a field of Block must stop the build.
  static_assert(offsetof(Block, base) == 0 && offsetof(Block, shuffle) == 16 && offsetof(Block, weights) == 32);
  if (m_shuffles) {
    filterBlocksSsse3(row, blocks.data(), blocks.size(), sizeof(Block), out);
    return;
  }
#endif
  (void)blocks;
  for (size_t k = 0; k < taps.size(); ++k) {
    const Tap& tap = taps[k];
    out[k] = static_cast<uint8_t>((row[tap.left] * tap.leftWeight + row[tap.right] * tap.rightWeight + 32) >> 6);
  }
}

// `nv21` must hold the whole frame, not just the crop, and `out` must have room for the prepared
// output size with no gap between rows.
void Nv21Scaler::run(const uint8_t* nv21, uint32_t* out) {
  if (m_outWidth == 0) return;
  const size_t width = static_cast<size_t>(m_width);
  const uint8_t* luma = nv21 + static_cast<size_t>(m_top) * width + static_cast<size_t>(m_left);
  // The chroma plane follows the width * height luma bytes. Its rows are also `width` bytes long,
  // as half as many pairs take two bytes each.
  const uint8_t* chroma = nv21 + width * static_cast<size_t>(m_height) + static_cast<size_t>(m_chromaTop) * width +
                          2 * static_cast<size_t>(m_chromaLeft);
  for (int y = 0; y < m_outHeight; y += 2) {
    // An odd height leaves a single row for the last pass. With 5 rows, y = 4 uses chroma row 2,
    // the last of the 3 that were prepared.
    const int rows = std::min(2, m_outHeight - y);
    for (int r = 0; r < rows; ++r) {
      const RowTap& tap = m_lumaRows[static_cast<size_t>(y + r)];
      blendRows(luma + static_cast<size_t>(tap.first) * width, luma + static_cast<size_t>(tap.second) * width,
                tap.secondWeight, m_cropWidth, m_column.data());
      filterRow(m_lumaTaps, m_lumaBlocks, m_column.data(), m_luma.data() + static_cast<size_t>(r) * m_lumaStride);
    }
    const RowTap& tap = m_chromaRows[static_cast<size_t>(y / 2)];
    // Overwrites m_column, which is free again now that both luma rows have been filtered out of
    // it.
    blendRows(chroma + static_cast<size_t>(tap.first) * width, chroma + static_cast<size_t>(tap.second) * width,
              tap.secondWeight, m_chromaBytes, m_column.data());
    // A single chroma row serves both luma rows, hence the chroma stride of 0 in the conversion.
    filterRow(m_chromaTaps, m_chromaBlocks, m_column.data(), m_chroma.data());
    // Full-range BT.601, as the camera's frames are; libyuv's ARGB is the 0xAARRGGBB word in memory order.
    libyuv::NV21ToARGBMatrix(m_luma.data(), static_cast<int>(m_lumaStride), m_chroma.data(), 0,
                             reinterpret_cast<uint8_t*>(out + static_cast<size_t>(y) * static_cast<size_t>(m_outWidth)),
                             m_outWidth * 4, &libyuv::kYuvJPEGConstants, m_outWidth, rows);
  }
}

}  // namespace platform
