/*
 * Writes and reads PNG files through libpng, with pixels held as 32-bit ARGB words. libpng reports
 * an error by jumping back to the setjmp in the function that called it, where the PNG structures
 * are freed and a message is returned. The file itself is closed by its smart pointer on whichever
 * path the function leaves.
 */
#include "PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace host {
namespace {

// Bounds both directions: writePng() refuses larger sides, and readPng() has libpng refuse them
// before the pixel buffer is sized.
constexpr int kMaxSide = 16384;

struct FileCloser {
  // fclose's result is lost here, which is why writePng() flushes and checks beforehand.
  // unique_ptr does not call this for a null file.
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

std::string writePng(const std::string& path, const uint32_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return "bad image size";
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return "cannot write " + path + ": " + std::strerror(errno);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return "out of memory";
  png_infop info = png_create_info_struct(png);
  // Created before setjmp, so that a jump back does not skip its destructor.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  // setjmp answers 0 when first passed. A later libpng error comes back to this line with another
  // value and enters the branch.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return "cannot encode " + path;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* source = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      // 0xFF336699 is stored as the bytes 33 66 99; the alpha byte is dropped because the file is
      // plain RGB.
      row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(source[x] >> 16);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(source[x] >> 8);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(source[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The last bytes may still sit in stdio's buffer, so a full disk can show up only at this point.
  if (std::fflush(file.get()) != 0) return "cannot write " + path + ": " + std::strerror(errno);
  return {};
}

std::string readPng(const std::string& path, PngImage& image) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return "cannot read " + path + ": " + std::strerror(errno);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return "out of memory";
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return "not a readable PNG: " + path;
  }
  png_init_io(png, file.get());
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  // These four settings bring the various PNG formats to 8-bit RGBA: palettes and low bit depths
  // are expanded, 16-bit samples cut to 8, gray spread over three channels, and opaque alpha added
  // where there is none.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  const int width = static_cast<int>(png_get_image_width(png, info));
  const int height = static_cast<int>(png_get_image_height(png, info));
  // The loop below steps four bytes a pixel, so a row of another size must not get that far.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
    png_destroy_read_struct(&png, &info, nullptr);
    return "unexpected PNG layout: " + path;
  }
  row.resize(static_cast<size_t>(width) * 4);
  // From here on `image` is changed even if a later row fails, so the caller may use it only when
  // the answer is empty.
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < width; ++x) {
      const png_byte* p = row.data() + static_cast<size_t>(x) * 4;
      // The bytes R, G, B, A = 33 66 99 FF become 0xFF336699, the same word order that writePng()
      // takes.
      image.pixels[static_cast<size_t>(y) * width + x] = (static_cast<uint32_t>(p[3]) << 24) |
                                                         (static_cast<uint32_t>(p[0]) << 16) |
                                                         (static_cast<uint32_t>(p[1]) << 8) | p[2];
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return {};
}

}  // namespace host
