/*
 * Turns the two kinds held by the key manager into pictures or text, listening to that manager
 * from onAdd() to onRemove(). A change of kinds runs rebuild(), which settles the overlay, swaps
 * the resources of a corner whose kind differs and invalidates what needs redrawing. A press or
 * release only sets the corner's down flag and invalidates its picture. paint() works from this
 * stored state and sends pictures to the overlay when there is one, otherwise to the bitmap.
 */
#include "CornerButtons.h"

#include <new>

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"
#include "runtime/KeyManager.h"


CornerButtons::OverlayPermission CornerButtons::s_overlayPermission = nullptr;

namespace {
const WCHAR kUnknownKindText[] = u"XXX";
// Measured against the 800 x 480 screen: text ends 6 pixels short of the right and bottom edges
// and starts 5 below the top.
constexpr int kTextRight = 794;
constexpr int kTopTextY = 5;
constexpr int kBottomTextBottom = 474;
}  // namespace

// Kind 1 gives pictures 232 and 141, kind 14 only text 361, kind 0 nothing. A kind listed only for
// the bottom corner, such as 2, falls to the fixed text here.
CornerButtons::Look CornerButtons::topLook(UINT kind) {
  switch (kind) {
    case 0: return {};
    case 1: return {232, 141};
    case 4: return {187, 188};
    case 5: return {194, 195};
    case 14: return {0, 0, 361};
    case 16: return {0, 0, 363};
    case 17: return {242, 243};
    default: return {0, 0, -1, kUnknownKindText};
  }
}

CornerButtons::Look CornerButtons::bottomLook(UINT kind) {
  switch (kind) {
    case 0: return {};
    case 2: return {1, 143};
    case 3: return {2, 145};
    case 6: return {3, 147};
    case 7: return {245, 246};
    case 8: return {5, 151};
    case 9: return {6, 153};
    case 10: return {7, 155};
    case 11: return {156, 158};
    case 12: return {0, 0, 365};
    case 13: return {0, 0, 364};
    case 15: return {0, 0, 367};
    default: return {0, 0, -1, kUnknownKindText};
  }
}

CornerButtons::CornerButtons() {
  m_x = 720;
  m_y = 0;
  m_width = 80;
  m_height = 480;
}

CornerButtons::~CornerButtons() {
  release(m_top);
  release(m_bottom);
  delete m_overlay;
}

void CornerButtons::onAdd() {
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
  // Show the kinds already in force; later changes arrive through onCornerButtonsChanged.
  rebuild();
}

void CornerButtons::onRemove() {
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

// Ids are given back only where a picture was obtained. Clearing them makes a second call do
// nothing; kind and down are left alone.
void CornerButtons::release(Corner& corner) {
  if (corner.normal) UiResources::releaseImage(corner.normalId);
  if (corner.pressed) UiResources::releaseImage(corner.pressedId);
  corner.normal = corner.pressed = nullptr;
  corner.normalId = corner.pressedId = 0;
  corner.text = nullptr;
}

void CornerButtons::take(Corner& corner, UINT kind, const Look& look) {
  release(corner);
  corner.kind = kind;
  // The id is stored even if getImage() then gives null, so showsPictures() depends on the look
  // and not on loading.
  corner.normalId = look.normal;
  corner.pressedId = look.pressed;
  if (look.normal) corner.normal = UiResources::getImage(look.normal);
  if (look.pressed) corner.pressed = UiResources::getImage(look.pressed);
  corner.text = look.textId >= 0 ? UiResources::getString(look.textId) : look.fixedText;
}

void CornerButtons::updateOverlay(UINT bottomKind) {
  if (bottomKind == 8 || bottomKind == 9) {
    // Permission is asked only while there is no overlay, so going from kind 8 to 9 keeps the
    // existing one. After a refusal the pictures go into the bitmap, and the next rebuild() asks
    // again.
    if (!m_overlay && (!s_overlayPermission || s_overlayPermission())) {
      m_overlay = new (std::nothrow) MDPControl(0);
      if (m_overlay) m_overlay->setEnabled(true);
    }
  } else if (m_overlay) {
    m_overlay->setEnabled(false);
    delete m_overlay;
    m_overlay = nullptr;
    // Both corners were drawn only on the overlay; they go back into the bitmap.
    if (UI_Manager* ui = UI_Manager::instance()) {
      ui->invalidate(kTopPictureArea);
      ui->invalidate(kBottomPictureArea);
    }
  }
}

void CornerButtons::rebuild() {
  KeyManager* keys = KeyManager::instance();
  if (!keys) return;
  UINT topKind = 0;
  UINT bottomKind = 0;
  keys->getCornerButtons(&topKind, &bottomKind);
  updateOverlay(bottomKind);

  // Read before the reset below: a corner that was held down needs a repaint even if its kind
  // stayed the same.
  bool topWasDown = m_top.down;
  bool bottomWasDown = m_bottom.down;
  m_top.down = m_bottom.down = false;
  // A new corner holds kNoKind, so the first rebuild() takes even kind 0 as a change.
  bool topChanged = topKind != m_top.kind;
  bool bottomChanged = bottomKind != m_bottom.kind;
  if (topChanged) take(m_top, topKind, topLook(topKind));
  if (bottomChanged) take(m_bottom, bottomKind, bottomLook(bottomKind));

  UI_Manager* ui = UI_Manager::instance();
  if (!ui) return;
  if (topChanged || topWasDown) ui->invalidate(showsPictures(m_top) ? kTopPictureArea : kTopTextArea);
  if (bottomChanged || bottomWasDown) ui->invalidate(showsPictures(m_bottom) ? kBottomPictureArea : kBottomTextArea);
}

void CornerButtons::onCornerButtonsChanged() { rebuild(); }

void CornerButtons::onTopCornerButton(UINT pressed) {
  m_top.down = pressed != 0;
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(kTopPictureArea, UI_Manager::When::Now);
}

void CornerButtons::onBottomCornerButton(UINT pressed) {
  m_bottom.down = pressed != 0;
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(kBottomPictureArea, UI_Manager::When::Now);
}

void CornerButtons::paintCorner(HDC dc, const Corner& corner, bool top, bool enabled) {
  if (!enabled) return;
  if (corner.text) {
    RECT size{};
    Drawing::measureText(dc, corner.text, -1, &size);
    LONG width = size.right - size.left;
    LONG height = size.bottom - size.top;
    // Text grows leftwards from x 794: at 100 x 20 pixels it gets {694, 5, 794, 25} at the top and
    // {694, 454, 794, 474} at the bottom.
    RECT place = top ? RECT{kTextRight - width, kTopTextY, kTextRight, kTopTextY + height}
                     : RECT{kTextRight - width, kBottomTextBottom - height, kTextRight, kBottomTextBottom};
    Drawing::drawWhiteOutlinedTextNoClip(dc, corner.text, -1, &place);
  }
  if (!showsPictures(corner)) return;
  IImage* picture = corner.down ? corner.pressed : corner.normal;
  int y = top ? kTopPictureArea.top : kBottomPictureArea.top;
  if (m_overlay)
    m_overlay->drawPicture(picture, kTopPictureArea.left, y);
  else
    Drawing::drawImage(dc, picture, kTopPictureArea.left, y);
}

void CornerButtons::paint(const PAINTSTRUCT& paint) {
  KeyManager* keys = KeyManager::instance();
  bool topEnabled = keys && keys->isCornerButtonEnabled(1);
  bool bottomEnabled = keys && keys->isCornerButtonEnabled(2);
  paintCorner(paint.hdc, m_top, true, topEnabled);
  paintCorner(paint.hdc, m_bottom, false, bottomEnabled);
  if (m_overlay) m_overlay->commit();
}
