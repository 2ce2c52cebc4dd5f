/*
 * Builds brushes that need nothing from their source afterwards: a solid one stores its finished
 * pixel, a null one just its style, and a pattern its own copy of the bitmap's corner, taken under
 * the bitmap's lock.
 */
#include "gdi/Brush.h"

#include <mutex>

#include "gdi/Bitmap.h"

namespace platform::gdi {

std::shared_ptr<Brush> Brush::solid(COLORREF colour) {
  auto brush = std::make_shared<Brush>();
  brush->m_style = Style::Solid;
  brush->m_colour = colour & 0xFFFFFFu;
  brush->m_pixel = pixelOf(colour);
  return brush;
}

std::shared_ptr<Brush> Brush::null() {
  auto brush = std::make_shared<Brush>();
  brush->m_style = Style::Null;
  return brush;
}

std::shared_ptr<Brush> Brush::pattern(Bitmap& bitmap) {
  auto brush = std::make_shared<Brush>();
  bool monochrome = bitmap.format() == Bitmap::Format::Monochrome;
  brush->m_style = monochrome ? Style::MonochromePattern : Style::Pattern;
  brush->m_width = std::min(bitmap.width(), 8);
  brush->m_height = std::min(bitmap.height(), 8);
  if (brush->m_width <= 0 || brush->m_height <= 0) return nullptr;
  std::lock_guard lock(bitmap.mutex());
  PixelView view = bitmap.lockedView();
  for (int y = 0; y < brush->m_height; ++y) {
    for (int x = 0; x < brush->m_width; ++x) {
      uint32_t p = view.at(x, y) | 0xFF000000u;
      // Cells lie 8 to a row even for a narrower pattern, because pixelAt and fillRow index them
      // that way: pixel (2, 1) goes to cell 10.
      brush->m_cells[static_cast<size_t>(y * 8 + x)] = monochrome ? ((p & 0xFFFFFFu) == 0xFFFFFFu ? 1u : 0u) : p;
    }
  }
  return brush;
}

}  // namespace platform::gdi
