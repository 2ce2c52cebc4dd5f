/*
 * Gives windows device contexts through the weakly linked GDI functions and falls back to a fixed
 * non-null placeholder. The placeholder is never passed back to GDI, and releasing either kind
 * reports the window's surface as changed.
 */
#include "window/WindowDc.h"

#include "platform/surface.h"
#include "window/WindowManager.h"

extern "C" __attribute__((weak)) int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

namespace platform {
namespace {

// Never a GDI handle: GDI hands out its own values and refuses this one.
HDC placeholderDc() { return reinterpret_cast<HDC>(static_cast<uintptr_t>(0xDC0)); }

}  // namespace

HDC createWindowDc(HWND window) {
  if (window && !WindowManager::instance().isWindow(window)) return nullptr;
  // A weak function that was not linked has a null address, hence the test before the call.
  if (gdiCreateWindowDc) {
    if (HDC dc = gdiCreateWindowDc(window)) return dc;
  }
  return placeholderDc();
}

bool releaseWindowDc(HWND window, HDC dc) {
  if (!dc) return false;
  bool released = true;
  if (dc != placeholderDc() && gdiReleaseWindowDc) released = gdiReleaseWindowDc(dc) != FALSE;
  windowSurfaceChanged(window, nullptr);
  return released;
}

bool fillWithBrush(HDC dc, const RECT& rect, HBRUSH brush) {
  if (dc == placeholderDc() || !FillRect) return false;
  return FillRect(dc, &rect, brush) != 0;
}

}  // namespace platform
