/*
 * Draws three stacked mode buttons with joining pieces between them and lets the up and down keys
 * or a tap choose one. Positions 0 to 2 name the buttons from top to bottom, and m_position can
 * also hold the special values kLocked and kInactive. Keys and taps both end in selectPosition,
 * which stores the choice, tells the listener and repaints.
 */
#include "ModeSelector.h"

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"

namespace {

// In the order of ModeSelector::Picture.
constexpr UINT kPictureIds[] = {198, 10, 8, 13, 9, 14, 11, 12};

struct Button {
  int top;
  int bottom;
};
// Screen rows, both ends included; painting uses the tops and buttonAt the whole spans, so a moved
// button keeps its touch area.
constexpr Button kButtons[] = {{120, 176}, {205, 261}, {290, 346}};
constexpr int kButtonX = 730;
constexpr int kJoinX = 751;
constexpr int kUpperJoinY = 183;
constexpr int kLowerJoinY = 267;

}  // namespace

ModeSelector::ModeSelector(ModePositionListener* listener) : m_listener(listener) {
  m_x = kArea.left;
  m_y = kArea.top;
  m_width = 69;
  m_height = 226;
  for (int i = 0; i < PICTURES; ++i) m_pictures[i] = UiResources::getImage(kPictureIds[i]);
}

ModeSelector::~ModeSelector() {
  for (int i = 0; i < PICTURES; ++i)
    if (m_pictures[i]) UiResources::releaseImage(kPictureIds[i]);
}

// Starts the key interval, so a key pressed right after the selector appears is swallowed.
void ModeSelector::onAdd() { m_lastKeyTick = GetTickCount(); }

void ModeSelector::setPosition(UINT position) {
  // Changes the state without a report or a repaint. A locked position is kept here and in
  // selectPosition; only makeInactive overwrites it.
  if (m_position != kLocked) m_position = position;
}

void ModeSelector::selectPosition(UINT position) {
  if (m_position != kLocked) m_position = position;
  // Positions above 2 can be stored but are not reported.
  if (position <= 2 && m_listener) m_listener->onModePositionRequested(position);
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(rect());
}

void ModeSelector::makeInactive() {
  m_position = kInactive;
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(rect());
}

void ModeSelector::paint(const PAINTSTRUCT& paint) {
  if (isIdle() || !Drawing::intersects(paint.rcPaint, kArea)) return;
  IImage* top = m_pictures[m_position == 0 ? TOP_SELECTED : TOP_IDLE];
  IImage* middle = m_pictures[m_position == 1 ? MIDDLE_SELECTED : MIDDLE_IDLE];
  IImage* bottom = m_pictures[m_position == 2 ? BOTTOM_SELECTED : BOTTOM_IDLE];
  HDC dc = paint.hdc;
  Drawing::drawImage(dc, top, kButtonX, kButtons[0].top, &kArea);
  Drawing::drawImage(dc, middle, kButtonX, kButtons[1].top, &kArea);
  Drawing::drawImage(dc, bottom, kButtonX, kButtons[2].top, &kArea);
  // Joins touch the selected button: position 0 draws the upper one, 1 both, and 2 the lower one.
  switch (m_position) {
    case 0:
      Drawing::drawImage(dc, m_pictures[JOIN_FROM_BELOW], kJoinX, kUpperJoinY, &kArea);
      break;
    case 1:
      Drawing::drawImage(dc, m_pictures[JOIN_FROM_ABOVE], kJoinX, kUpperJoinY, &kArea);
      Drawing::drawImage(dc, m_pictures[JOIN_FROM_BELOW], kJoinX, kLowerJoinY, &kArea);
      break;
    default:
      Drawing::drawImage(dc, m_pictures[JOIN_FROM_ABOVE], kJoinX, kLowerJoinY, &kArea);
      break;
  }
}

UINT ModeSelector::onKeyUp(UINT key) {
  if (isIdle()) return 0;
  return key == VK_UP || key == VK_DOWN ? 1 : 0;
}

UINT ModeSelector::onKeyDown(UINT key) {
  if (isIdle()) return 0;
  if (key != VK_UP && key != VK_DOWN) return 0;
  DWORD now = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  bool quiet = now - m_lastKeyTick >= kKeyIntervalMs;
  // Updated for ignored presses too, so a key repeating faster than the interval moves the
  // selection once and then waits for a pause.
  m_lastKeyTick = now;
  if (!quiet) return 1;
  UINT next = m_position;
  // The selection stops at the ends and does not wrap.
  if (key == VK_DOWN && m_position < 2) next = m_position + 1;
  if (key == VK_UP && m_position > 0) next = m_position - 1;
  if (next != m_position) selectPosition(next);
  return 1;
}

UINT ModeSelector::buttonAt(int, int y) {
  // Only the height decides. The gaps belong to no button, so y = 190 gives kNoButton.
  for (UINT i = 0; i < 3; ++i)
    if (y >= kButtons[i].top && y <= kButtons[i].bottom) return i;
  return kNoButton;
}

UINT ModeSelector::onTouchDown(int x, int y) {
  if (isIdle()) return 0;
  if (x < kArea.left || x > kArea.right || y < kArea.top || y > kArea.bottom) return 0;
  m_pressed = buttonAt(x, y);
  return 1;
}

UINT ModeSelector::onTouchUp(int x, int y) {
  UINT pressed = m_pressed;
  // Cleared before any test, so no release leaves an old press behind.
  m_pressed = kNoButton;
  if (m_position == kInactive || pressed == kNoButton) return 0;
  bool inside = x >= kArea.left && x <= kArea.right && y >= kArea.top && y <= kArea.bottom;
  if (!inside || buttonAt(x, y) != pressed) return 0;
  // Tapping the selected button is accepted, but the listener is not told again.
  if (pressed != m_position) selectPosition(pressed);
  return 1;
}
