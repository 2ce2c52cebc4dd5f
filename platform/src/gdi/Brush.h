// Internal: a GDI brush: solid, null, or an 8 x 8 (at most) pattern copied from a bitmap. A monochrome pattern
// keeps bits and takes its colours from the DC at draw time.
#pragma once

#include <algorithm>
#include <array>
#include <memory>

#include "gdi/GdiObject.h"
#include "gdi/PixelView.h"

namespace platform::gdi {

class Bitmap;

class Brush : public GdiObject {
 public:
  enum class Style { Solid, Null, Pattern, MonochromePattern };

  static std::shared_ptr<Brush> solid(COLORREF colour);
  static std::shared_ptr<Brush> null();
  // Copies the bitmap's top-left 8 x 8 pixels (fewer when it is smaller). Null for an empty bitmap.
  static std::shared_ptr<Brush> pattern(Bitmap& bitmap);

  GdiKind kind() const override { return GdiKind::Brush; }
  Style style() const { return m_style; }
  COLORREF colour() const { return m_colour; }
  bool isNull() const { return m_style == Style::Null; }

  // The pixel the brush paints at device position (x, y), given the DC's brush origin and, for a monochrome
  // pattern, the DC's text colour (0 bits) and background colour (1 bits) as pixels.
  uint32_t pixelAt(int x, int y, POINT origin, uint32_t textPixel, uint32_t backgroundPixel) const {
    if (m_style == Style::Solid) return m_pixel;
    int px = (x - origin.x) % m_width;
    int py = (y - origin.y) % m_height;
    if (px < 0) px += m_width;
    if (py < 0) py += m_height;
    uint32_t cell = m_cells[static_cast<size_t>(py * 8 + px)];
    if (m_style == Style::MonochromePattern) return cell ? backgroundPixel : textPixel;
    return cell;
  }
  // Paints pixels [left, right) of device row y, as pixelAt would one by one.
  void fillRow(uint32_t* row, int left, int right, int y, POINT origin, uint32_t textPixel,
               uint32_t backgroundPixel) const {
    if (m_style == Style::Solid) {
      std::fill(row + left, row + right, m_pixel);
      return;
    }
    int py = (y - origin.y) % m_height;
    if (py < 0) py += m_height;
    uint32_t cells[8];
    for (int i = 0; i < m_width; ++i) {
      uint32_t cell = m_cells[static_cast<size_t>(py * 8 + i)];
      cells[i] = m_style == Style::MonochromePattern ? (cell ? backgroundPixel : textPixel) : cell;
    }
    int px = (left - origin.x) % m_width;
    if (px < 0) px += m_width;
    for (int x = left; x < right; ++x) {
      row[x] = cells[px];
      if (++px == m_width) px = 0;
    }
  }
  // Whether every pixel is the same whatever the position (a solid brush).
  bool isUniform() const { return m_style == Style::Solid; }

 private:
  Style m_style = Style::Solid;
  COLORREF m_colour = 0;
  uint32_t m_pixel = 0xFF000000u;
  int m_width = 1;
  int m_height = 1;
  // Pattern pixels, or 0/1 for a monochrome pattern, 8 a row.
  std::array<uint32_t, 64> m_cells{};
};

}  // namespace platform::gdi
