/*
 * Turns mode changes, touches and timer events into state that paint reads, and invalidates the
 * affected screen areas. A touch goes from onTouchDown to touch, which moves the frame, starts a
 * blink and may hand back a focus point; the listener is then called with the lock released. Three
 * timer handles serve the icon, the blink and the double-touch window, and onEvent tells them
 * apart by handle. Methods holding m_lock call others that take it again, so the lock has to allow
 * re-entry by the same thread.
 */
#include "FocusIndicator.h"

#include <cstdlib>

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"
#include "runtime/MutexLock.h"

using namespace Drawing;

FocusIndicator::FocusIndicator(FocusPointListener* listener)
    : m_listener(listener), m_icon(UiResources::getImage(kFocusIcon)), m_touchPicture(UiResources::getImage(kTouchPicture)) {}

FocusIndicator::~FocusIndicator() {
  // A timer must never fire into a destroyed indicator.
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  if (m_icon) UiResources::releaseImage(kFocusIcon);
  if (m_touchPicture) UiResources::releaseImage(kTouchPicture);
}

void FocusIndicator::invalidate(const RECT& rect) {
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(rect);
}

void FocusIndicator::invalidateFrame() {
  invalidate(m_frame.frameArea());
  invalidate(kTouchArea);
}

// The caller's handle is cleared even without an event manager, so a second cancel does nothing.
void FocusIndicator::cancel(HANDLE& timer) {
  if (timer)
    if (EventManager* events = EventManager::instance()) events->cancelTimer(this, timer);
  timer = nullptr;
}

// The counter starts at 6 and the blinking part shows on even counts, so it appears at once and is
// hidden at 5, 3 and 1. At 500 ms a step the blink ends after 3 seconds.
void FocusIndicator::startBlink(bool touchPicture, bool touchArea) {
  cancel(m_blinkTimer);
  m_blinkTouchPicture = touchPicture;
  m_blinkTouchArea = touchArea;
  m_blinkCounter = kBlinkCount;
  if (EventManager* events = EventManager::instance()) m_blinkTimer = events->registerTimer(this, kBlinkMs, TRUE);
}

void FocusIndicator::blinkTouchPicture() {
  MutexLock guard(m_lock);
  stopBlink();
  if (m_frame.mode() == FocusFrame::MODE_TOUCH) startBlink(true, false);
  invalidateFrame();
}

void FocusIndicator::stopBlink() {
  cancel(m_blinkTimer);
  m_blinkTouchPicture = m_blinkTouchArea = false;
  m_blinkCounter = 0;
}

void FocusIndicator::setMode(int mode) {
  MutexLock guard(m_lock);
  if (mode == m_frame.mode()) return;
  invalidateFrame();
  // The new mode starts with the icon hidden and no icon timer, and the cases below switch on what
  // they need. Going from failed to touch mode thus removes the icon.
  cancel(m_iconTimer);
  m_iconShown = false;
  EventManager* events = EventManager::instance();
  switch (mode) {
    case FocusFrame::MODE_OFF:
      // Only this case ends the blink and the double-touch window. In the other modes they run on,
      // and paint leaves the blinking parts out unless the mode is touch.
      stopBlink();
      cancel(m_touchTimer);
      break;
    case FocusFrame::MODE_FOCUSING:
      m_iconShown = true;
      if (events) m_iconTimer = events->registerTimer(this, kFocusingIconMs, TRUE);
      break;
    case FocusFrame::MODE_LOCKED:
      m_iconShown = true;
      break;
    case FocusFrame::MODE_FAILED:
      if (events) m_iconTimer = events->registerTimer(this, kFailedIconMs, TRUE);
      break;
    default:
      break;
  }
  m_frame.setMode(mode);
  invalidateFrame();
  invalidate(kIconArea);
}

// Replaces the previous set. Null or a count of 0 leaves no exclusions, and entries past the third
// are dropped.
void FocusIndicator::setExclusions(const RECT* rects, int count) {
  MutexLock guard(m_lock);
  m_exclusionCount = 0;
  for (int i = 0; rects && i < count && i < kExclusions; ++i) m_exclusions[m_exclusionCount++] = rects[i];
}

void FocusIndicator::clearFocusZones() {
  MutexLock guard(m_lock);
  // Invalidated before clearing, because afterwards frameArea no longer reaches the old zones.
  // addFocusZone does it afterwards, once the area has grown.
  invalidate(m_frame.frameArea());
  m_frame.clearFocusZones();
}

void FocusIndicator::addFocusZone(int x, int y) {
  MutexLock guard(m_lock);
  m_frame.addFocusZone(x, y);
  invalidate(m_frame.frameArea());
}

void FocusIndicator::setFramePosition(int x, int y) {
  MutexLock guard(m_lock);
  // The old and the new place both need repainting, hence a call on each side of the move.
  invalidate(m_frame.frameArea());
  m_frame.setFramePosition(x, y);
  invalidate(m_frame.frameArea());
}

POINT FocusIndicator::focusPoint() const {
  MutexLock guard(m_lock);
  const POINT frame = m_frame.framePosition();
  return POINT{frame.x + kPointOffset, frame.y + kPointOffset};
}

void FocusIndicator::onEvent(HANDLE handle) {
  MutexLock guard(m_lock);
  // Idle timers are null, so the handle itself is tested too; otherwise a null event would match
  // one of them.
  if (handle == m_iconTimer && handle) {
    m_iconShown = !m_iconShown;
    invalidate(kIconArea);
  } else if (handle == m_blinkTimer && handle) {
    if (m_blinkCounter > 0) --m_blinkCounter;
    // Zero is even and would count as shown; stopBlink clears the flags, so the blink ends hidden.
    if (m_blinkCounter == 0) stopBlink();
    invalidateFrame();
  } else if (handle == m_touchTimer && handle) {
    m_touchTimer = nullptr;  // a one-shot timer is gone once it fired
  }
}

UINT FocusIndicator::onTouchDown(int x, int y) {
  POINT point{};
  const UINT handled = touch(x, y, &point);
  // touch has returned and dropped the lock by now, so the listener runs without it and can call
  // back in from any thread.
  if (handled == 2) {
    if (m_listener) m_listener->onFocusPoint(point.x, point.y);
    return 1;
  }
  return handled;
}

UINT FocusIndicator::touch(int x, int y, POINT* reported) {
  MutexLock guard(m_lock);
  if (m_frame.mode() != FocusFrame::MODE_TOUCH) return 0;
  for (int i = 0; i < m_exclusionCount; ++i) {
    const RECT& r = m_exclusions[i];
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return 0;
  }
  stopBlink();
  invalidateFrame();
  const RECT& area = kTouchFrameArea;
  if (x >= area.left && x <= area.right && y >= area.top && y <= area.bottom) {
    const POINT frame = m_frame.framePosition();
    // A repeat is a touch within 29 pixels of the frame on both axes while the 500 ms timer still
    // runs; it sends the frame back to the centre. With the frame at (300, 200), a touch at (320,
    // 190) counts, but one at (330, 200) does not and moves the frame there.
    const bool again = m_touchTimer != nullptr && std::abs(x - frame.x) <= kSameSpot && std::abs(y - frame.y) <= kSameSpot;
    if (again) {
      setFramePosition(kCentre.x, kCentre.y);
      startBlink(true, false);
    } else {
      setFramePosition(x, y);
    }
    // Restarted so that the window counts from the latest touch inside the area.
    cancel(m_touchTimer);
    if (EventManager* events = EventManager::instance())
      m_touchTimer = events->registerTimer(this, kDoubleTouchMs, FALSE);
    *reported = focusPoint();
    return 2;
  }
  // Outside the frame area the frame stops just inside it (one pixel further in at the left and top edges).
  int fx = x, fy = y;
  // A touch at (50, 200) puts the frame at (117, 200), one at (700, 410) puts it at (684, 398).
  // The dotted area then blinks and no focus point is reported.
  if (fx < area.left) fx = area.left + 1;
  if (fx > area.right) fx = area.right;
  if (fy < area.top) fy = area.top + 1;
  if (fy > area.bottom) fy = area.bottom;
  setFramePosition(fx, fy);
  startBlink(false, true);
  return 1;
}

void FocusIndicator::paint(const PAINTSTRUCT& paint) {
  MutexLock guard(m_lock);
  HDC dc = paint.hdc;
  m_frame.paint(dc);
  const POINT frame = m_frame.framePosition();
  if (m_frame.mode() == FocusFrame::MODE_TOUCH && touchPictureShown())
    drawImage(dc, m_touchPicture, frame.x - 36, frame.y - 34, &paint.rcPaint);
  if (m_frame.mode() == FocusFrame::MODE_TOUCH && touchAreaShown()) {
    HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Rectangle also fills its inside; the null brush keeps the viewfinder picture there.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, kTouchArea.left, kTouchArea.top, kTouchArea.right, kTouchArea.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  if (m_iconShown) drawImage(dc, m_icon, kIconArea.left, kIconArea.top, &paint.rcPaint);
}

int FocusIndicator::mode() const {
  MutexLock guard(m_lock);
  return m_frame.mode();
}

POINT FocusIndicator::framePosition() const {
  MutexLock guard(m_lock);
  return m_frame.framePosition();
}

bool FocusIndicator::iconShown() const {
  MutexLock guard(m_lock);
  return m_iconShown;
}

bool FocusIndicator::touchAreaShown() const {
  MutexLock guard(m_lock);
  return m_blinkTouchArea && m_blinkCounter % 2 == 0;
}

bool FocusIndicator::touchPictureShown() const {
  MutexLock guard(m_lock);
  return m_blinkTouchPicture && m_blinkCounter % 2 == 0;
}
