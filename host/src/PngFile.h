// Reads and writes 8-bit RGB(A) PNG files of ARGB words (the screen's pixel format).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

// Writes an opaque RGB PNG. Returns an empty string on success, otherwise why it failed.
std::string writePng(const std::string& path, const uint32_t* pixels, int width, int height);
// Reads any PNG into ARGB words. Returns an empty string on success, otherwise why it failed.
std::string readPng(const std::string& path, PngImage& image);

}  // namespace host
