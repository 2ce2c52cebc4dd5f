// A picture in the camera's frame format: YUV 4:2:0 semi-planar, a luma plane followed by interleaved chroma
// pairs in V, U order, width x height x 3 / 2 bytes. Widths and heights are even.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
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

// Storage whose growth leaves new bytes unwritten: a frame that is about to be drawn over in full need not be
// cleared first.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

class Nv21Image {
 public:
  Nv21Image() = default;
  Nv21Image(int width, int height) { resize(width, height); }

  // A picture of the new size, all zero.
  void resize(int width, int height);
  // A picture of the new size whose content is left as it happens to be, for a caller that writes every byte.
  // The storage is kept for a size it can hold, so a frame that changes size and back is not allocated again.
  void reshape(int width, int height);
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
  std::vector<uint8_t, UninitialisedAllocator<uint8_t>> m_data;
};

// Scales the `crop` part of an NV21 frame (src, srcWidth x srcHeight) to dstWidth x dstHeight into dst, by
// nearest sampling in 16.16 fixed point. The crop is clipped to the frame.
void scaleNv21(const uint8_t* src, int srcWidth, int srcHeight, PixelRect crop, uint8_t* dst, int dstWidth,
               int dstHeight);
// What scaleNv21 writes for the destination pixels that sample the `changed` area of the source, and not much
// more: a destination scaled from an earlier source that differed only there becomes the scaled source.
void scaleNv21Part(const uint8_t* src, int srcWidth, int srcHeight, PixelRect crop, uint8_t* dst, int dstWidth,
                   int dstHeight, PixelRect changed);

// Copies the `rect` part of an NV21 frame into dst (rect.width x rect.height); rect is clipped and made even.
PixelRect copyNv21Rect(const uint8_t* src, int srcWidth, int srcHeight, PixelRect rect, std::vector<uint8_t>& dst);
// The same into a picture of the rectangle's size.
PixelRect copyNv21Rect(const Nv21Image& src, PixelRect rect, Nv21Image& dst);
// The rectangle as the copies take it: clipped to the frame, position and size made even.
PixelRect clipNv21Rect(int srcWidth, int srcHeight, PixelRect rect);

// Softens the luma plane (a 1-2-1 filter in both directions, `passes` times): the picture of a lens out of focus.
void blurLuma(uint8_t* luma, int width, int height, int passes);

}  // namespace camemu
