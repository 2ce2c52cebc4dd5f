/*
 * Shows four rows of a settings group at a time and reports which row the user picks; changing a
 * setting is left to the listener. The constructor takes the item and value tables by pointer and
 * does not copy them, so they must outlive the list. m_topRow says which rows are visible and
 * m_focusedRow which one is highlighted. Keys, touches and page changes move these two, and paint
 * looks up every visible value afresh in the settings.
 */
#include "SettingsList.h"

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"
#include "runtime/KeyManager.h"
#include "settings/Settings.h"

namespace {
// A COLORREF holds blue, green, red from high to low byte, so this is a yellow: red F0, green E0,
// blue 24.
constexpr COLORREF kHighlight = 0x24E0F0;

RECT labelRect(int k) {
  return RECT{164, 95 + 86 * k, 514, 133 + 86 * k};
}
RECT valueRect(int k) {
  return RECT{536, 95 + 86 * k, 698, 133 + 86 * k};
}
// Frames are 87 pixels apart but texts 86, so the gap above the text shrinks from 10 pixels in the
// first row to 7 in the fourth (353 against 346).
RECT rowFrame(int k) {
  return RECT{154, 85 + 87 * k, 704, 134 + 87 * k};
}
}  // namespace

SettingsList::SettingsList(const SetupItem* items, int count, int topRow, SettingsListener* listener,
                           const SetupValue* values, uint32_t valueCount)
    : m_listener(listener),
      m_items(items),
      m_count(items && count > 0 ? count : 0),
      m_values(values),
      m_valueCount(values ? valueCount : 0) {
  m_x = 152;
  m_y = 0;
  m_width = 546;
  m_height = 480;
  m_opaque = 1;
  // Needs m_count, so it comes after the initialisers; a row out of range leaves the list at row
  // 0.
  setTopRow(topRow);
}

void SettingsList::onAdd() {
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
}

void SettingsList::onRemove() {
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

void SettingsList::invalidate() {
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(kInvalidRect);
}

void SettingsList::setTopRow(int row) {
  // The last allowed top row still fills the page: with 10 rows it is 6. Other values are ignored,
  // not clamped.
  if (row < 0 || row > (m_count > kRowsPerPage ? m_count - kRowsPerPage : 0)) return;
  m_topRow = row;
  invalidate();
}

void SettingsList::setFocus(int row) {
  if (row < 0 || row >= m_count) return;
  m_focusedRow = row;
  // Going down past the page puts the new row at the top: from row 3 to 4, rows 4 to 7 show. Going
  // up returns to the start of the row's page: from row 4 to 3, the top becomes 3 / 4 * 4 = 0.
  if (row >= m_topRow + kRowsPerPage)
    m_topRow = row;
  else if (row < m_topRow)
    m_topRow = row / kRowsPerPage * kRowsPerPage;
  invalidate();
}

void SettingsList::setFocusVisible(bool visible) {
  m_focusVisible = visible ? 1 : 0;
  invalidate();
}

void SettingsList::onPageChanged(int page) {
  // With 9 rows, page 2 starts at row 8 and is accepted; page 3 would start at 12 and is ignored.
  // An empty list ignores page 0 too.
  if (page < 0 || page * kRowsPerPage >= m_count) return;
  m_topRow = m_focusedRow = page * kRowsPerPage;
  invalidate();
}

int SettingsList::valueTextOf(int row) const {
  if (row < 0 || row >= m_count) return -1;
  const SetupItem& item = m_items[row];
  Settings* settings = Settings_Instance();
  if (!settings || item.propertyId == kNoProperty) return 0;
  uint32_t source = 0;
  settings->getValue(PROPERTY_SOURCE_CAMERA, &source, PropertyScope::Session);
  // With this source both size items show one fixed text, whatever size is stored.
  if (source == 1 && (item.menuId == kPictureSizeItem || item.menuId == kVideoSizeItem)) return kFrontCameraSizeText;
  uint32_t value = 0;
  if (!settings->getValue(item.propertyId, &value, PropertyScope::Session)) return 0;
  // A stored value outside the setting's values shows nothing.
  if (value >= item.valueCount || item.firstValue + value >= m_valueCount) return 0;
  return m_values[item.firstValue + value].shortText;
}

void SettingsList::paint(const PAINTSTRUCT& paint) {
  HDC dc = paint.hdc;
  SetBkMode(dc, OPAQUE);
  Drawing::drawRect(dc, rect(), Drawing::kBlack, Drawing::kBlack, Drawing::Fill::Solid);
  if (m_count > 0) {
    RECT title = kTitleRect;
    Drawing::drawWhiteOutlinedTextNoClip(dc, UiResources::getString(m_items[0].groupTitleText), -1, &title);
  }
  // The last page may hold fewer than four rows, so the loop also stops at the end of the items.
  for (int k = 0; k < kRowsPerPage && m_topRow + k < m_count; ++k) {
    const int row = m_topRow + k;
    const bool focused = row == m_focusedRow && m_focusVisible;
    if (focused)
      Drawing::drawRoundRect(dc, rowFrame(k), Drawing::kBlack, kHighlight, Drawing::Fill::Solid, Drawing::Pattern::None,
                             20, 20);
    else
      Drawing::drawRoundRect(dc, rowFrame(k), Drawing::kBlack, Drawing::kScreenBackground, Drawing::Fill::Solid,
                             Drawing::Pattern::Checker, 20, 20);
    const COLORREF colour = focused ? kHighlight : Drawing::kWhite;
    RECT label = labelRect(k);
    Drawing::drawOutlinedText(dc, UiResources::getString(m_items[row].labelText), -1, &label, DT_NOCLIP, colour);
    // An id of 0 means no value text; -1 cannot occur here because the loop visits only existing
    // rows.
    if (const int valueText = valueTextOf(row)) {
      RECT value = valueRect(k);
      Drawing::drawOutlinedText(dc, UiResources::getString(valueText), -1, &value, DT_NOCLIP, colour);
    }
  }
}

UINT SettingsList::onKeyDown(UINT key) {
  // With an empty list there is no item for m_focusedRow to index, so the keys must be refused
  // here.
  if (!m_focusVisible || m_count == 0) return 0;
  switch (key) {
    case VK_RETURN:
    case VK_RIGHT:
      if (m_listener) m_listener->onSettingChosen(m_items[m_focusedRow].menuId);
      return 1;
    case VK_LEFT:
      if (m_listener) m_listener->onSettingsBack(key);
      return 1;
    case VK_UP:
    case VK_DOWN: {
      if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(1, 2);
      if (key == VK_UP) {
        if (m_focusedRow > 0)
          setFocus(m_focusedRow - 1);
        else
          setTopRow(0);
      } else {
        if (m_focusedRow + 1 < m_count) setFocus(m_focusedRow + 1);
        // Brings the first page back if the list had been scrolled separately from the focus: with
        // top row 2, moving from row 2 to 3 shows rows 0 to 3 again.
        if (m_focusedRow < kRowsPerPage) setTopRow(0);
      }
      // Also called at either end of the list, where the focus has not moved.
      if (m_listener) m_listener->onSettingFocusMoved(m_focusedRow);
      return 1;
    }
    default:
      return 0;
  }
}

int SettingsList::rowAt(int x, int y) const {
  if (x < 153 || x > 711) return -1;
  // Both limits are exclusive: the first row takes y from 70 to 149 and the second from 157 to
  // 236, so a touch in the gap between them hits no row.
  for (int k = 0; k < kRowsPerPage && m_topRow + k < m_count; ++k)
    if (69 + 87 * k < y && y < 150 + 87 * k) return m_topRow + k;
  return -1;
}

UINT SettingsList::onTouchDown(int x, int y) {
  const int row = rowAt(x, y);
  if (row < 0) return 0;
  // The highlight follows the finger at once; the old focus is kept so that onTouchUp can restore
  // it if the touch is abandoned.
  m_previousFocus = m_focusedRow;
  m_focusedRow = row;
  m_pressedRow = row;
  m_touchInProgress = 1;
  m_touchSelected = 1;
  invalidate();
  return 1;
}

// A release on the pressed row chooses it and leaves the focus there. Anywhere else, the listener
// gets the pressed row through onSettingsFocusLevel and the focus goes back to where it was. The
// result is then 1 only if that moved the highlight.
UINT SettingsList::onTouchUp(int x, int y) {
  if (!m_touchInProgress) return 0;
  m_touchInProgress = 0;
  m_touchSelected = 0;
  // The touch state is copied and reset before any listener call, so a callback finds no touch in
  // progress.
  const int pressed = m_pressedRow;
  m_pressedRow = -1;
  if (pressed >= 0 && rowAt(x, y) == pressed) {
    if (m_listener) m_listener->onSettingChosen(m_items[pressed].menuId);
    return 1;
  }
  if (m_listener) m_listener->onSettingsFocusLevel(1, pressed);
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(1, 2);
  if (pressed != m_previousFocus) {
    m_focusedRow = m_previousFocus;
    invalidate();
    return 1;
  }
  return 0;
}
