/*
 * Draws a paged column of setting values on the right of the screen and turns keys and touches
 * into calls on a listener. The focused row and the row of the current value are tracked apart and
 * drawn differently. Changes to either pass through scrollTo, which brings the row onto the page,
 * and end in invalidate, which asks the UI manager for a repaint. Input reaches the list between
 * onAdd and onRemove. Choosing a row tells the listener but leaves the highlight alone until
 * setCurrentValue is called.
 */
#include "SettingsValueList.h"

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"
#include "runtime/KeyManager.h"

namespace {
constexpr COLORREF kHighlight = 0x24E0F0;
constexpr COLORREF kPanel = 0x2B2B2B;

// Rows are 89 pixels apart: k = 2 gives a text box from y 221 to 259.
RECT textRect(int k) {
  return RECT{369, 43 + 89 * k, 697, 81 + 89 * k};
}
}  // namespace

// A null `values` or a count below 1 makes an empty list, so the other methods need to check
// m_count alone. A topRow out of range is ignored and row 0 stays on top.
SettingsValueList::SettingsValueList(const SetupValue* values, int count, int topRow, SettingsValueListener* listener)
    : m_listener(listener), m_values(values), m_count(values && count > 0 ? count : 0) {
  m_x = 346;
  m_y = 0;
  m_width = 454;
  m_height = 480;
  m_opaque = 1;
  setTopRow(topRow);
}

void SettingsValueList::onAdd() {
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
}

void SettingsValueList::onRemove() {
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

void SettingsValueList::invalidate() {
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(kInvalidRect);
}

void SettingsValueList::setTopRow(int row) {
  // The top row stops where the last page is still full: with 12 values 7 is the largest accepted,
  // with five or fewer just 0.
  if (row < 0 || row > (m_count > kRowsPerPage ? m_count - kRowsPerPage : 0)) return;
  m_topRow = row;
  invalidate();
}

// Downwards the row becomes the top of the page; upwards the list goes back to a multiple of five.
// From top row 5, row 10 gives 10 and row 4 gives 0. A row already on the page moves nothing.
void SettingsValueList::scrollTo(int row) {
  if (row >= m_topRow + kRowsPerPage)
    m_topRow = row;
  else if (row < m_topRow)
    m_topRow = row / kRowsPerPage * kRowsPerPage;
}

void SettingsValueList::setCurrentValue(int row) {
  if (row < 0 || row >= m_count) return;
  m_currentValue = row;
  scrollTo(row);
  invalidate();
}

void SettingsValueList::setFocus(int row) {
  if (row < 0 || row >= m_count) return;
  m_focusedRow = row;
  scrollTo(row);
  // The corner buttons depend on whether the focused value has help text, so they are set again
  // with each focus change.
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(1, m_values[row].helpText != 0 ? 2 : 0);
  invalidate();
}

void SettingsValueList::setFocusVisible(bool visible) {
  m_focusVisible = visible ? 1 : 0;
  invalidate();
}

void SettingsValueList::onPageChanged(int page) {
  // Unlike setTopRow, this accepts a part-filled last page: with 12 values, page 2 starts at row
  // 10 and shows two rows.
  if (page < 0 || page * kRowsPerPage >= m_count) return;
  m_topRow = page * kRowsPerPage;
  invalidate();
}

void SettingsValueList::paint(const PAINTSTRUCT& paint) {
  HDC dc = paint.hdc;
  SetBkMode(dc, OPAQUE);
  Drawing::drawRect(dc, RECT{346, 0, 348, 480}, Drawing::kBlack, Drawing::kWhite, Drawing::Fill::Solid);
  Drawing::drawRect(dc, RECT{348, 0, 802, 480}, Drawing::kBlack, Drawing::kBlack, Drawing::Fill::Solid);
  for (int k = 0; k < kRowsPerPage && m_topRow + k < m_count; ++k) {
    const int row = m_topRow + k;
    // The panel is drawn before the highlight, which is 5 pixels smaller on each side, so a row
    // that is both focused and current keeps its white outline.
    if (row == m_focusedRow && m_focusVisible)
      Drawing::drawRoundRect(dc, RECT{354, 25 + 89 * k, 712, 99 + 89 * k}, kPanel, Drawing::kWhite,
                             Drawing::Fill::Solid, Drawing::Pattern::None, 20, 20);
    RECT text = textRect(k);
    const WCHAR* label = UiResources::getString(m_values[row].longText);
    if (row == m_currentValue) {
      Drawing::drawRoundRect(dc, RECT{359, 30 + 89 * k, 707, 94 + 89 * k}, kHighlight, kHighlight, Drawing::Fill::Solid,
                             Drawing::Pattern::None, 20, 20);
      Drawing::drawText(dc, label, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, Drawing::kBlack);
    } else {
      Drawing::drawWhiteOutlinedText(dc, label, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
}

UINT SettingsValueList::onKeyDown(UINT key) {
  // m_focusedRow is 0 even in an empty list, so this return keeps m_values from being indexed
  // below.
  if (m_count == 0) return 0;
  switch (key) {
    case VK_RETURN:
    case VK_RIGHT:
      if (m_listener) m_listener->onValueChosen(m_values[m_focusedRow].valueId, 0, m_focusedRow);
      return 1;
    case VK_LEFT:
      if (m_listener) m_listener->onValuesBack(key);
      return 1;
    case VK_UP:
    case VK_DOWN: {
      const int target = m_focusedRow + (key == VK_UP ? -1 : 1);
      // There is no wrap at the ends; the listener is called even when the focus stays where it
      // was.
      if (target >= 0 && target < m_count) setFocus(target);
      if (m_listener) m_listener->onValueFocusMoved(m_focusedRow);
      return 1;
    }
    default:
      return 0;
  }
}

int SettingsValueList::rowAt(int x, int y) const {
  if (x < 339 || x > 727) return -1;
  // The touch strips are taller than the drawn rows and overlap by a few pixels. The upper row
  // wins there: y 105 fits k = 0 and k = 1 and gives k = 0.
  for (int k = 0; k < kRowsPerPage && m_topRow + k < m_count; ++k)
    if (13 + 89 * k < y && y < 111 + 89 * k) return m_topRow + k;
  return -1;
}

UINT SettingsValueList::onTouchDown(int x, int y) {
  const int row = rowAt(x, y);
  if (row < 0) return 0;
  m_previousFocus = m_focusedRow;
  m_pressedRow = row;
  m_touchInProgress = 1;
  // The row is on the page already, so this moves the focus without scrolling under the finger.
  setFocus(row);
  return 1;
}

UINT SettingsValueList::onTouchUp(int x, int y) {
  if (!m_touchInProgress) return 0;
  m_touchInProgress = 0;
  const int pressed = m_pressedRow;
  m_pressedRow = -1;
  // A value is chosen when the finger lifts on the row it pressed; anywhere else the earlier focus
  // returns, which may scroll the list back to it.
  if (pressed >= 0 && rowAt(x, y) == pressed) {
    if (m_listener) m_listener->onValueChosen(m_values[pressed].valueId, 1, pressed);
    return 1;
  }
  setFocus(m_previousFocus);
  return 0;
}
