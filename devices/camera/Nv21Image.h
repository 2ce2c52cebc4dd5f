// A picture in the camera's frame format: YUV 4:2:0 semi-planar, a luma plane followed by interleaved chroma
// pairs in V, U order, width x height x 3 / 2 bytes. Widths and heights are even.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace camemu {

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct Yuv {
  uint8_t y;
  uint8_t u;
  uint8_t v;
};

// Full-range BT.601, the conversion JPEG uses.
Yuv rgbToYuv(int r, int g, int b);

class Nv21Image {
 public:
  Nv21Image() = default;
  Nv21Image(int width, int height) { resize(width, height); }

  void resize(int width, int height);
  int width() const { return m_width; }
  int height() const { return m_height; }
  bool empty() const { return m_data.empty(); }
  static size_t byteSize(int width, int height) { return static_cast<size_t>(width) * height * 3 / 2; }
  size_t size() const { return m_data.size(); }

  uint8_t* data() { return m_data.data(); }
  const uint8_t* data() const { return m_data.data(); }
  uint8_t* luma() { return m_data.data(); }
  const uint8_t* luma() const { return m_data.data(); }
  // The chroma plane: height / 2 rows of width bytes, V then U for each pair of pixels.
  uint8_t* chroma() { return m_data.data() + static_cast<size_t>(m_width) * m_height; }
  const uint8_t* chroma() const { return m_data.data() + static_cast<size_t>(m_width) * m_height; }

  Yuv pixel(int x, int y) const;
  void fill(Yuv colour);
  // Fills the rectangle (clipped to the picture; x and y rounded down to even for the chroma).
  void fillRect(const PixelRect& rect, Yuv colour);

 private:
  int m_width = 0;
  int m_height = 0;
  std::vector<uint8_t> m_data;
};

// Scales the `crop` part of an NV21 frame (src, srcWidth x srcHeight) to dstWidth x dstHeight into dst, by
// nearest sampling in 16.16 fixed point. The crop is clipped to the frame.
void scaleNv21(const uint8_t* src, int srcWidth, int srcHeight, PixelRect crop, uint8_t* dst, int dstWidth,
               int dstHeight);

// Copies the `rect` part of an NV21 frame into dst (rect.width x rect.height); rect is clipped and made even.
PixelRect copyNv21Rect(const uint8_t* src, int srcWidth, int srcHeight, PixelRect rect, std::vector<uint8_t>& dst);

// Softens the luma plane (a 1-2-1 filter in both directions, `passes` times): the picture of a lens out of focus.
void blurLuma(uint8_t* luma, int width, int height, int passes);

}  // namespace camemu
