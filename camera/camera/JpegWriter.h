// Writes a 24-bit picture as a baseline JPEG file with libjpeg (the clip thumbnails; still pictures are encoded
// by the camera driver).
#pragma once

#include <windows.h>

#include <cstdint>

class JpegWriter {
 public:
  // pixels: width x height BGR triplets, rows top to bottom. A file that could not be finished is removed.
  static bool writeJpeg(const WCHAR* fileName, BYTE quality, uint32_t width, uint32_t height, const BYTE* pixels);
};

// The name the pipeline's documents give the writer.
using JpegEncoder = JpegWriter;
