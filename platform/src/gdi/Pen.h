// Internal: a GDI pen: style (solid, dashed, dotted, null), width in pixels and colour.
#pragma once

#include "gdi/GdiObject.h"
#include "gdi/PixelView.h"

namespace platform::gdi {

class Pen : public GdiObject {
 public:
  Pen(int style, int width, COLORREF colour)
      : m_style(style), m_width(width < 1 ? 1 : width), m_colour(colour & 0xFFFFFFu), m_pixel(pixelOf(colour)) {}

  GdiKind kind() const override { return GdiKind::Pen; }
  int style() const { return m_style; }
  int width() const { return m_width; }
  COLORREF colour() const { return m_colour; }
  uint32_t pixel() const { return m_pixel; }
  bool isNull() const { return m_style == PS_NULL; }

  // Whether the pen draws at step `n` of a line (steps count on from one segment to the next).
  bool drawsAt(unsigned n) const {
    switch (m_style) {
      case PS_DASH: return n % 24 < 18;
      case PS_DOT: return n % 6 < 3;
      case PS_DASHDOT: {
        unsigned k = n % 24;
        return k < 9 || (k >= 15 && k < 18);
      }
      case PS_DASHDOTDOT: {
        unsigned k = n % 24;
        return k < 9 || (k >= 12 && k < 15) || (k >= 18 && k < 21);
      }
      case PS_NULL: return false;
      default: return true;
    }
  }

 private:
  int m_style;
  int m_width;
  COLORREF m_colour;
  uint32_t m_pixel;
};

}  // namespace platform::gdi
