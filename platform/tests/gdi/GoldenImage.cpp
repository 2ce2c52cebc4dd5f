/*
 * Reads and writes PNGs as 32-bit pixel words and compares a drawn picture with a stored one.
 * compareWithGolden either rewrites the stored file or loads it, checks the sizes and counts the
 * pixels that are too far off. An empty string means success; otherwise the text says what went
 * wrong, and too many misses also save the drawn picture for a look.
 */
#include "GoldenImage.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace gditest {

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};

std::string goldenPath(const std::string& name) { return std::string(GDI_GOLDEN_DIR) + "/" + name; }

}  // namespace

bool readPng(const std::string& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  // The buffer must have its full size before the read below, which fills it with tightly packed
  // rows, as a stride of 0 asks for.
  picture.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

bool writePng(const std::string& path, const Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> opaque(picture.pixels);
  // The alpha byte is forced to opaque in a copy, so the caller's picture stays as it was and the
  // file shows its colours whatever the top byte held.
  for (uint32_t& p : opaque) p |= 0xFF000000u;
  return png_image_write_to_file(&image, path.c_str(), 0, opaque.data(), 0, nullptr) != 0;
}

std::string compareWithGolden(const Picture& picture, const std::string& name, int tolerance, int allowedMisses) {
  std::string path = goldenPath(name);
  const char* update = std::getenv("TAVELO_UPDATE_GOLDEN");
  // Only the exact value "1" switches to rewriting; then nothing is compared and a successful
  // write counts as a match.
  if (update && std::string(update) == "1") {
    if (!writePng(path, picture)) return "cannot write " + path;
    return {};
  }
  Picture golden;
  if (!readPng(path, golden)) return "no golden picture " + path + " (TAVELO_UPDATE_GOLDEN=1 makes it)";
  // Must come before the loop, which uses one index for both pixel arrays.
  if (golden.width != picture.width || golden.height != picture.height)
    return "size " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + " differs from golden " +
           std::to_string(golden.width) + "x" + std::to_string(golden.height);
  int misses = 0;
  std::string first;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      uint32_t a = picture.pixels[static_cast<size_t>(y * picture.width + x)];
      uint32_t b = golden.pixels[static_cast<size_t>(y * picture.width + x)];
      int worst = 0;
      // Shifts 0, 8 and 16 visit blue, green and red; alpha is left out. The largest difference
      // decides: with a tolerance of 8, a channel of 0x20 against 0x28 passes and 0x29 is a miss.
      for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
      if (worst <= tolerance) continue;
      // Only the first miss in reading order is described; later ones are just counted.
      if (misses++ == 0) {
        char text[96];
        std::snprintf(text, sizeof(text), "first at (%d, %d): 0x%06x, golden 0x%06x", x, y, a & 0xFFFFFFu,
                      b & 0xFFFFFFu);
        first = text;
      }
    }
  }
  if (misses <= allowedMisses) return {};
  std::string failed = std::string(GDI_ACTUAL_DIR) + "/" + name + ".actual.png";
  writePng(failed, picture);
  return std::to_string(misses) + " pixels differ from " + name + "; " + first + " (drawn: " + failed + ")";
}

}  // namespace gditest
