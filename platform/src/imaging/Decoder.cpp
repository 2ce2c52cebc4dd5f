#include "imaging/Decoder.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>

namespace platform::imaging {
namespace {

// Bytes 00 00 01 2C give 300. Each byte is widened before its shift, since a high first byte
// shifted by 24 would not fit a signed int.
uint32_t bigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// ---- PNG ----

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Walks the chunks before the image data for the header and the physical pixel size, never past the bytes.
bool readPngHeader(const uint8_t* bytes, size_t size, PictureHeader* header) {
  // Starts after the 8 signature bytes, which readHeader has already compared.
  size_t at = 8;
  bool sawHeader = false;
  while (at + 8 <= size) {
    uint32_t length = bigEndian32(bytes + at);
    const uint8_t* type = bytes + at + 4;
    // A chunk takes 12 bytes besides its data: length, type and CRC of 4 each. One that runs past
    // the end stops the walk, but a header already seen still counts.
    if (length > size || at + 12 + static_cast<uint64_t>(length) > size) break;
    const uint8_t* data = bytes + at + 8;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (length < 13) return false;
      header->width = bigEndian32(data);
      header->height = bigEndian32(data + 4);
      const uint8_t bitDepth = data[8];
      uint8_t colourType = data[9];
      header->hasAlpha = colourType == 4 || colourType == 6;
      // Samples per pixel by colour type: 3 for RGB, 2 for grey with alpha, 4 for RGB with alpha,
      // and 1 for grey or palette.
      const uint32_t channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
      const uint64_t rowBits = static_cast<uint64_t>(header->width) * channels * bitDepth;
      // Each row is rounded up to whole bytes and preceded by one filter byte: 10 pixels of 1 bit
      // take 1 + 2 = 3 bytes, so 4 such rows take 12.
      header->leastRawBytes = static_cast<uint64_t>(header->height) * (1 + (rowBits + 7) / 8);
      sawHeader = true;
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      header->hasAlpha = true;
    } else if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9 && data[8] == 1) {
      // The unit byte tested above is 1 for pixels per metre; 3780 of them give 3780 * 0.0254 =
      // about 96 dpi. With any other unit the default resolution stays.
      uint32_t perMetreX = bigEndian32(data);
      uint32_t perMetreY = bigEndian32(data + 4);
      if (perMetreX > 0 && perMetreY > 0) {
        header->dpiX = perMetreX * 0.0254;
        header->dpiY = perMetreY * 0.0254;
        header->realDpi = true;
      }
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The image data may be split over several IDAT chunks, so their lengths add up.
      header->compressedBytes += length;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += 12 + static_cast<size_t>(length);
  }
  return sawHeader;
}

struct PngSource {
  const uint8_t* bytes;
  size_t size;
  size_t at;
};

void readPngBytes(png_structp png, png_bytep out, png_size_t count) {
  PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // at never passes size, so the subtraction cannot wrap. png_error does not return, which keeps
  // the copy within the bytes.
  if (count > source->size - source->at) png_error(png, "truncated");
  std::memcpy(out, source->bytes + source->at, count);
  source->at += count;
}

void pngQuiet(png_structp, png_const_charp) {}

void pngErrorExit(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng's own transforms give 8-bit BGRA rows, the little-endian layout of 0xAARRGGBB words, whatever the file
// holds (palette, grey, 16-bit, transparency chunk). Nothing with a destructor lives between the setjmp and a
// possible longjmp.
// Deflate makes at most about 1032 bytes of one: image data smaller than that share of its rows cannot hold them.
constexpr uint64_t kMostInflation = 1032;

bool decodePng(const uint8_t* bytes, size_t size, const PictureHeader& header, std::vector<uint32_t>* pixels) {
  // Refuses before the buffer is allocated: 100 compressed bytes can give at most 100 * 1032 +
  // 1024 = 104224 here, so a header whose rows need more is not believed.
  if (header.compressedBytes * kMostInflation + 1024 < header.leastRawBytes) return false;
  pixels->assign(static_cast<size_t>(header.width) * header.height, 0);
  // The row pointers lead into pixels, which must not be resized from here on. Both vectors exist
  // before the setjmp, so the error return destroys rows normally.
  std::vector<png_bytep> rows(header.height);
  for (uint32_t y = 0; y < header.height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(pixels->data() + static_cast<size_t>(y) * header.width);
  PngSource source{bytes, size, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorExit, pngQuiet);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Any later png_error comes back here with a non-zero value. Swapping with an empty vector gives
  // the memory back, which clear would not do.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::vector<uint32_t>().swap(*pixels);
    return false;
  }
  png_set_read_fn(png, &source, readPngBytes);
  png_read_info(png, info);
  // The row pointers were laid out from header, so a different size would make libpng write
  // outside the buffer.
  if (png_get_image_width(png, info) != header.width || png_get_image_height(png, info) != header.height)
    png_error(png, "size changed");
  int colourType = png_get_color_type(png, info);
  // Turns palette entries into RGB, widens small grey samples to 8 bits and makes a tRNS chunk
  // into an alpha channel.
  png_set_expand(png);
  png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  // Only a picture without any transparency lacks a fourth byte; it is filled with 0xFF, which is
  // opaque alpha.
  if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // Like the other transforms, this has to be requested before png_read_update_info, which fixes
  // the row layout that is checked next.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(header.width) * 4) png_error(png, "unexpected layout");
  png_read_image(png, rows.data());
  // The chunks after the image data are not needed.
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// ---- JPEG ----

struct JpegError {
  // Must stay the first member: libjpeg passes a pointer to it, and the handlers cast that pointer
  // back to JpegError.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool endedEarly = false;  // the data stopped before the picture did
};

// libjpeg requires that this handler does not return, hence the jump to runJpeg.
void jpegErrorExit(j_common_ptr info) {
  JpegError* error = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(error->jump, 1);
}

void jpegQuiet(j_common_ptr info, int level) {
  const int code = info->err->msg_code;
  // Negative levels are warnings. Only the two that mean missing data are noted; other warnings do
  // not fail the picture.
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
    reinterpret_cast<JpegError*>(info->err)->endedEarly = true;
}
void jpegNoOutput(j_common_ptr) {}

// libjpeg scales in its inverse DCT by n/8 for n from 1 to 16; only shrinking is of use here.
constexpr unsigned kDctScaleDenominator = 8;

// Decodes (or, with pixels null, reads the header of) a JPEG. With a wanted size the picture is decoded at the
// smallest DCT scale whose result still covers it; `decoded` receives the size of what was decoded. Nothing
// with a destructor lives between the setjmp and a possible longjmp.
bool runJpeg(const uint8_t* bytes, size_t size, PictureHeader* header, std::vector<uint32_t>* pixels,
             uint32_t wantedWidth = 0, uint32_t wantedHeight = 0, uint32_t* decodedWidth = nullptr,
             uint32_t* decodedHeight = nullptr) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegErrorExit;
  error.manager.emit_message = jpegQuiet;
  error.manager.output_message = jpegNoOutput;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (!pixels) {
    header->width = info.image_width;
    header->height = info.image_height;
    header->hasAlpha = false;
    if (info.saw_JFIF_marker && info.X_density > 0 && info.Y_density > 0 &&
        (info.density_unit == 1 || info.density_unit == 2)) {
      double scale = info.density_unit == 2 ? 2.54 : 1.0;
      header->dpiX = info.X_density * scale;
      header->dpiY = info.Y_density * scale;
      header->realDpi = true;
    }
    jpeg_destroy_decompress(&info);
    return true;
  }
  if (info.image_width != header->width || info.image_height != header->height) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_BGRA;
  if (wantedWidth > 0 && wantedHeight > 0) {
    for (unsigned numerator = 1; numerator <= kDctScaleDenominator; ++numerator) {
      info.scale_num = numerator;
      info.scale_denom = kDctScaleDenominator;
      jpeg_calc_output_dimensions(&info);
      if (info.output_width >= wantedWidth && info.output_height >= wantedHeight) break;
    }
  }
  jpeg_start_decompress(&info);
  if (decodedWidth) *decodedWidth = info.output_width;
  if (decodedHeight) *decodedHeight = info.output_height;
  // Rows are added as they decode; data that end early (the decoder warns and would make up grey rows) fail
  // the picture.
  while (info.output_scanline < info.output_height) {
    const size_t at = static_cast<size_t>(info.output_scanline) * info.output_width;
    if (pixels->capacity() < at + info.output_width)
      pixels->reserve(std::min<size_t>(std::max<size_t>(pixels->capacity() * 2, at + info.output_width),
                                       static_cast<size_t>(info.output_width) * info.output_height));
    pixels->resize(at + info.output_width);
    JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels->data() + at);
    if (jpeg_read_scanlines(&info, &row, 1) != 1 || error.endedEarly) {
      jpeg_destroy_decompress(&info);
      return false;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool sizeAllowed(uint32_t width, uint32_t height) {
  // The product is taken in 64 bits. 16384 by 2048 is exactly kMaxPixels and passes; 16384 by 2049
  // does not.
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         static_cast<uint64_t>(width) * height <= kMaxPixels;
}

bool readHeader(const uint8_t* bytes, size_t size, PictureHeader* header) {
  if (!bytes || !header) return false;
  *header = PictureHeader{};
  bool read = false;
  // The length is tested before the bytes are compared, so short input matches neither format and
  // read stays false.
  if (size >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0) {
    header->format = EncodedFormat::Png;
    read = readPngHeader(bytes, size, header);
  } else if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    header->format = EncodedFormat::Jpeg;
    read = runJpeg(bytes, size, header, nullptr);
  }
  return read && sizeAllowed(header->width, header->height);
}

// header must come from readHeader on the same bytes.
bool decodePicture(const uint8_t* bytes, size_t size, const PictureHeader& header, std::vector<uint32_t>* pixels) {
  pixels->clear();
  if (!sizeAllowed(header.width, header.height)) return false;
  if (header.format == EncodedFormat::Png) return decodePng(bytes, size, header, pixels);
  // runJpeg takes a header it may write to, but with pixels given it only compares the size with
  // it.
  PictureHeader copy = header;
  if (!runJpeg(bytes, size, &copy, pixels)) {
    std::vector<uint32_t>().swap(*pixels);
    return false;
  }
  return true;
}

bool decodeJpegCovering(const uint8_t* bytes, size_t size, const PictureHeader& header, uint32_t wantedWidth,
                        uint32_t wantedHeight, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
  pixels->clear();
  *width = 0;
  *height = 0;
  if (header.format != EncodedFormat::Jpeg || !sizeAllowed(header.width, header.height) || wantedWidth == 0 ||
      wantedHeight == 0)
    return false;
  PictureHeader copy = header;
  if (!runJpeg(bytes, size, &copy, pixels, wantedWidth, wantedHeight, width, height)) {
    std::vector<uint32_t>().swap(*pixels);
    *width = 0;
    *height = 0;
    return false;
  }
  return true;
}

}  // namespace platform::imaging
