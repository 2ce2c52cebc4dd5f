/*
 * Encodes raw pixel arrays into complete PNG and JPEG files held in strings. The PNG makers share
 * one writer: each prepares its rows as bytes and passes a callback that sets the header, and the
 * writer then drives libpng through header, rows and end. libpng's output is appended to the
 * result string piece by piece. The JPEG maker drives libjpeg directly and copies the finished
 * buffer out.
 */
#include "PictureFiles.h"

#include <png.h>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace imagingtest {
namespace {

// libpng calls this many times for one picture, so it must append; the io pointer is the string
// given to png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// With a null flush function libpng would fall back to its default, which takes the io pointer for
// a FILE*.
void noFlush(png_structp) {}

// Writes rows of `rowBytes` bytes with the header `setUp` gives.
template <class SetUp>
std::string writePng(const std::vector<uint8_t>& bytes, int rowBytes, int height, SetUp setUp) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, for instance when the header has a zero width; the
  // caller then gets an empty string.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  // Must run before png_write_info, which writes out the header and palette set here.
  setUp(png, info);
  png_write_info(png, info);
  // `bytes` must hold at least rowBytes * height bytes, as no row is checked against its end.
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(bytes.data() + static_cast<size_t>(y) * rowBytes));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

std::string makePng(const std::vector<uint32_t>& pixels, int width, int height, int compressionLevel,
                    int pixelsPerMetre) {
  // Starts zeroed, so pixels missing from a short input come out as transparent black; surplus
  // pixels are ignored.
  std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size() && i * 4 < rows.size(); ++i) {
    // PNG wants R, G, B, A in memory order: 0x80FF4020 becomes FF 40 20 80.
    rows[i * 4 + 0] = static_cast<uint8_t>(pixels[i] >> 16);
    rows[i * 4 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rows[i * 4 + 2] = static_cast<uint8_t>(pixels[i]);
    rows[i * 4 + 3] = static_cast<uint8_t>(pixels[i] >> 24);
  }
  return writePng(rows, width * 4, height, [&](png_structp png, png_infop info) {
    png_set_compression_level(png, compressionLevel);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (pixelsPerMetre > 0)
      png_set_pHYs(png, info, static_cast<png_uint_32>(pixelsPerMetre), static_cast<png_uint_32>(pixelsPerMetre),
                   PNG_RESOLUTION_METER);
  });
}

std::string makeGreyPng(const std::vector<uint8_t>& levels, int width, int height) {
  return writePng(levels, width, height, [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  });
}

std::string makePalettePng(const std::vector<uint8_t>& indices, const std::vector<uint32_t>& palette, int width,
                           int height) {
  std::vector<png_color> colours;
  for (uint32_t c : palette)
    colours.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
  // One alpha value covers entry 0 only; PNG treats palette entries beyond the tRNS table as
  // opaque.
  png_byte transparent = 0;
  return writePng(indices, width, height, [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    png_set_tRNS(png, info, &transparent, 1, nullptr);
  });
}

std::string makeJpeg(const std::vector<uint32_t>& pixels, int width, int height, int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one with malloc and leaves freeing it to the caller.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Reads in_color_space, so that is set before; it also resets the quantisation tables, so the
  // quality comes after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[static_cast<size_t>(info.next_scanline) * width + x];
      row[x * 3 + 0] = static_cast<unsigned char>(p >> 16);
      row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
      row[x * 3 + 2] = static_cast<unsigned char>(p);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // Buffer and size are final only after jpeg_finish_compress, and jpeg_destroy_compress does not
  // free the buffer.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

}  // namespace imagingtest
