// JPEG encoding straight from the camera's YUV 4:2:0 frames (libjpeg's raw-data interface: no colour conversion
// and no downsampling on the way), with an optional APP1 block and an optional text printed into the picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Nv21Image.h"

namespace camemu {

struct JpegStamp {
  std::string text;  // printed at the bottom right; empty for none
  Yuv colour{};
};

class JpegEncoder {
 public:
  // Encodes the `area` part (even position and size) of an NV21 frame. False on a bad argument or an encoder
  // error; `out` then holds nothing. With `roomInFront`, the JPEG starts that many bytes into `out` and has no
  // JFIF header, for a caller that puts an APP1 segment in front of it there.
  static bool encode(const uint8_t* frame, int frameWidth, int frameHeight, PixelRect area, int quality,
                     const std::vector<uint8_t>* app1, const JpegStamp* stamp, std::vector<uint8_t>& out,
                     size_t roomInFront = 0);
  // Where `encode` prints a stamp of `length` characters in a picture of width x height.
  static PixelRect stampRect(int width, int height, size_t length, int* scale = nullptr);
};

}  // namespace camemu
