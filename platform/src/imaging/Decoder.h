// Internal: PNG and JPEG decoding into 32-bit ARGB words (0xAARRGGBB, straight alpha), from bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace platform::imaging {

enum class EncodedFormat { Png, Jpeg };

struct PictureHeader {
  EncodedFormat format = EncodedFormat::Png;
  uint32_t width = 0;
  uint32_t height = 0;
  double dpiX = 96.0;
  double dpiY = 96.0;
  bool realDpi = false;  // the file states its resolution
  bool hasAlpha = false;
  // PNG: the compressed image data the file holds, and the least its rows take once inflated.
  uint64_t compressedBytes = 0;
  uint64_t leastRawBytes = 0;
};

// Pictures larger than this are refused, so a file cannot make us allocate without bound.
constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = 32ull * 1024 * 1024;

// Whether a picture of this size may be decoded or made.
bool sizeAllowed(uint32_t width, uint32_t height);

// Reads the signature and the header only. False for anything that is neither a PNG nor a JPEG, or a picture
// with a side of 0 or above the limits.
bool readHeader(const uint8_t* bytes, size_t size, PictureHeader* header);

// Decodes the whole picture into width * height words, top row first. False (pixels left empty, their memory
// given back) for a damaged or truncated file. The buffer grows with the rows the file really holds, so a small
// file that claims a large picture never costs the picture's size.
bool decodePicture(const uint8_t* bytes, size_t size, const PictureHeader& header, std::vector<uint32_t>* pixels);

// Decodes a JPEG at the smallest of libjpeg's DCT scales (1/8, 2/8, ... 8/8) whose result is still at least
// wantedWidth x wantedHeight, and answers the size decoded: a thumbnail then shrinks far fewer pixels, and the
// whole picture never has to be held. Fails as decodePicture does, and for anything but a JPEG.
bool decodeJpegCovering(const uint8_t* bytes, size_t size, const PictureHeader& header, uint32_t wantedWidth,
                        uint32_t wantedHeight, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height);

}  // namespace platform::imaging
