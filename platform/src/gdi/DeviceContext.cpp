/*
 * Gives drawing code locked access to a context's pixels, which lie in m_surface when there is one
 * and otherwise in the selected bitmap. A Canvas locks the pixel mutex, takes the view and clip,
 * and gathers the changed box while the caller draws. When it ends it stores the changes back and
 * then tells the window. Two canvases start deferred and become usable through lockBoth.
 */
#include "gdi/DeviceContext.h"

#include "gdi/Trace.h"

namespace platform::gdi {

namespace {

template <class T>
void selectStock(DeviceContext::Selected<T>& slot, int index) {
  slot.handle = stockObject(index);
  slot.object = handles::lookupAs<T>(slot.handle);
}

void selectDefaults(DeviceContext& dc) {
  selectStock(dc.pen, BLACK_PEN);
  selectStock(dc.brush, WHITE_BRUSH);
  selectStock(dc.font, SYSTEM_FONT);
}

}  // namespace

std::shared_ptr<DeviceContext> DeviceContext::createMemory() {
  std::shared_ptr<DeviceContext> dc(new DeviceContext);
  dc->m_type = Type::Memory;
  selectDefaults(*dc);
  dc->bitmap.handle = stockBitmap();
  dc->bitmap.object = handles::lookupAs<Bitmap>(dc->bitmap.handle);
  return dc;
}

std::shared_ptr<DeviceContext> DeviceContext::createOnSurface(Type type, HWND window,
                                                              std::shared_ptr<Surface> surface) {
  std::shared_ptr<DeviceContext> dc(new DeviceContext);
  dc->m_type = type;
  dc->m_window = window;
  dc->m_surface = std::move(surface);
  selectDefaults(*dc);
  return dc;
}

int DeviceContext::surfaceWidth() const {
  if (m_surface) return m_surface->width;
  return bitmap.object ? bitmap.object->width() : 0;
}

int DeviceContext::surfaceHeight() const {
  if (m_surface) return m_surface->height;
  return bitmap.object ? bitmap.object->height() : 0;
}

Box DeviceContext::clipBox() const {
  Box box{0, 0, surfaceWidth(), surfaceHeight()};
  return clip ? intersect(box, *clip) : box;
}

std::mutex* DeviceContext::pixelMutex() {
  if (m_surface) return &m_surface->mutex;
  return bitmap.object ? &bitmap.object->mutex() : nullptr;
}

PixelView DeviceContext::lockedView() {
  if (m_surface) {
    PixelView view;
    // An empty surface, or a pixel buffer smaller than width x height, yields a default view, so
    // that no row pointer can run past the buffer.
    if (m_surface->pixels.size() < static_cast<size_t>(m_surface->width) * static_cast<size_t>(m_surface->height) ||
        m_surface->width <= 0 || m_surface->height <= 0)
      return view;
    view.origin = m_surface->pixels.data();
    view.pitch = m_surface->width;
    view.width = m_surface->width;
    view.height = m_surface->height;
    return view;
  }
  return bitmap.object ? bitmap.object->lockedView() : PixelView{};
}

void windowChanged(HWND window, const Box& box);

void DeviceContext::storeChanges(const Box& box) {
  if (!box.empty() && bitmap.object && !m_surface) bitmap.object->writeBack(box);
}

void DeviceContext::announceChanges(const Box& box) {
  if (!box.empty() && m_type == Type::Window && m_window) windowChanged(m_window, box);
}

Canvas::Canvas(DeviceContext& dc) : m_dc(dc) {
  if (std::mutex* mutex = dc.pixelMutex()) m_lock = std::unique_lock(*mutex);
  acquire();
}

Canvas::Canvas(DeviceContext& dc, std::defer_lock_t) : m_dc(dc) {
  if (std::mutex* mutex = dc.pixelMutex()) m_lock = std::unique_lock(*mutex, std::defer_lock);
}

// std::lock takes two different mutexes without deadlock, so threads blitting in opposite
// directions cannot block each other. The views are taken last because they hold only under the
// lock. When both canvases share pixels, a owns the lock, so b may be used only while a lives.
void Canvas::lockBoth(Canvas& a, Canvas& b) {
  if (a.m_lock.mutex() && a.m_lock.mutex() == b.m_lock.mutex()) {
    a.m_lock.lock();
    b.m_lock.release();  // the same pixels: one lock serves both
  } else if (a.m_lock.mutex() && b.m_lock.mutex()) {
    std::lock(a.m_lock, b.m_lock);
  } else if (a.m_lock.mutex()) {
    a.m_lock.lock();
  } else if (b.m_lock.mutex()) {
    b.m_lock.lock();
  }
  a.acquire();
  b.acquire();
}

void Canvas::acquire() {
  m_view = m_dc.lockedView();
  // The clip is cut to the view as well, so code that stays inside clip() stays inside the pixels.
  m_clip = m_view.valid() ? intersect(m_dc.clipBox(), Box{0, 0, m_view.width, m_view.height}) : Box{};
  m_acquired = true;
}

Canvas::~Canvas() {
  // A deferred canvas that never went through lockBoth has nothing to report. Storing comes before
  // the unlock because writeBack needs the pixels held.
  if (!m_acquired || m_changed.empty()) return;
  m_dc.storeChanges(m_changed);
  // The window is told after the pixels are unlocked: the screen may read them at once.
  if (m_lock.owns_lock()) m_lock.unlock();
  m_dc.announceChanges(m_changed);
}

}  // namespace platform::gdi
