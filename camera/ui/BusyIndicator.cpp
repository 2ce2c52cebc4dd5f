/*
 * Shows an animation whose frames move on with a periodic event timer and are drawn by the paint
 * pass. Adding the widget starts the timer and, when it blocks, hooks it into the key manager;
 * removal undoes both. A tick only advances the frame number and invalidates the area, and the
 * next paint draws that picture.
 */
#include "BusyIndicator.h"

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"
#include "runtime/KeyManager.h"

BusyIndicator::BusyIndicator(Blocking blocking) : m_blocking(blocking == Blocking::Yes ? 1 : 0) {
  m_x = kArea.left;
  m_y = kArea.top;
  m_width = kArea.right - kArea.left;
  m_height = kArea.bottom - kArea.top;
  for (int i = 0; i < kFrames; ++i) m_pictures[i] = UiResources::getImage(kFirstFrame + i);
}

BusyIndicator::~BusyIndicator() {
  // Only pictures that were obtained are given back.
  for (int i = 0; i < kFrames; ++i)
    if (m_pictures[i]) UiResources::releaseImage(kFirstFrame + i);
}

void BusyIndicator::onAdd() {
  m_running = true;
  if (EventManager* events = EventManager::instance()) m_timer = events->registerTimer(this, kFramePeriodMs, TRUE);
  if (m_blocking)
    if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
}

void BusyIndicator::onRemove() {
  if (EventManager* events = EventManager::instance()) {
    if (m_timer) events->cancelTimer(this, m_timer);
    events->unregisterAll(this);
  }
  // With the handle cleared, a tick that still arrives is ignored by onEvent.
  m_timer = nullptr;
  m_running = false;
  if (m_blocking)
    if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

void BusyIndicator::onEvent(HANDLE handle) {
  if (!m_timer || handle != m_timer) return;
  // Separate load and store suffice because this is the only place that writes the frame. It wraps
  // from 18 to 0.
  m_frame = (m_frame.load() + 1) % kFrames;
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(kArea);
}

void BusyIndicator::paint(const PAINTSTRUCT& paint) {
  if (!Drawing::intersects(paint.rcPaint, kArea)) return;
  Drawing::drawImage(paint.hdc, m_pictures[m_frame.load()], kArea.left, kArea.top);
}

UINT BusyIndicator::onKeyUp(UINT) { return blockingAnswer(); }
UINT BusyIndicator::onKeyDown(UINT) { return blockingAnswer(); }
UINT BusyIndicator::onTouchDown(int, int) { return blockingAnswer(); }
UINT BusyIndicator::onTouchUp(int, int) { return blockingAnswer(); }
