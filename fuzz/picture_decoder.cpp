// The picture decoder on outside bytes: the header, then the whole picture when the header reads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::imaging::PictureHeader header;
  if (!platform::imaging::readHeader(data, size, &header)) return 0;
  // A large claim is legal: the decoder must neither take its memory for a small file nor keep it on failure.
  std::vector<uint32_t> pixels;
  if (platform::imaging::decodePicture(data, size, header, &pixels)) {
    if (pixels.size() != static_cast<size_t>(header.width) * header.height) __builtin_trap();
  } else if (pixels.capacity() != 0) {
    __builtin_trap();
  }
  return 0;
}
