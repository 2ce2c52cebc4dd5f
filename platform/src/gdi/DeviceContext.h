// Internal: a device context: where it draws (a memory DC's selected bitmap, a window's surface, or the
// screen's scratch surface), the selected pen, brush and font, colours, modes, current position and clip.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "gdi/Bitmap.h"
#include "gdi/Brush.h"
#include "gdi/Font.h"
#include "gdi/GdiObject.h"
#include "gdi/Pen.h"
#include "gdi/PixelView.h"
#include "platform/surface.h"

namespace platform::gdi {

class DeviceContext : public GdiObject {
 public:
  enum class Type { Memory, Window, Screen };

  // A memory DC with the stock 1 x 1 bitmap selected.
  static std::shared_ptr<DeviceContext> createMemory();
  // A DC that draws into a window's surface (or, for the screen, a scratch surface); `window` is told of
  // changes.
  static std::shared_ptr<DeviceContext> createOnSurface(Type type, HWND window, std::shared_ptr<Surface> surface);

  GdiKind kind() const override { return GdiKind::Dc; }
  Type type() const { return m_type; }
  HWND window() const { return m_window; }

  template <class T>
  struct Selected {
    HGDIOBJ handle = nullptr;
    std::shared_ptr<T> object;
  };
  Selected<Bitmap> bitmap;
  Selected<Pen> pen;
  Selected<Brush> brush;
  Selected<Font> font;

  COLORREF textColour = 0x000000;
  COLORREF backgroundColour = 0xFFFFFF;
  int backgroundMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  POINT brushOrigin{0, 0};
  POINT position{0, 0};
  // The clip rectangle in device coordinates; none: the whole surface.
  std::optional<Box> clip;

  // The size of what the DC draws on.
  int surfaceWidth() const;
  int surfaceHeight() const;
  // The surface's box intersected with the clip.
  Box clipBox() const;

  // Locked access to the pixels (see Canvas).
  std::mutex* pixelMutex();
  PixelView lockedView();
  // After drawing, with the pixels locked: stores a 24-bit DIB's converted copy back.
  void storeChanges(const Box& box);
  // After drawing, with the pixels unlocked: tells the window which part changed.
  void announceChanges(const Box& box);

 private:
  DeviceContext() = default;

  Type m_type = Type::Memory;
  HWND m_window = nullptr;
  std::shared_ptr<Surface> m_surface;
};

// Drawing access to a DC for one call: holds the pixel lock, offers the view and the clip, collects the
// changed box and reports it when it ends. Two canvases (a blit's source and destination) are locked together
// with `lockBoth`, never one after the other.
class Canvas {
 public:
  explicit Canvas(DeviceContext& dc);
  Canvas(DeviceContext& dc, std::defer_lock_t);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  static void lockBoth(Canvas& a, Canvas& b);

  DeviceContext& dc() { return m_dc; }
  const PixelView& view() const { return m_view; }
  const Box& clip() const { return m_clip; }
  void touched(const Box& box) { m_changed = unite(m_changed, intersect(box, m_clip)); }

 private:
  void acquire();

  DeviceContext& m_dc;
  std::unique_lock<std::mutex> m_lock;
  PixelView m_view;
  Box m_clip;
  Box m_changed;
  bool m_acquired = false;
};

}  // namespace platform::gdi
