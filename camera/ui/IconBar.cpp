/*
 * Lays out a column of icons at the left screen edge, draws each with one of three pictures and
 * reports choices made by key or touch to the listener. Three values carry the selection:
 * m_currentId is the chosen item, m_focusIndex the highlighted one, and m_idBeforeTouch the choice
 * to restore when a touch is abandoned. lookOf derives the picture from them, so the input
 * handlers change these values and invalidate the bar before they call the listener.
 */
#include "IconBar.h"

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"
#include "runtime/KeyManager.h"
#include "settings/Settings.h"

namespace {
constexpr int kMenuWidth = 126;
constexpr int kWideWidth = 146;

uint32_t readSetting(uint32_t id) {
  uint32_t value = 0;
  if (Settings* settings = Settings_Instance()) settings->getValue(id, &value, PropertyScope::Session);
  return value;
}
}  // namespace

IconBar::IconBar(IconBarListener* listener) : m_listener(listener) {
  m_x = 0;
  m_y = 0;
  m_width = kMenuWidth;
  m_height = UI_Manager::kScreenHeight;
  m_bar = RECT{0, 0, m_width, m_height};
}

IconBar::~IconBar() {
  for (Item& item : m_items) releasePictures(item);
}

// Pictures are given back by id, so pictureIds must still hold the ids they were taken with.
// Clearing the pointers makes a second call release nothing.
void IconBar::releasePictures(Item& item) {
  for (int i = 0; i < 3; ++i) {
    if (item.pictures[i]) UiResources::releaseImage(item.pictureIds[i]);
    item.pictures[i] = nullptr;
  }
}

void IconBar::onAdd() {
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
}

void IconBar::onRemove() {
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

void IconBar::invalidate() {
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(m_bar);
}

void IconBar::setItems(const IconBarItemSpec* items, size_t count, UINT mode) {
  for (Item& item : m_items) releasePictures(item);
  m_items.clear();
  const bool wide = mode == MODE_WIDE;
  m_width = wide ? kWideWidth : kMenuWidth;
  m_bar = RECT{0, 0, m_width, m_height};
  if (wide) m_acceptingInput = 1;
  const int box = wide ? 110 : 88;
  const int firstTop = wide ? 25 : 20;
  // Leaves before the division by n, with the old items already released and the list empty.
  if (!items || count == 0) return;
  const int n = static_cast<int>(count);
  // The height the boxes leave over is split evenly, and a cell includes the gap below its box.
  // Four items at menu width give a gap of (480 - 352) / 4 = 32 and a margin of 16; the first cell
  // runs from (19, 20) to (126, 140) and the next starts at 140.
  const int gap = (UI_Manager::kScreenHeight - box * n) / n;
  m_touchMargin = gap / 2;
  int top = firstTop;
  for (size_t i = 0; i < count; ++i) {
    Item item{};
    item.id = items[i].id;
    item.pictureIds[SELECTED] = items[i].selectedPicture;
    item.pictureIds[NORMAL] = items[i].normalPicture;
    item.pictureIds[FOCUSED] = items[i].focusedPicture;
    for (int k = 0; k < 3; ++k) item.pictures[k] = UiResources::getImage(item.pictureIds[k]);
    item.cell = RECT{(m_width - box) / 2, top, m_width, top + box + gap};
    top = item.cell.bottom;
    m_items.push_back(item);
  }
  invalidate();
}

bool IconBar::replacePictures(size_t index, UINT selectedPicture, UINT normalPicture, UINT focusedPicture) {
  if (index >= m_items.size()) return false;
  Item& item = m_items[index];
  const UINT ids[3] = {selectedPicture, normalPicture, focusedPicture};
  // Take the new pictures before giving the old ones back, so a picture in both sets stays loaded.
  IImage* pictures[3];
  for (int k = 0; k < 3; ++k) pictures[k] = UiResources::getImage(ids[k]);
  releasePictures(item);
  for (int k = 0; k < 3; ++k) {
    item.pictureIds[k] = ids[k];
    item.pictures[k] = pictures[k];
  }
  invalidate();
  return true;
}

void IconBar::setAcceptingInput(bool accepting) {
  m_acceptingInput = accepting ? 1 : 0;
}

void IconBar::setCurrentItem(int id) {
  m_currentId = id;
  invalidate();
}

void IconBar::setFocusById(int id) {
  // An unknown id gives kNone, which removes the focus.
  m_focusIndex = indexOf(id);
  invalidate();
}

void IconBar::clearFocus() {
  m_focusIndex = kNone;
  invalidate();
}

int IconBar::indexOf(int id) const {
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].id == id) return static_cast<int>(i);
  return kNone;
}

// Focus wins over selection. While a touch is held, the touched item is both current and focused,
// so the item chosen before is found through m_idBeforeTouch and keeps its selected look.
IconBar::Look IconBar::lookOf(size_t index) const {
  if (static_cast<int>(index) == m_focusIndex) return FOCUSED;
  const int id = m_items[index].id;
  if (id == m_currentId) return SELECTED;
  if (m_focusIndex != kNone && m_idBeforeTouch != kNone && id == m_idBeforeTouch) return SELECTED;
  return NORMAL;
}

UINT IconBar::shownPicture(size_t index) const {
  return index < m_items.size() ? m_items[index].pictureIds[lookOf(index)] : 0;
}

void IconBar::paint(const PAINTSTRUCT& paint) {
  if (!Drawing::intersects(m_bar, paint.rcPaint)) return;
  HDC dc = paint.hdc;
  SetBkMode(dc, OPAQUE);
  Drawing::drawRect(dc, m_bar, Drawing::kBlack, Drawing::kBlack, Drawing::Fill::Solid, Drawing::Pattern::Checker);
  const bool video = readSetting(PROPERTY_MODE) == 1;
  // readSetting answers 0 when there are no settings, so the solid strip is drawn in that case
  // too.
  if (readSetting(video ? PROPERTY_VIDEO_ASPECT_RATIO : PROPERTY_PHOTO_ASPECT_RATIO) == 0)
    Drawing::drawRect(dc, RECT{0, 0, 80, 480}, Drawing::kBlack, Drawing::kBlack, Drawing::Fill::Solid);
  for (size_t i = 0; i < m_items.size(); ++i)
    Drawing::drawImage(dc, m_items[i].pictures[lookOf(i)], m_items[i].cell.left, m_items[i].cell.top);
}

// While input is accepted the answer is 1 for every key, including those that change nothing here.
UINT IconBar::onKeyDown(UINT key) {
  if (!m_acceptingInput) return 0;
  m_touched = 0;
  const bool navigation = key == VK_LEFT || key == VK_UP || key == VK_DOWN || key == VK_RIGHT || key == VK_RETURN;
  if (!navigation) return 1;
  // With nothing focused, the first navigation key just brings up the focus, on the current item
  // or else on the first one; the listener is not called.
  if (m_focusIndex == kNone) {
    m_focusIndex = indexOf(m_currentId);
    if (m_focusIndex == kNone && !m_items.empty()) m_focusIndex = 0;
    invalidate();
    return 1;
  }
  if (key == VK_UP || key == VK_DOWN) {
    const int target = m_focusIndex + (key == VK_UP ? -1 : 1);
    // There is no wrap-around: at either end the key leaves focus and choice as they are.
    if (target >= 0 && target < static_cast<int>(m_items.size())) {
      m_focusIndex = target;
      m_idBeforeTouch = kNone;
      m_currentId = m_items[target].id;
      invalidate();
      if (m_listener) m_listener->onItemSelected(m_currentId, 0);
    }
    return 1;
  }
  if (key == VK_RETURN || key == VK_RIGHT) {
    m_currentId = m_items[m_focusIndex].id;
    m_focusIndex = kNone;
    // A confirmed choice stops key input until setAcceptingInput or a setItems call in wide mode
    // turns it on again. This is set before the callback, so a listener that turns input back on
    // is not overruled.
    m_acceptingInput = 0;
    invalidate();
    if (m_listener) m_listener->onItemSelected(m_currentId, 1);
  }
  return 1;
}

UINT IconBar::onTouchDown(int x, int y) {
  if (x < m_bar.left || x > m_bar.right || y < m_bar.top || y > m_bar.bottom) {
    m_touchInProgress = 0;
    return 0;
  }
  m_touchInProgress = 1;
  for (size_t i = 0; i < m_items.size(); ++i) {
    const RECT& cell = m_items[i].cell;
    // The margin widens a cell upwards and downwards, so neighbours overlap and the first match
    // wins. With cells 20 to 140 and 140 to 260 and a margin of 16, y = 150 picks the first.
    if (cell.left < x && x < cell.right && cell.top - m_touchMargin < y && y < cell.bottom + m_touchMargin) {
      // The touched item becomes current provisionally; the listener hears of it at release, in
      // onTouchUp.
      m_idBeforeTouch = m_currentId;
      m_currentId = m_items[i].id;
      m_focusIndex = static_cast<int>(i);
      m_touched = 1;
      invalidate();
      return 1;
    }
  }
  return 0;
}

UINT IconBar::onTouchUp(int x, int y) {
  if (!m_touchInProgress) return 0;
  m_touchInProgress = 0;
  const bool inside = x >= m_bar.left && x <= m_bar.right && y >= m_bar.top && y <= m_bar.bottom;
  if (!inside) {
    m_focusIndex = kNone;
  } else {
    for (size_t i = 0; i < m_items.size(); ++i) {
      // Finds the first item whose widened cell ends below y. The release is a tap if that item is
      // the current one, so sliding within the item still counts; x matters only for the bounds of
      // the bar.
      if (m_items[i].cell.bottom + m_touchMargin <= y) continue;
      if (m_items[i].id == m_currentId) {
        if (m_touched) m_focusIndex = kNone;
        m_idBeforeTouch = kNone;
        if (m_touched) invalidate();
        if (m_listener) m_listener->onItemTapped(m_currentId);
        return 1;
      }
      break;
    }
    if (m_touched) m_focusIndex = kNone;
  }
  // Reached when the release was no tap, for instance outside the bar or on another item: the
  // earlier choice comes back and the listener is not told.
  if (m_idBeforeTouch != kNone) {
    m_currentId = m_idBeforeTouch;
    m_idBeforeTouch = kNone;
  }
  if (m_touched) invalidate();
  return 0;
}
