// Internal: the base of every GDI object (DCs, bitmaps, pens, brushes, fonts, regions) and the process's one
// table of GDI handles. GDI handles are a namespace of their own, apart from the kernel's.
#pragma once

#include <memory>

#include "platform/gdi.h"

namespace platform::gdi {

enum class GdiKind { Pen = OBJ_PEN, Brush = OBJ_BRUSH, Dc = OBJ_DC, Font = OBJ_FONT, Bitmap = OBJ_BITMAP,
                     Region = OBJ_REGION };

class GdiObject {
 public:
  virtual ~GdiObject() = default;
  virtual GdiKind kind() const = 0;
  // Stock objects live for the process; DeleteObject leaves them alone.
  bool isStock() const { return m_stock; }
  void markStock() { m_stock = true; }

 private:
  bool m_stock = false;
};

namespace handles {

// Inserts an object and answers its new handle (never null; handles are not reused).
HGDIOBJ insert(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> lookup(HGDIOBJ handle);
// Removes the handle; false when it was not open.
bool remove(HGDIOBJ handle);

template <class T>
std::shared_ptr<T> lookupAs(HGDIOBJ handle) {
  return std::dynamic_pointer_cast<T>(lookup(handle));
}

}  // namespace handles

// The handle of a stock object (GetStockObject's numbering), or null for an unknown number.
HGDIOBJ stockObject(int index);
// The 1 x 1 monochrome bitmap every memory DC starts with.
HGDIOBJ stockBitmap();

}  // namespace platform::gdi
