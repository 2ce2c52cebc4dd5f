// Internal: a clipping region. Only rectangles are supported.
#pragma once

#include "gdi/GdiObject.h"
#include "gdi/PixelView.h"

namespace platform::gdi {

class Region : public GdiObject {
 public:
  explicit Region(Box box) : m_box(box) {}
  GdiKind kind() const override { return GdiKind::Region; }
  const Box& box() const { return m_box; }

 private:
  Box m_box;
};

}  // namespace platform::gdi
