// A picture as 8-bit RGBA rows (straight alpha), decoded from or encoded to PNG with libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PngPicture {
 public:
  PngPicture() = default;
  PngPicture(uint32_t width, uint32_t height, uint32_t rgba);

  // Decodes a whole PNG file image held in memory. False (and an empty picture) when it is not a PNG or is damaged.
  bool decode(const std::string& bytes, std::string* error);
  // A raw block of width x height little-endian 0xAARRGGBB words; false when the size does not match.
  bool fromArgbWords(const std::string& bytes, uint32_t width, uint32_t height);
  bool writeFile(const std::string& path, std::string* error) const;

  uint32_t width() const { return m_width; }
  uint32_t height() const { return m_height; }
  // Bytes R, G, B, A of one pixel; the coordinates must lie inside the picture.
  const uint8_t* pixel(uint32_t x, uint32_t y) const { return &m_rgba[(size_t(y) * m_width + x) * 4]; }
  uint8_t* pixel(uint32_t x, uint32_t y) { return &m_rgba[(size_t(y) * m_width + x) * 4]; }

  // Blends src over this picture with its top-left corner at (x, y), clipped to this picture.
  void drawOver(const PngPicture& src, int x, int y);
  void fillRect(int x, int y, int width, int height, uint32_t rgba);

 private:
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  std::vector<uint8_t> m_rgba;
};
