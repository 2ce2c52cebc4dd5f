/*
 * Paints the viewfinder layer from stored fields: the side bands, the colour key or the
 * unavailable message, and the focus brackets. Setters that change the look store a value and ask
 * for a full redraw, and paint works everything out again. Focus points and zones are kept in
 * screen coordinates while callers and the owner use picture coordinates, so the band width is
 * added or subtracted where the two meet. Touch input depends on onAdd and onRemove, which
 * register and unregister the listener.
 */
#include "BasicViewfinder.h"

#include <new>

#include "runtime/KeyManager.h"
#include "ui/Drawing.h"
#include "ui/UI_Manager.h"
#include "ui/UiResources.h"

BasicViewfinder::BasicViewfinder(uint32_t colourKey) : m_colourKey(colourKey) {
  m_x = 0;
  m_y = 0;
  m_width = kScreenWidth;
  m_height = kScreenHeight;
  m_opaque = 1;
}

BasicViewfinder::~BasicViewfinder() = default;

ViewfinderControl* BasicViewfinder::create(uint32_t colourKey) { return new (std::nothrow) BasicViewfinder(colourKey); }

void BasicViewfinder::onAdd() {
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
}

// The destructor does not unregister, so this has to run before the object is deleted.
void BasicViewfinder::onRemove() {
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

void BasicViewfinder::invalidate() {
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidateAll();
}

void BasicViewfinder::setMode(UINT mode) {
  if (mode > MODE_BUSY || mode == m_mode) return;
  m_mode = mode;
  invalidate();
}

void BasicViewfinder::setUnavailable(bool unavailable) {
  m_unavailable = unavailable ? 1 : 0;
  invalidate();
}

void BasicViewfinder::setFocusIndicatorMode(UINT frame) {
  if (frame > FRAME_FAILED) return;
  m_frame = frame;
  invalidate();
}

// Switches only between no frame and the touch frame; a result such as FRAME_LOCKED or
// FRAME_FAILED stays until setFocusIndicatorMode replaces it.
void BasicViewfinder::setTouchFocusMarker(bool on) {
  m_touchMarker = on ? 1 : 0;
  if (m_frame == FRAME_OFF || m_frame == FRAME_TOUCH) m_frame = on ? FRAME_TOUCH : FRAME_OFF;
  invalidate();
}

// The old points may stay in the array, as paint reads only the first m_zoneCount entries. Neither
// this nor addFocusZone asks for a redraw.
void BasicViewfinder::clearFocusZones() { m_zoneCount = 0; }

// At the default width of 640 the band is (800 - 640) / 2 = 80, so a zone at x = 100 is kept as
// 180. Zones beyond kMaxZones are dropped.
void BasicViewfinder::addFocusZone(int x, int y) {
  // The driver reports zones in picture pixels; a 4:3 picture starts this far from the screen edge.
  if (m_zoneCount < kMaxZones) m_zones[m_zoneCount++] = POINT{x + (kScreenWidth - m_pictureWidth) / 2, y};
}

// Takes the band off again: 400 on the screen is 320 in a 640-pixel picture. Either pointer may be
// null.
void BasicViewfinder::getFocusPoint(int* x, int* y) {
  if (x) *x = m_focusPoint.x - (kScreenWidth - m_pictureWidth) / 2;
  if (y) *y = m_focusPoint.y;
}

void BasicViewfinder::setPictureWidth(int width) {
  if (width <= 0 || width > kScreenWidth || width == m_pictureWidth) return;
  m_pictureWidth = width;
  invalidate();
}

UINT BasicViewfinder::onTouchUp(int x, int y) {
  if (!m_inputEnabled || !m_touchMarker) return 0;
  const int bar = (kScreenWidth - m_pictureWidth) / 2;
  // A 640-pixel picture accepts x from 80 to 719; a wider one is still cut off at 720.
  if (x < bar || x >= bar + m_pictureWidth || x >= 720) return 0;
  m_focusPoint = POINT{x, y};
  if (m_owner) m_owner->onTouchFocusPoint(x - bar, y);
  invalidate();
  return 1;
}

void BasicViewfinder::paint(const PAINTSTRUCT& paint) {
  HDC dc = paint.hdc;
  const int bar = (kScreenWidth - m_pictureWidth) / 2;
  // The key is held as 0xRRGGBB but a COLORREF has red in its low byte, so the channels are taken
  // apart and put together again.
  const COLORREF key = RGB((m_colourKey >> 16) & 0xFF, (m_colourKey >> 8) & 0xFF, m_colourKey & 0xFF);
  if (bar > 0) {
    Drawing::drawRect(dc, RECT{0, 0, bar, kScreenHeight}, Drawing::kBlack, Drawing::kBlack, Drawing::Fill::Solid);
    Drawing::drawRect(dc, RECT{bar + m_pictureWidth, 0, kScreenWidth, kScreenHeight}, Drawing::kBlack,
                      Drawing::kBlack, Drawing::Fill::Solid);
  }
  const RECT picture{bar, 0, bar + m_pictureWidth, kScreenHeight};
  if (m_unavailable) {
    Drawing::drawRect(dc, picture, Drawing::kBlack, Drawing::kBlack, Drawing::Fill::Solid);
    RECT message{80, 220, 720, 300};
    Drawing::drawWhiteOutlinedText(dc, UiResources::getString(kUnavailableText), -1, &message,
                                   DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    return;
  }
  Drawing::drawRect(dc, picture, key, key, Drawing::Fill::Solid);
  if (m_mode == MODE_BLANK || m_frame == FRAME_OFF) return;
  const COLORREF colour = m_frame == FRAME_LOCKED ? RGB(0, 255, 0) : m_frame == FRAME_FAILED ? RGB(255, 0, 0)
                                                                                           : RGB(255, 255, 255);
  // Zones are drawn only for a locked focus; a lock without zones falls back to the single focus
  // point.
  if (m_frame == FRAME_LOCKED && m_zoneCount > 0)
    for (int i = 0; i < m_zoneCount; ++i) drawFrame(dc, m_zones[i].x, m_zones[i].y, colour);
  else
    drawFrame(dc, m_focusPoint.x, m_focusPoint.y, colour);
}

void BasicViewfinder::drawFrame(HDC dc, int x, int y, COLORREF colour) const {
  // Four corner brackets of a 60-pixel frame, each arm 15 pixels long and 2 wide.
  constexpr int kHalf = 30;
  constexpr int kArm = 15;
  constexpr int kThick = 2;
  // The given point is the centre: 400, 240 gives a frame from 370, 210 to 430, 270.
  const int left = x - kHalf, top = y - kHalf, right = x + kHalf, bottom = y + kHalf;
  const RECT arms[] = {{left, top, left + kArm, top + kThick},           {left, top, left + kThick, top + kArm},
                       {right - kArm, top, right, top + kThick},         {right - kThick, top, right, top + kArm},
                       {left, bottom - kThick, left + kArm, bottom},     {left, bottom - kArm, left + kThick, bottom},
                       {right - kArm, bottom - kThick, right, bottom},   {right - kThick, bottom - kArm, right, bottom}};
  for (const RECT& arm : arms) Drawing::drawRect(dc, arm, colour, colour, Drawing::Fill::Solid);
}
