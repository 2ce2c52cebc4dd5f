/*
 * Shows a small menu of picture cells with a caption below, either as a panel with a header or as
 * one centred row, and reports the chosen item to a listener. setItems loads the pictures and
 * works out all the rectangles that painting and hit testing use. Keys and touches then change a
 * focus index and a current id, from which lookOf and shownLabel derive what is drawn. In the
 * panel, focus moves apart from the current item until a choice is made; in the row, the current
 * id follows the focus.
 */
#include "SubMenu.h"

#include <algorithm>

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"
#include "runtime/KeyManager.h"
#include "runtime/Log.h"

namespace {
// Label ids above this are treated as no label by shownLabel.
constexpr int kLastTextId = 372;
// Touch hit areas are the cells moved this far left and up.
constexpr int kHitShiftX = 18;
constexpr int kHitShiftY = 9;
constexpr int kFrameWidth = 3;
constexpr int kCaptionInset = 16;
}  // namespace

SubMenu::SubMenu(SubMenuListener* listener) : m_listener(listener) {
  // The menu takes no space until setItems gives it a size.
  m_width = 0;
  m_height = 0;
}

SubMenu::~SubMenu() {
  releaseItems();
  // The focus frame is fetched once, by the first panel layout, and kept across setItems calls, so
  // it is released here and not in releaseItems.
  if (m_focusFrame) UiResources::releaseImage(kFocusFramePicture);
}

void SubMenu::releaseItems() {
  for (SubMenuItem& item : m_items)
    for (int k = 0; k < 3; ++k)
      if (item.pictures[k]) UiResources::releaseImage(item.pictureIds[k]);
  m_items.clear();
}

void SubMenu::onAdd() {
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
}

void SubMenu::onRemove() {
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

void SubMenu::invalidate() {
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(rect());
}

// Replaces all items and lays out the menu again. A null `items` counts as no items, and any
// layout other than LAYOUT_ROW becomes the panel.
void SubMenu::setItems(const SubMenuItemSpec* items, size_t count, UINT layout, bool dimmed) {
  releaseItems();
  if (!items) count = 0;
  m_layout = layout == LAYOUT_ROW ? LAYOUT_ROW : LAYOUT_PANEL;
  m_dimmed = dimmed ? 1 : 0;
  const int n = static_cast<int>(count);
  if (m_layout == LAYOUT_PANEL) {
    m_origin = POINT{139, 11};
    m_iconArea.left = 139;
    m_iconArea.top = 49;
    // Four items make a 2 by 2 block; other counts fill rows of three.
    m_columns = n == 4 ? 2 : 3;
    m_closeOnLeft = 1;
    m_focusFrameMode = 1;
    m_keyboardFocusShown = 1;
    // A panel ignores keys until setAcceptingInput or showKeyboardFocus turns them on.
    m_acceptingInput = 0;
    if (!m_focusFrame) m_focusFrame = UiResources::getImage(kFocusFramePicture);
  } else {
    // The 43 is the 40 pixel inset left of the cells plus 3 pixels on the right, so the whole row
    // is centred on x 400.
    m_origin = POINT{400 - (n * kCellWidth + 43) / 2, 168};
    m_iconArea.left = m_origin.x;
    m_iconArea.top = m_origin.y;
    // At least 1, so that `i % m_columns` and the key steps never work with zero columns.
    m_columns = std::max(n, 1);
    m_currentId = kNone;
    m_focusIndex = 0;
    m_closeOnLeft = 0;
    m_focusFrameMode = 0;
    m_keyboardFocusShown = 0;
    m_acceptingInput = 1;
  }
  int x = m_iconArea.left + 40;
  int y = m_iconArea.top + 21;
  int right = m_iconArea.left;
  int bottom = m_iconArea.top;
  for (int i = 0; i < n; ++i) {
    // A new line starts after each full one: with five items in three columns, item 3 goes back to
    // the left edge, one cell lower.
    if (i != 0 && i % m_columns == 0) {
      x = m_iconArea.left + 40;
      y += kCellHeight;
    }
    SubMenuItem item{};
    item.id = items[i].id;
    item.pictureIds[CURRENT] = items[i].currentPicture;
    item.pictureIds[NORMAL] = items[i].normalPicture;
    item.pictureIds[PRESSED] = items[i].pressedPicture;
    for (int k = 0; k < 3; ++k) item.pictures[k] = UiResources::getImage(item.pictureIds[k]);
    item.headerText = items[i].headerText;
    item.labelText = items[i].labelText;
    item.cell = RECT{x, y, x + kCellWidth, y + kCellHeight};
    // The widest line sets the right edge, since the last one may be shorter.
    right = std::max<int>(right, item.cell.right);
    bottom = std::max<int>(bottom, item.cell.bottom);
    m_items.push_back(item);
    x += kCellWidth;
  }
  m_iconArea.right = right + 3;
  m_iconArea.bottom = bottom;
  m_header = m_layout == LAYOUT_PANEL ? RECT{139, 11, m_iconArea.right, 49} : RECT{0, 0, 0, 0};
  m_captionBand = RECT{m_iconArea.left, m_iconArea.bottom, m_iconArea.right, m_iconArea.bottom + kCaptionHeight};
  // The widget's rectangle spans header, cells and caption, and must be set before invalidate,
  // which repaints rect().
  m_x = m_origin.x;
  m_y = m_origin.y;
  m_width = m_iconArea.right - m_origin.x;
  m_height = m_captionBand.bottom - m_origin.y;
  invalidate();
}

// The id is also remembered as the one before a touch, so lookOf keeps showing it as current while
// the focus is on another cell.
void SubMenu::setCurrentItem(int id) {
  m_currentId = id;
  m_idBeforeTouch = id;
  m_focusIndex = kNone;
  invalidate();
}

// kNone is accepted and clears the focus. In the row layout a real index also makes that item
// current.
void SubMenu::setFocus(int index) {
  if (index < kNone || index >= static_cast<int>(m_items.size())) return;
  m_focusIndex = index;
  if (!m_focusFrameMode && index != kNone) m_currentId = m_items[index].id;
  invalidate();
}

// This gates onKeyDown; the touch handlers do not look at it.
void SubMenu::setAcceptingInput(bool accepting) {
  m_acceptingInput = accepting ? 1 : 0;
}

void SubMenu::showKeyboardFocus() {
  m_acceptingInput = 1;
  m_keyboardFocusShown = 1;
  const int current = indexOf(m_currentId);
  // Focus starts on the current item, or on the first one if the current id is not in the menu.
  m_focusIndex = current != kNone ? current : (m_items.empty() ? kNone : 0);
  invalidate();
}

int SubMenu::indexOf(int id) const {
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].id == id) return static_cast<int>(i);
  return kNone;
}

// The second test matters during a touch in the panel: with item 5 current and 7 pressed,
// m_currentId is already 7, and 5 keeps its current look through m_idBeforeTouch.
SubMenu::Look SubMenu::lookOf(size_t index) const {
  const int id = m_items[index].id;
  if (id == m_currentId && m_keyboardFocusShown) return CURRENT;
  if (id == m_idBeforeTouch && m_focusFrameMode && m_focusIndex != kNone) return CURRENT;
  return NORMAL;
}

// Makes the same choice of picture as the cell loop in paint, so the two must be changed together.
UINT SubMenu::shownPicture(size_t index) const {
  if (index >= m_items.size()) return 0;
  if (m_focusFrameMode && static_cast<int>(index) == m_focusIndex && m_touchPressed)
    return m_items[index].pictureIds[PRESSED];
  return m_items[index].pictureIds[lookOf(index)];
}

// In the panel the focused item gives the caption; without a focus it is the current item, if
// keyboard focus is shown. 0 means no caption.
int SubMenu::shownLabel() const {
  int index = kNone;
  if (m_focusFrameMode && m_focusIndex != kNone)
    index = m_focusIndex;
  else if (m_keyboardFocusShown)
    index = indexOf(m_currentId);
  if (index == kNone) return 0;
  const int label = m_items[index].labelText;
  return label >= 1 && label <= kLastTextId ? label : 0;
}

void SubMenu::paint(const PAINTSTRUCT& paint) {
  if (m_items.empty()) return;
  HDC dc = paint.hdc;
  SetBkMode(dc, OPAQUE);
  Drawing::drawRect(dc, m_iconArea, Drawing::kBlack, Drawing::kBlack, Drawing::Fill::Solid,
                    m_dimmed ? Drawing::Pattern::Checker : Drawing::Pattern::None);
  Drawing::drawRect(dc, m_captionBand, kCaptionColour, kCaptionColour, Drawing::Fill::Solid);
  // The frame: four bands around icon area and caption band together.
  const RECT outer{m_iconArea.left, m_iconArea.top, m_iconArea.right, m_captionBand.bottom};
  // Drawn after both fills, which would otherwise cover the frame.
  const RECT bands[4] = {{outer.left, outer.top, outer.right, outer.top + kFrameWidth},
                         {outer.left, outer.bottom - kFrameWidth, outer.right, outer.bottom},
                         {outer.left, outer.top, outer.left + kFrameWidth, outer.bottom},
                         {outer.right - kFrameWidth, outer.top, outer.right, outer.bottom}};
  for (const RECT& band : bands) Drawing::drawRect(dc, band, kFrameColour, kFrameColour, Drawing::Fill::Solid);
  Trace(__FILE__, __LINE__, 1, "SubMenu::RenderIcons");
  // The header comes from the first item alone; header texts of later items are not drawn.
  if (m_items[0].headerText != 0) {
    RECT header = m_header;
    Drawing::drawWhiteOutlinedTextNoClip(dc, UiResources::getString(m_items[0].headerText), -1, &header);
  }
  for (size_t i = 0; i < m_items.size(); ++i) {
    const SubMenuItem& item = m_items[i];
    if (m_focusFrameMode && static_cast<int>(i) == m_focusIndex) {
      // A pressed cell shows just its pressed picture. Otherwise the focus frame goes down first
      // and the item's picture is drawn over it.
      if (m_touchPressed) {
        Drawing::drawImage(dc, item.pictures[PRESSED], item.cell.left, item.cell.top);
        continue;
      }
      Drawing::drawImage(dc, m_focusFrame, item.cell.left, item.cell.top);
    }
    Drawing::drawImage(dc, item.pictures[lookOf(i)], item.cell.left, item.cell.top);
  }
  if (const int label = shownLabel()) {
    RECT caption{m_captionBand.left + kCaptionInset, m_captionBand.top, m_captionBand.right - kCaptionInset,
                 m_captionBand.bottom};
    Drawing::drawWhiteOutlinedText(dc, UiResources::getString(label), -1, &caption,
                                   DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

UINT SubMenu::onKeyDown(UINT key) {
  if (!m_acceptingInput) return 0;
  const int count = static_cast<int>(m_items.size());
  if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
    // With no focus yet, the first arrow key only puts it on item 0 and is used up, whichever
    // arrow it was.
    if (m_focusIndex == kNone || !m_keyboardFocusShown) {
      m_keyboardFocusShown = 1;
      if (m_focusIndex == kNone && count > 0) {
        m_focusIndex = 0;
        if (!m_focusFrameMode) m_currentId = m_items[0].id;
        invalidate();
        return 1;
      }
    }
    // Left on the first cell closes the panel. Key input is switched off before the listener is
    // told, so further keys are ignored until it is turned on again.
    if (key == VK_LEFT && m_focusIndex == 0 && m_closeOnLeft) {
      m_acceptingInput = 0;
      m_focusIndex = kNone;
      invalidate();
      if (m_listener) m_listener->onSubMenuClosed();
      return 1;
    }
    int step = 0;
    if (key == VK_LEFT) step = -1;
    if (key == VK_RIGHT) step = 1;
    if (key == VK_UP) step = -m_columns;
    if (key == VK_DOWN) step = m_columns;
    // Cells are numbered straight through, so Right at the end of a line goes on to the next line.
    // With five items in three columns, Down from 1 reaches 4, but from 3 it would be 6 and the
    // focus stays. In the row layout a step of m_columns always leaves the range, so Up and Down
    // move nothing.
    const int target = m_focusIndex + step;
    if (target >= 0 && target < count) {
      m_focusIndex = target;
      if (!m_focusFrameMode) {
        m_currentId = m_items[target].id;
        m_keyboardFocusShown = 1;
      }
    }
    invalidate();
    return 1;
  }
  if (key == VK_RETURN) {
    // Return without a focused cell is left unhandled.
    if (m_focusIndex == kNone) return 0;
    m_currentId = m_items[m_focusIndex].id;
    m_focusIndex = kNone;
    invalidate();
    if (m_listener) m_listener->onOptionChosen(m_currentId);
    return 1;
  }
  return 0;
}

// Tests the shifted cells in order. The first panel cell starts at (179, 70), so its touch area
// starts at (161, 61). With `inclusive` set, a point on the edge between two cells goes to the
// earlier one; without it, such a point hits neither.
int SubMenu::cellAt(int x, int y, bool inclusive) const {
  for (size_t i = 0; i < m_items.size(); ++i) {
    const RECT& c = m_items[i].cell;
    const int left = c.left - kHitShiftX, right = c.right - kHitShiftX;
    const int top = c.top - kHitShiftY, bottom = c.bottom - kHitShiftY;
    const bool inside = inclusive ? (x >= left && x <= right && y >= top && y <= bottom)
                                  : (x > left && x < right && y > top && y < bottom);
    if (inside) return static_cast<int>(i);
  }
  return kNone;
}

UINT SubMenu::onTouchDown(int x, int y) {
  m_touchPressed = 1;
  // Forgotten even when the touch misses, so an earlier touch cannot be restored later.
  m_idBeforeTouch = kNone;
  const bool inArea = x > m_iconArea.left && x < m_iconArea.right && y > m_iconArea.top && y < m_iconArea.bottom;
  const int cell = inArea ? cellAt(x, y, false) : kNone;
  if (cell == kNone) return 0;
  m_touchInProgress = 1;
  // Saved before m_currentId moves to the touched item, so that onTouchUp can put it back.
  m_idBeforeTouch = m_currentId;
  m_focusIndex = cell;
  m_currentId = m_items[cell].id;
  if (!m_focusFrameMode) m_keyboardFocusShown = 1;
  invalidate();
  return 1;
}

void SubMenu::restoreRemembered() {
  if (m_idBeforeTouch != kNone) m_currentId = m_idBeforeTouch;
}

// Chooses the item if the finger lifts on the one it pressed; otherwise the item current before
// the touch comes back. The result is 1 only for a choice.
UINT SubMenu::onTouchUp(int x, int y) {
  m_touchPressed = 0;
  if (!m_touchInProgress) return 0;
  m_touchInProgress = 0;
  UINT consumed = 0;
  const bool inArea = x >= m_iconArea.left && x <= m_iconArea.right && y >= m_iconArea.top && y <= m_iconArea.bottom;
  if (!inArea) {
    m_focusIndex = kNone;
    restoreRemembered();
  } else {
    const int cell = cellAt(x, y, true);
    if (cell == kNone) {
      // Between cells the focus stays on the pressed cell, whereas lifting outside the area or on
      // another cell clears it.
      restoreRemembered();
    } else {
      m_focusIndex = kNone;
      if (m_items[cell].id == m_currentId) {
        m_idBeforeTouch = kNone;
        // Members are still used after this call, so the listener must not delete the menu from
        // inside it.
        if (m_listener) m_listener->onOptionChosen(m_currentId);
        consumed = 1;
      } else {
        restoreRemembered();
      }
    }
  }
  // In the row layout the highlight lasts only as long as the touch.
  if (!m_focusFrameMode) m_keyboardFocusShown = 0;
  invalidate();
  return consumed;
}
