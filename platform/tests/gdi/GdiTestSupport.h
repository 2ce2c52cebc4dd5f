// What the drawing tests share: an off-screen picture (a memory DC with a top-down 32-bit DIB section whose
// pixels the test reads directly) and small helpers.
#pragma once

#include "platform/gdi.h"
#include "platform/kernel.h"

#include <cstdint>
#include <string>

#include "GoldenImage.h"

namespace gditest {

class OffscreenPicture {
 public:
  OffscreenPicture(int width, int height, COLORREF fill = RGB(255, 255, 255));
  ~OffscreenPicture();
  OffscreenPicture(const OffscreenPicture&) = delete;
  OffscreenPicture& operator=(const OffscreenPicture&) = delete;

  HDC dc() const { return m_dc; }
  HBITMAP bitmap() const { return m_bitmap; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  // The pixel as 0x00RRGGBB.
  uint32_t at(int x, int y) const { return m_bits[y * m_width + x] & 0xFFFFFFu; }
  uint32_t* bits() const { return m_bits; }
  void fill(COLORREF colour);
  Picture picture() const;
  // The box of the pixels that differ from `background` (0x00RRGGBB); empty (right <= left) when none.
  RECT inkBox(uint32_t background) const;
  int countOf(uint32_t colour) const;

 private:
  int m_width;
  int m_height;
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_previous = nullptr;
  uint32_t* m_bits = nullptr;
};

// 0x00RRGGBB of a COLORREF, as the pixels hold it.
constexpr uint32_t rgbOf(COLORREF c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

}  // namespace gditest
