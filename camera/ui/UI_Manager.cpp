/*
 * Merges invalidations into one bounding rectangle and turns it into a single blit when the paint
 * event reaches onEvent. The off-screen bitmap is built only when enablePaint switches painting
 * on, so the window has to be set before that. m_widgets holds the z-order, while m_topLayer marks
 * those of its members that are drawn in a second, upper pass. Methods call each other with
 * m_mutex held, as setOnTop does with invalidate, so the mutex must be re-entrant. A paint tried
 * in the wrong orientation keeps its region and comes back through a timer.
 */
#include "UI_Manager.h"

#include <algorithm>
#include <new>

#include "Drawing.h"
#include "runtime/Log.h"

UI_Manager* UI_Manager::s_instance = nullptr;
SharedMediaPlayerFactory UI_Manager::s_mediaPlayerFactory = nullptr;

// A failed allocation leaves the instance null, which is why callers test instance() before they
// use it.
void UI_Manager::create() {
  if (!s_instance) s_instance = new (std::nothrow) UI_Manager();
}

UI_Manager* UI_Manager::instance() { return s_instance; }

void UI_Manager::destroy() {
  delete s_instance;
  s_instance = nullptr;
}

UI_Manager::UI_Manager() {
  if (EventManager* events = EventManager::instance()) m_paintEvent = events->registerListener(this);
}

UI_Manager::~UI_Manager() {
  // Unregistering comes before the lock, because the event manager's lock must not be taken under
  // ours.
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  MutexLock lock(m_mutex);
  releaseBuffer();
  if (s_instance == this) s_instance = nullptr;
  m_widgets.clear();
  m_topLayer.clear();
}

// Only logs: both lists keep the pointer. A widget therefore has to leave through removeWidget
// before it is deleted, or the next paint would call into freed memory.
int UI_Manager::onFreeWatched(void*) {
  Log(__FILE__, __LINE__, LOG_ERROR,
      "[UI_MANAGER]!!! WARNING !!! -- Trying to delete widget before removing it from UI_Manager!!!\n");
  return 1;
}

bool UI_Manager::isPaintEnabled() const { return m_paintEnabled.load() != 0; }

int UI_Manager::blitCount() const {
  MutexLock lock(m_mutex);
  return m_blitCount;
}

RECT UI_Manager::lastBlit() const {
  MutexLock lock(m_mutex);
  return m_lastBlit;
}

int UI_Manager::bufferBuilds() const {
  MutexLock lock(m_mutex);
  return m_bufferBuilds;
}

bool UI_Manager::isDirty() const {
  MutexLock lock(m_mutex);
  return m_dirty != 0;
}

RECT UI_Manager::dirtyRect() const {
  MutexLock lock(m_mutex);
  return RECT{m_dirtyLeft, m_dirtyTop, m_dirtyRight, m_dirtyBottom};
}

void UI_Manager::setWindow(HWND window) {
  MutexLock lock(m_mutex);
  m_window.store(window);
}

void UI_Manager::setPaintListener(PaintListener* listener) {
  MutexLock lock(m_mutex);
  m_paintListener = listener;
}

bool UI_Manager::isListed(const std::vector<Widget*>& list, const Widget* widget) const {
  return std::find(list.begin(), list.end(), widget) != list.end();
}

// onAdd and onRemove run outside the lock: a widget registers timers and listeners there, and the event
// thread holds the event manager's lock while it paints, so taking that lock under ours could deadlock.
bool UI_Manager::addWidget(Widget* widget) {
  if (!widget) return false;
  {
    MutexLock lock(m_mutex);
    if (isListed(m_widgets, widget)) return true;
    m_widgets.push_back(widget);
  }
  widget->onAdd();
  invalidate(widget->rect());
  return true;
}

// Membership in m_topLayer decides only the pass a widget is painted in. Within that pass the
// order still comes from m_widgets, so raising A after B does not put A above B.
bool UI_Manager::setOnTop(Widget* widget, bool onTop) {
  MutexLock lock(m_mutex);
  if (!isListed(m_widgets, widget)) return false;
  if (onTop) {
    if (!isListed(m_topLayer, widget)) {
      m_topLayer.push_back(widget);
      invalidate(widget->rect());
    }
  } else {
    m_topLayer.erase(std::remove(m_topLayer.begin(), m_topLayer.end(), widget), m_topLayer.end());
  }
  return true;
}

bool UI_Manager::removeWidget(Widget* widget) {
  {
    MutexLock lock(m_mutex);
    m_topLayer.erase(std::remove(m_topLayer.begin(), m_topLayer.end(), widget), m_topLayer.end());
    auto found = std::find(m_widgets.begin(), m_widgets.end(), widget);
    if (found == m_widgets.end()) return false;
    m_widgets.erase(found);
  }
  widget->onRemove();
  // The widget is off the list by now, so repainting its rectangle brings back what lay beneath
  // it.
  invalidate(widget->rect());
  return true;
}

// Grows the dirty region to the box around old and new: (100,50,200,90) joined with
// (300,60,400,120) gives (100,50,400,120). The first rectangle after a paint is stored as it is,
// since a union with the zeroed fields would stretch it to the screen corner. While painting is
// off the request is dropped.
void UI_Manager::invalidate(int left, int top, int right, int bottom, When when) {
  {
    MutexLock lock(m_mutex);
    if (!m_paintEnabled) return;
    if (m_dirty) {
      m_dirtyLeft = std::min<LONG>(m_dirtyLeft, left);
      m_dirtyTop = std::min<LONG>(m_dirtyTop, top);
      m_dirtyRight = std::max<LONG>(m_dirtyRight, right);
      m_dirtyBottom = std::max<LONG>(m_dirtyBottom, bottom);
    } else {
      m_dirtyLeft = left;
      m_dirtyTop = top;
      m_dirtyRight = right;
      m_dirtyBottom = bottom;
      m_dirty = 1;
    }
  }
  // Signalled after the lock is released. If another thread has painted the region in between, the
  // event merely causes a spare paint that ends at the m_dirty test.
  if (when == When::Now)
    paint();
  else if (m_paintEvent)
    SetEvent(m_paintEvent);
}

void UI_Manager::invalidateAll() { invalidate(0, 0, kScreenWidth, kScreenHeight); }

// On Windows Mobile a CDS_TEST call with only the orientation field reports the present rotation
// and changes nothing. Only DMDO_270 counts as the application's orientation; a failed query
// counts as a wrong one, so the paint is put off, not lost.
bool UI_Manager::displayIsLandscape() const {
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  mode.dmFields = DM_DISPLAYORIENTATION;
  if (ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr) != DISP_CHANGE_SUCCESSFUL) return false;
  return mode.dmDisplayOrientation == DMDO_270;
}

void UI_Manager::scheduleRetry() {
  // The event manager resets the paint event before it dispatches, so nothing else would try again once the
  // display turns to the application's orientation. One short timer at a time does.
  EventManager* events = EventManager::instance();
  if (!events || m_retryTimer.load()) return;
  HANDLE timer = events->registerTimer(this, kOrientationRetryMs, FALSE);
  HANDLE expected = nullptr;
  // Two threads may both get past the test above; the one that finds a handle already stored
  // cancels its own timer.
  if (timer && !m_retryTimer.compare_exchange_strong(expected, timer)) events->cancelTimer(this, timer);
}

void UI_Manager::paint() {
  bool retry = false;
  {
    MutexLock lock(m_mutex);
    if (!m_dirty) return;
    if (!displayIsLandscape()) {
      // The dirty region stays; the paint runs again once the orientation is back.
      retry = true;
    } else {
      if (m_paintEnabled && m_memoryDC) {
        PAINTSTRUCT context{};
        context.hdc = m_memoryDC;
        context.fErase = FALSE;
        context.rcPaint = RECT{m_dirtyLeft, m_dirtyTop, m_dirtyRight, m_dirtyBottom};

        // Painting starts at the last opaque widget of a layer, as everything below it would be
        // covered. With base widgets A, B (opaque), C the first pass starts at B, and an opaque
        // widget in the top layer skips that pass altogether. The rectangle of the opaque widget
        // is not compared with the dirty one, so isOpaque must mean that it hides all beneath it.
        int lastOpaqueBase = -1;
        int lastOpaqueTop = -1;
        for (size_t i = 0; i < m_widgets.size(); ++i) {
          if (!m_widgets[i]->isOpaque()) continue;
          if (isListed(m_topLayer, m_widgets[i]))
            lastOpaqueTop = static_cast<int>(i);
          else
            lastOpaqueBase = static_cast<int>(i);
        }
        // Widgets draw only inside the dirty rectangle, which is all the blit copies; the clip keeps a widget
        // that fills its whole rectangle from spending time outside it.
        HRGN clip = CreateRectRgnIndirect(&context.rcPaint);
        SelectClipRgn(m_memoryDC, clip);
        // SelectClipRgn works on a copy of the region, so ours can go at once.
        if (clip) DeleteObject(clip);
        // Widgets may add or remove others while they paint: walk by index over what is listed now.
        if (lastOpaqueTop < 0) {
          for (size_t i = static_cast<size_t>(std::max(lastOpaqueBase, 0)); i < m_widgets.size(); ++i) {
            Widget* widget = m_widgets[i];
            if (isListed(m_topLayer, widget)) continue;
            if (Drawing::intersects(widget->rect(), context.rcPaint)) widget->paint(context);
          }
        }
        for (size_t i = static_cast<size_t>(std::max(lastOpaqueTop, 0)); i < m_widgets.size(); ++i) {
          Widget* widget = m_widgets[i];
          if (!isListed(m_topLayer, widget)) continue;
          if (Drawing::intersects(widget->rect(), context.rcPaint)) widget->paint(context);
        }

        SelectClipRgn(m_memoryDC, nullptr);

        HWND window = m_window.load();
        HDC windowDC = window ? GetDC(window) : nullptr;
        const RECT& area = context.rcPaint;
        BOOL copied = windowDC && BitBlt(windowDC, area.left, area.top, area.right - area.left,
                                         area.bottom - area.top, m_memoryDC, area.left, area.top, SRCCOPY);
        if (windowDC) ReleaseDC(window, windowDC);
        if (copied) {
          ++m_blitCount;
          m_lastBlit = area;
        } else {
          Trace(__FILE__, __LINE__, LOG_ERROR, "Blit failed!");
        }
      }
      m_dirtyLeft = m_dirtyTop = m_dirtyRight = m_dirtyBottom = 0;
      m_dirty = 0;
      // Clears a signal left over from invalidations that this paint has already covered, for
      // instance after a direct paint() call.
      if (m_paintEvent) ResetEvent(m_paintEvent);
    }
  }
  // Runs after the lock is released, because registering a timer enters the event manager.
  if (retry) scheduleRetry();
}

void UI_Manager::onEvent(HANDLE handle) {
  if (handle == m_paintEvent) {
    paint();
    return;
  }
  HANDLE timer = m_retryTimer.load();
  if (timer && handle == timer) {
    // Forgotten before painting: if the orientation is still wrong, scheduleRetry would otherwise
    // see a pending timer and not start the next one.
    m_retryTimer.store(nullptr);
    paint();
  }
}

// GDI does not delete a bitmap or font properly while it is selected, so the saved objects go back
// into the DC first and the DC goes last. Every handle is nulled, so a second call does nothing.
void UI_Manager::releaseBuffer() {
  if (m_memoryDC && m_customFont) {
    SelectObject(m_memoryDC, m_savedFont);
  }
  if (m_customFont) DeleteObject(m_customFont);
  m_customFont = nullptr;
  m_savedFont = nullptr;
  if (m_memoryDC && m_offscreen) SelectObject(m_memoryDC, m_savedBitmap);
  if (m_offscreen) DeleteObject(m_offscreen);
  m_offscreen = nullptr;
  m_savedBitmap = nullptr;
  if (m_memoryDC) DeleteDC(m_memoryDC);
  m_memoryDC = nullptr;
}

void UI_Manager::buildBuffer() {
  releaseBuffer();
  HWND window = m_window.load();
  HDC windowDC = GetDC(window);
  m_memoryDC = CreateCompatibleDC(windowDC);
  // The bitmap must match the window's DC: a new memory DC holds a one-pixel monochrome bitmap,
  // and a bitmap compatible with it would be monochrome too.
  if (m_memoryDC) m_offscreen = CreateCompatibleBitmap(windowDC, kScreenWidth, kScreenHeight);
  if (windowDC) ReleaseDC(window, windowDC);
  ++m_bufferBuilds;
  if (!m_memoryDC || !m_offscreen) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "UI_Manager: no off-screen buffer");
    return;
  }
  m_savedBitmap = SelectObject(m_memoryDC, m_offscreen);

  HBRUSH background = CreateSolidBrush(kBackground);
  HGDIOBJ previousBrush = background ? SelectObject(m_memoryDC, background) : nullptr;
  SetBkColor(m_memoryDC, kBackground);
  SetTextColor(m_memoryDC, kBackground);
  Rectangle(m_memoryDC, 0, 0, kScreenWidth, kScreenHeight);
  if (previousBrush) SelectObject(m_memoryDC, previousBrush);
  if (background) DeleteObject(background);

  LOGFONTW font{};
  // A negative height asks for the character height instead of the cell height. No face is named,
  // so GDI chooses one by pitch and family.
  font.lfHeight = -25;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = NONANTIALIASED_QUALITY;
  font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  m_customFont = CreateFontIndirectW(&font);
  if (m_customFont) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Using custom font!");
    m_savedFont = SelectObject(m_memoryDC, m_customFont);
  }
}

// The buffer is built only on a change from off to on with a window set; calling it again with
// true does not build one. The flag is stored before invalidateAll, which would otherwise be
// dropped. The listener is told on every call, changed or not.
void UI_Manager::enablePaint(bool enabled) {
  MutexLock lock(m_mutex);
  Log(__FILE__, __LINE__, LOG_INFO, "enablePaint(%s)\n", enabled ? "true" : "false");
  DWORD flag = enabled ? 1 : 0;
  if (flag != m_paintEnabled.load()) {
    m_paintEnabled.store(flag);
    if (enabled && m_window.load()) {
      buildBuffer();
      invalidateAll();
    }
  }
  if (m_paintListener) m_paintListener->onPaintEnabled(flag);
}

// Each non-null answer counts as one reference and needs its own freeMediaPlayerObj. After two
// requests the first free leaves the count at 1 and the second deletes the player. A failed
// creation is not counted, and the next request tries again.
SharedMediaPlayer* UI_Manager::getMediaPlayerObj() {
  MutexLock lock(m_mutex);
  Trace(__FILE__, __LINE__, LOG_INFO, "++++ UI_Manager::getMediaPlayerObj");
  if (m_mediaPlayer) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Reusing existing media object!");
  } else {
    Trace(__FILE__, __LINE__, LOG_INFO, "Creating new media object!");
    m_mediaPlayer = s_mediaPlayerFactory ? s_mediaPlayerFactory(m_window.load()) : nullptr;
  }
  if (m_mediaPlayer) ++m_mediaPlayerCount;
  Trace(__FILE__, __LINE__, LOG_INFO, "---- UI_Manager::getMediaPlayerObj");
  return m_mediaPlayer;
}

bool UI_Manager::freeMediaPlayerObj(SharedMediaPlayer* player) {
  MutexLock lock(m_mutex);
  Trace(__FILE__, __LINE__, LOG_INFO, "++++ UI_Manager::freeMediaPlayerObj");
  // A null or foreign pointer must not lower the count that belongs to the shared player.
  if (!player || player != m_mediaPlayer) return false;
  int before = m_mediaPlayerCount;
  if (m_mediaPlayerCount > 0) --m_mediaPlayerCount;
  if (before <= 1) {
    m_mediaPlayer->stop();
    Trace(__FILE__, __LINE__, LOG_INFO, "Object deleted!");
    delete m_mediaPlayer;
    m_mediaPlayer = nullptr;
    invalidateAll();
  }
  Log(__FILE__, __LINE__, LOG_INFO, "Mediaplayer ref count = %d\n", m_mediaPlayerCount);
  Trace(__FILE__, __LINE__, LOG_INFO, "---- UI_Manager::freeMediaPlayerObj");
  return true;
}

void UI_Manager::wakeMediaPlayer() {
  MutexLock lock(m_mutex);
  if (m_mediaPlayer) m_mediaPlayer->wake();
}

void UI_Manager::hideWindow() {
  HWND window = m_window.load();
  if (!window) return;
  // The taskbar, input panel button and start icon come back before the window disappears.
  SHFullScreen(window, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON);
  ShowWindow(window, SW_HIDE);
}
