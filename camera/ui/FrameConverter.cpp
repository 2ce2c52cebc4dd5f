/*
 * Converts a camera frame to BGR in steps that use the two buffers in turn. convertFrame first
 * splits the chroma pairs into planes with the output as scratch, then yuvToBgr reads those planes
 * and fills the output. For a turned picture, rotatePixels writes back over the frame, whose YUV
 * data is spent by then, and the result is copied to the output. The order matters because each
 * step overwrites what the one before has finished with. The only state kept between calls is a
 * table of chroma terms.
 */
#include "ui/FrameConverter.h"

#include <algorithm>
#include <cstring>

namespace {

BYTE clampByte(int value) {
  return static_cast<BYTE>(std::clamp(value, 0, 255));
}

}  // namespace

// `scratch` needs half as many bytes as there are luma bytes. The pairs cannot be split in place
// without overwriting pairs still to be read, so both planes are built aside and copied back.
void deinterleaveChroma(BYTE* frame, BYTE* scratch, uint32_t width, uint32_t height) {
  if (!frame || !scratch) return;
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t quarter = luma / 4;
  BYTE* chroma = frame + luma;
  for (size_t i = 0; i < quarter; ++i) {
    scratch[i] = chroma[2 * i + 1];        // U
    scratch[quarter + i] = chroma[2 * i];  // V
  }
  std::memcpy(chroma, scratch, 2 * quarter);
}

namespace {

// The terms of the conversion that depend on one chroma value, each computed as the formula does it (signed
// integer arithmetic, division by 1000 truncating), and the clamp to 0-255 for every sum they can make.
struct ChromaTerms {
  int blueU[256];
  int greenU[256];
  int greenV[256];
  int redV[256];
  // The sums stay inside the table: blue reaches furthest, from 0 - 221 = -221 to 255 + 219 = 474.
  // Changing a factor above means checking this range again, as the lookups have no bounds check.
  BYTE clamp[768];  // index value + 256, for values -256 to 511
  ChromaTerms() {
    for (int c = 0; c < 256; ++c) {
      blueU[c] = (c - 128) * 1732 / 1000;
      greenU[c] = (128 - c) * 336 / 1000;
      greenV[c] = (128 - c) * 698 / 1000;
      redV[c] = (c - 128) * 1371 / 1000;
    }
    for (int i = 0; i < 768; ++i) clamp[i] = clampByte(i - 256);
  }
};

const ChromaTerms& chromaTerms() {
  // Built on the first call and only read afterwards; the language makes this first construction
  // safe between threads.
  static const ChromaTerms s_terms;
  return s_terms;
}

}  // namespace

void yuvToBgr(const BYTE* frame, BYTE* out, uint32_t width, uint32_t height) {
  if (!frame || !out) return;
  const ChromaTerms& terms = chromaTerms();
  // Points at the entry for value 0, so a negative sum can index it directly.
  const BYTE* clamp = terms.clamp + 256;
  const size_t luma = static_cast<size_t>(width) * height;
  const BYTE* uPlane = frame + luma;
  const BYTE* vPlane = uPlane + luma / 4;
  const uint32_t chromaWidth = width / 2;
  for (uint32_t y = 0; y < height; ++y) {
    const BYTE* lumaRow = frame + static_cast<size_t>(y) * width;
    const BYTE* uRow = uPlane + static_cast<size_t>(y / 2) * chromaWidth;
    const BYTE* vRow = vPlane + static_cast<size_t>(y / 2) * chromaWidth;
    BYTE* pixel = out + static_cast<size_t>(y) * width * 3;
    for (uint32_t x = 0; x < width; ++x, pixel += 3) {
      // Each pixel of a 2 x 2 block shares the block's chroma.
      const int u = uRow[x / 2];
      const int v = vRow[x / 2];
      const int luminance = lumaRow[x];
      pixel[0] = clamp[luminance + terms.blueU[u]];
      pixel[1] = clamp[terms.greenU[u] + terms.greenV[v] + luminance];
      pixel[2] = clamp[luminance + terms.redV[v]];
    }
  }
}

// The buffers must not overlap. For a quarter turn a destination row holds `rows` pixels, so
// destinationRowBytes must allow for that. With 3 columns and 2 rows, the top-left pixel goes to
// row 0, column 1 in mode 1, and to row 2, column 0 in mode 3.
bool rotatePixels(const BYTE* source, BYTE* destination, int mode, size_t sourceRowBytes, size_t destinationRowBytes,
                  int bitsPerPixel, uint32_t columns, uint32_t rows) {
  if (bitsPerPixel != 16 && bitsPerPixel != 24) return false;
  if (!source || !destination) return false;
  const size_t bytes = static_cast<size_t>(bitsPerPixel) / 8;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      const BYTE* from = source + r * sourceRowBytes + c * bytes;
      BYTE* to = nullptr;
      switch (mode) {
        case 0:
          to = destination + r * destinationRowBytes + c * bytes;
          break;
        case 1:
          to = destination + c * destinationRowBytes + (rows - 1 - r) * bytes;
          break;
        case 3:
          to = destination + (columns - 1 - c) * destinationRowBytes + r * bytes;
          break;
        default:
          return true;
      }
      std::memcpy(to, from, bytes);
    }
  }
  return true;
}

int rotateBgr(BYTE* scratch, BYTE* picture, uint32_t width, uint32_t height) {
  if (!scratch || !picture) return 0;
  rotatePixels(picture, scratch, 1, static_cast<size_t>(width) * 3, static_cast<size_t>(height) * 3, 24, width, height);
  // The turned picture is `height` wide and `width` high but has the same byte count, so it fits
  // back where it came from.
  std::memcpy(picture, scratch, static_cast<size_t>(width) * height * 3);
  return 1;
}

int convertFrame(BYTE* frame, size_t frameBytes, uint32_t a, uint32_t b, BYTE* out, bool rotate) {
  if (!frame || !out || a == 0 || b == 0) return 0;
  const size_t pixels = static_cast<size_t>(a) * b;
  // YUV 4:2:0 takes 1.5 bytes a pixel and BGR takes 3. For 480 x 800 the frame must hold 576000
  // bytes, or 1152000 with rotate.
  if (frameBytes < pixels * 3 / 2 || (rotate && frameBytes < pixels * 3)) return 0;
  const uint32_t width = rotate ? a : b;
  const uint32_t height = rotate ? b : a;
  deinterleaveChroma(frame, out, width, height);
  yuvToBgr(frame, out, width, height);
  if (rotate) {
    // Counter-clockwise: source column c of row r lands in row a - 1 - c, column r.
    rotatePixels(out, frame, 3, static_cast<size_t>(width) * 3, static_cast<size_t>(height) * 3, 24, width, height);
    std::memcpy(out, frame, pixels * 3);
  }
  return 1;
}
