// Scales the crop of an NV21 frame into ARGB with bilinear filtering, two output rows at a time: the luma rows
// and the interleaved chroma row they share are filtered (first down the columns, then along the row) into small
// row buffers that stay in the cache, and converted into the target from there. Luma, V and U are each filtered
// as a channel of their own with weights that add up to one, so an even area keeps its exact value.
//
// The filter along a row picks the neighbours of each output byte with a byte shuffle laid out once per geometry,
// so prepare() once and run() for every frame of that geometry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The chroma samples a crop of an NV21 frame covers, and the chroma size of its output: the crop's chroma starts at
// the pair holding its first column and row and covers at least one pair.
struct Nv21ChromaCrop {
  int left = 0, top = 0, width = 0, height = 0;
  int outWidth = 0, outHeight = 0;
};
Nv21ChromaCrop chromaCropOf(int width, int height, int left, int top, int right, int bottom, int outWidth,
                            int outHeight);

class Nv21Scaler {
 public:
  // `shuffles` false keeps to the one-byte-at-a-time filter even where the processor has byte shuffles.
  explicit Nv21Scaler(bool shuffles = true) : m_shuffles(shuffles && vectorised()) {}

  // The geometry: a width x height frame (both even), the crop (clipped, not empty) in frame coordinates and the
  // output size. Answers false when the geometry shrinks a row by more than about half, which the row filter does
  // not take; the caller then scales another way.
  bool prepare(int width, int height, int left, int top, int right, int bottom, int outWidth, int outHeight);
  // Writes outWidth x outHeight ARGB words (0xAARRGGBB, opaque) into `out` from a frame of the prepared geometry.
  void run(const uint8_t* nv21, uint32_t* out);

  // Whether the row filter uses the processor's byte shuffles (else the same arithmetic one byte at a time).
  static bool vectorised();

  // One output byte of a filtered row: the two source bytes it lies between and their weights (out of 64).
  struct Tap {
    int left = 0, right = 0;
    uint8_t leftWeight = 64, rightWeight = 0;
  };
  // One source row pair and the weight of the second (out of 256) for each output row.
  struct RowTap {
    int first = 0, second = 0;
    uint16_t secondWeight = 0;
  };
  // Centre-aligned positions of `count` outputs over `span` sources, `step` bytes apart, the first at `offset`.
  static std::vector<Tap> columnTaps(int span, int count, int step, int offset);
  static std::vector<RowTap> rowTaps(int span, int count);

 private:
  // Eight output bytes from one 16-byte window of the filtered column row.
  struct Block {
    int base = 0;
    alignas(16) uint8_t shuffle[16];
    alignas(16) int8_t weights[16];
  };
  static bool makeBlocks(const std::vector<Tap>& taps, std::vector<Block>& blocks);
  void filterRow(const std::vector<Tap>& taps, const std::vector<Block>& blocks, const uint8_t* row,
                 uint8_t* out) const;

  bool m_shuffles;
  int m_width = 0, m_height = 0;
  int m_left = 0, m_top = 0, m_cropWidth = 0;
  int m_chromaLeft = 0, m_chromaTop = 0, m_chromaBytes = 0;
  int m_outWidth = 0, m_outHeight = 0;
  std::vector<Tap> m_lumaTaps, m_chromaTaps;
  std::vector<Block> m_lumaBlocks, m_chromaBlocks;
  std::vector<RowTap> m_lumaRows, m_chromaRows;
  // Row buffers, padded so that whole blocks can be read and written past the end.
  std::vector<uint8_t> m_column, m_luma, m_chroma;
  size_t m_lumaStride = 0;
};

}  // namespace platform
