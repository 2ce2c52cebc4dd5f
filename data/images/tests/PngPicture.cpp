/*
 * Keeps a picture as tightly packed RGBA bytes and converts to that form from PNG files or raw
 * ARGB words, and back to PNG. Drawing works in place on the same bytes and clips to the picture,
 * so callers may pass positions that lie partly or wholly outside.
 */
#include "PngPicture.h"

#include <png.h>

#include <algorithm>
#include <cstring>

// The cast makes the product a size_t before it can overflow 32 bits.
PngPicture::PngPicture(uint32_t width, uint32_t height, uint32_t rgba)
    : m_width(width), m_height(height), m_rgba(size_t(width) * height * 4) {
  fillRect(0, 0, int(width), int(height), rgba);
}

// The old picture is dropped first and the members are set last, so a failure at any step leaves
// an empty picture.
bool PngPicture::decode(const std::string& bytes, std::string* error) {
  m_width = m_height = 0;
  m_rgba.clear();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    *error = image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  // Artwork is small; refuse anything absurd before allocating for it.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
    *error = "unreasonable picture size";
    png_image_free(&image);
    return false;
  }
  // At 4096 x 4096 x 4 bytes this is at most 64 MiB.
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    *error = image.message;
    png_image_free(&image);
    return false;
  }
  m_width = image.width;
  m_height = image.height;
  m_rgba = std::move(pixels);
  return true;
}

// Unlike decode(), a failure here leaves the previous picture as it was.
bool PngPicture::fromArgbWords(const std::string& bytes, uint32_t width, uint32_t height) {
  if (bytes.size() != size_t(width) * height * 4) return false;
  m_width = width;
  m_height = height;
  m_rgba.resize(bytes.size());
  for (size_t k = 0; k < bytes.size(); k += 4) {
    // Little-endian 0xAARRGGBB: bytes B, G, R, A.
    m_rgba[k] = uint8_t(bytes[k + 2]);
    m_rgba[k + 1] = uint8_t(bytes[k + 1]);
    m_rgba[k + 2] = uint8_t(bytes[k]);
    m_rgba[k + 3] = uint8_t(bytes[k + 3]);
  }
  return true;
}

bool PngPicture::writeFile(const std::string& path, std::string* error) const {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = m_width;
  image.height = m_height;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, m_rgba.data(), 0, nullptr)) {
    *error = image.message;
    return false;
  }
  return true;
}

void PngPicture::drawOver(const PngPicture& src, int x, int y) {
  for (uint32_t sy = 0; sy < src.height(); ++sy) {
    const int dy = y + int(sy);
    // Compared as signed numbers, so rows above the top edge are skipped rather than wrapping to
    // huge values.
    if (dy < 0 || dy >= int(m_height)) continue;
    for (uint32_t sx = 0; sx < src.width(); ++sx) {
      const int dx = x + int(sx);
      if (dx < 0 || dx >= int(m_width)) continue;
      const uint8_t* s = src.pixel(sx, sy);
      uint8_t* d = pixel(uint32_t(dx), uint32_t(dy));
      const unsigned alpha = s[3];
      // Adding 127 rounds to nearest. Source 200 at alpha 128 over 16 gives (25600 + 2032 + 127) /
      // 255 = 108.
      for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * alpha + d[c] * (255 - alpha) + 127) / 255);
      // Over an opaque pixel the result stays opaque: 128 + 255 * 127 / 255 = 255.
      d[3] = uint8_t(std::min(255u, alpha + d[3] * (255 - alpha) / 255));
    }
  }
}

void PngPicture::fillRect(int x, int y, int width, int height, uint32_t rgba) {
  // A rectangle wholly outside, or one with no width or height, leaves an empty range and draws
  // nothing.
  const int left = std::max(0, x), top = std::max(0, y);
  const int right = std::min(int(m_width), x + width), bottom = std::min(int(m_height), y + height);
  for (int py = top; py < bottom; ++py)
    for (int px = left; px < right; ++px) {
      uint8_t* d = pixel(uint32_t(px), uint32_t(py));
      d[0] = uint8_t(rgba >> 24);
      d[1] = uint8_t(rgba >> 16);
      d[2] = uint8_t(rgba >> 8);
      d[3] = uint8_t(rgba);
    }
}
