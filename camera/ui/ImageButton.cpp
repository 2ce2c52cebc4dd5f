/*
 * Shows a two-state button and reports a press to its listener with result 0. Paint draws whatever
 * m_current points at, so each handler first switches that pointer and then asks for a repaint.
 * The action key reports on key down with -1, -1 as its position; a touch reports on release with
 * its coordinates.
 */
#include "ImageButton.h"

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"
#include "runtime/KeyManager.h"

ImageButton::ImageButton(DialogListener* listener)
    : m_listener(listener),
      m_normal(UiResources::getImage(kNormalPicture)),
      m_pressed(UiResources::getImage(kPressedPicture)),
      m_current(m_normal) {
  m_x = kHitRect.left;
  m_y = kHitRect.top;
  m_height = kHitRect.bottom - kHitRect.top;
}

ImageButton::~ImageButton() {
  // Pictures go back by id, and only those that getImage delivered.
  if (m_normal) UiResources::releaseImage(kNormalPicture);
  if (m_pressed) UiResources::releaseImage(kPressedPicture);
}

void ImageButton::paint(const PAINTSTRUCT& paint) {
  Drawing::drawImage(paint.hdc, m_current, kHitRect.left, kHitRect.top);
}

void ImageButton::onAdd() {
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
}

void ImageButton::onRemove() {
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

UINT ImageButton::onKeyUp(UINT key) { return key == VK_RETURN ? 1 : 0; }

UINT ImageButton::onKeyDown(UINT key) {
  if (key != VK_RETURN) return 0;
  m_current = m_pressed;
  // The repaint is requested before m_current returns to the normal picture, otherwise the pressed
  // look would not be drawn.
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(kHitRect, UI_Manager::When::Now);
  m_current = m_normal;
  if (m_listener) m_listener->onDialogResult(0, -1, -1);
  return 1;
}

UINT ImageButton::onTouchDown(int x, int y) {
  if (x < kHitRect.left || x > kHitRect.right || y < kHitRect.top || y > kHitRect.bottom) return 0;
  m_current = m_pressed;
  m_down = true;
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(kHitRect, UI_Manager::When::Now);
  return 1;
}

UINT ImageButton::onTouchUp(int x, int y) {
  if (!m_down) return 0;
  bool inside = kHitRect.left < x && x < kHitRect.right && kHitRect.top < y && y < kHitRect.bottom;
  // The look and m_down are reset before the inside test, so sliding off cancels the press without
  // a report.
  m_current = m_normal;
  m_down = false;
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(kHitRect);
  if (!inside) return 0;
  if (m_listener) m_listener->onDialogResult(0, x, y);
  return 1;
}
