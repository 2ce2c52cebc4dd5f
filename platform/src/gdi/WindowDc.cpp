#include "gdi/WindowDc.h"

#include "gdi/DeviceContext.h"
#include "gdi/Trace.h"
#include "platform/surface.h"
#include "platform/planes.h"

namespace platform {

// The window manager implements these; they are weak here so that the drawing calls also work, and are
// tested, without it. Without a window manager no window has a surface.
__attribute__((weak)) std::shared_ptr<Surface> windowSurface(HWND window);
__attribute__((weak)) void windowSurfaceChanged(HWND window, const RECT* area);

namespace gdi {

void windowChanged(HWND window, const Box& box) {
  if (!windowSurfaceChanged) return;
  RECT rect = box.rect();
  windowSurfaceChanged(window, &rect);
}

namespace {

std::shared_ptr<Surface> screenSurface() {
  static const std::shared_ptr<Surface> surface = std::make_shared<Surface>(kScreenWidth, kScreenHeight);
  return surface;
}

}  // namespace

}  // namespace gdi

HDC gdiCreateWindowDc(HWND window) {
  using namespace gdi;
  std::shared_ptr<DeviceContext> dc;
  if (!window) {
    dc = DeviceContext::createOnSurface(DeviceContext::Type::Screen, nullptr, screenSurface());
  } else {
    std::shared_ptr<Surface> surface = windowSurface ? windowSurface(window) : nullptr;
    if (!surface) {
      trace("no surface for window %p: no DC", static_cast<void*>(window));
      return fail(ERROR_INVALID_WINDOW_HANDLE, HDC{nullptr});
    }
    dc = DeviceContext::createOnSurface(DeviceContext::Type::Window, window, std::move(surface));
  }
  if (!dc->pen.object || !dc->brush.object || !dc->font.object) return fail(ERROR_NOT_ENOUGH_MEMORY, HDC{nullptr});
  return static_cast<HDC>(handles::insert(std::move(dc)));
}

BOOL gdiReleaseWindowDc(HDC dc) {
  using namespace gdi;
  std::shared_ptr<DeviceContext> context = handles::lookupAs<DeviceContext>(dc);
  if (!context || context->type() == DeviceContext::Type::Memory) return fail(ERROR_INVALID_HANDLE, FALSE);
  handles::remove(dc);
  return TRUE;
}

}  // namespace platform
