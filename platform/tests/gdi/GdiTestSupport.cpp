/*
 * Builds a picture in memory that GDI draws into and tests read back as plain 32-bit words. The
 * constructor selects a DIB section into its own DC and fills it; m_bits then points at the same
 * pixels the DC writes, so the readers need no copy. Colours are compared without their top byte.
 */
#include "GdiTestSupport.h"

#include <algorithm>

namespace gditest {

OffscreenPicture::OffscreenPicture(int width, int height, COLORREF fill) : m_width(width), m_height(height) {
  m_dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run top-down, which at() relies on when it computes y * width
  // + x.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  m_bits = static_cast<uint32_t*>(bits);
  m_previous = SelectObject(m_dc, m_bitmap);
  this->fill(fill);
}

OffscreenPicture::~OffscreenPicture() {
  // The old bitmap goes back first, since a bitmap should not be deleted while a DC holds it.
  SelectObject(m_dc, m_previous);
  DeleteObject(m_bitmap);
  DeleteDC(m_dc);
}

void OffscreenPicture::fill(COLORREF colour) {
  if (!m_bits) return;
  std::fill(m_bits, m_bits + m_width * m_height, 0xFF000000u | rgbOf(colour));
}

Picture OffscreenPicture::picture() const {
  Picture p;
  p.width = m_width;
  p.height = m_height;
  if (m_bits) p.pixels.assign(m_bits, m_bits + m_width * m_height);
  return p;
}

RECT OffscreenPicture::inkBox(uint32_t background) const {
  // Starts inside out, so the first differing pixel sets all four edges; if none differs it stays
  // inverted and becomes the empty box.
  RECT box{m_width, m_height, 0, 0};
  for (int y = 0; y < m_height; ++y)
    for (int x = 0; x < m_width; ++x)
      if (at(x, y) != background) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  if (box.right <= box.left) box = RECT{0, 0, 0, 0};
  return box;
}

int OffscreenPicture::countOf(uint32_t colour) const {
  int n = 0;
  for (int i = 0; i < m_width * m_height; ++i)
    if ((m_bits[i] & 0xFFFFFFu) == colour) ++n;
  return n;
}

}  // namespace gditest
