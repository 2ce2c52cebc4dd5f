/*
 * Turns touches on two arrows into page numbers and draws the current page as one lit dot in a
 * column. A touch down only marks an arrow as pressed and repaints it at once; the page moves, and
 * the listener hears of it, when the finger lifts inside the same arrow's zone. ChangePage sets
 * the page from an item position instead and does not call the listener.
 */
#include "PagingMenu.h"

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"
#include "runtime/KeyManager.h"
#include "runtime/Log.h"

namespace {
// Indexed by the Picture enum, so both must keep the same order.
constexpr UINT kPictureIds[] = {PagingMenu::kUpPicture,         PagingMenu::kUpPressedPicture,
                                PagingMenu::kDownPicture,       PagingMenu::kDownPressedPicture,
                                PagingMenu::kCurrentDotPicture, PagingMenu::kOtherDotPicture};
}

// The page count rounds up: 9 items at 4 a page give (9 + 3) / 4 = 3 pages, and no items give 0.
// It is computed from the two corrected members, which must therefore stay declared before
// m_pageCount.
PagingMenu::PagingMenu(PageListener* listener, int itemCount, int itemsPerPage)
    : m_listener(listener),
      m_itemCount(itemCount > 0 ? itemCount : 0),
      m_nMaxVisible(itemsPerPage > 0 ? itemsPerPage : 1),
      m_pageCount((m_itemCount + m_nMaxVisible - 1) / m_nMaxVisible) {
  m_x = kArea.left;
  m_y = kArea.top;
  m_width = kArea.right - kArea.left;
  m_height = kArea.bottom - kArea.top;
  for (int i = 0; i < PICTURES; ++i) m_pictures[i] = UiResources::getImage(kPictureIds[i]);
}

PagingMenu::~PagingMenu() {
  // Pictures are given back by id, and only those that were obtained, so each release matches one
  // getImage.
  for (int i = 0; i < PICTURES; ++i)
    if (m_pictures[i]) UiResources::releaseImage(kPictureIds[i]);
}

void PagingMenu::onAdd() {
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
}

void PagingMenu::onRemove() {
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

void PagingMenu::invalidate(bool now) {
  if (UI_Manager* ui = UI_Manager::instance())
    ui->invalidate(kArea, now ? UI_Manager::When::Now : UI_Manager::When::Later);
}

void PagingMenu::ChangePage(int position) {
  m_nPageIdex = position > 0 ? position / m_nMaxVisible : 0;
  Log(__FILE__, __LINE__, 1, "PagingMenu::ChangePage: nPos = %d, m_nMaxVisible = %d, m_nPageIdex = %d\n", position,
      m_nMaxVisible, m_nPageIdex);
  invalidate(false);
}

void PagingMenu::setVisible(bool visible) {
  m_visible = visible ? 1 : 0;
  invalidate(false);
}

void PagingMenu::paint(const PAINTSTRUCT& paint) {
  if (!m_visible) return;
  HDC dc = paint.hdc;
  Drawing::drawImage(dc, m_pictures[m_upPressed ? UP_PRESSED : UP], kUpArrow.x, kUpArrow.y);
  Drawing::drawImage(dc, m_pictures[m_downPressed ? DOWN_PRESSED : DOWN], kDownArrow.x, kDownArrow.y);
  // Page 0 has its dot at y 204 and page 2 at 204 + 2 * 46 = 296.
  for (int page = 0; page < m_pageCount; ++page)
    Drawing::drawImage(dc, m_pictures[page == m_nPageIdex ? DOT_CURRENT : DOT_OTHER], kDotX,
                       kFirstDotY + page * kDotSpacing);
}

UINT PagingMenu::onTouchDown(int x, int y) {
  if (!inColumn(x)) return 0;
  if (inUpZone(y))
    m_upPressed = 1;
  else if (inDownZone(y))
    m_downPressed = 1;
  else
    return 0;
  invalidate(true);
  // The touch stays available to the list beside the arrows.
  return 0;
}

UINT PagingMenu::onTouchUp(int x, int y) {
  if (!inColumn(x)) return 0;
  if (m_upPressed) {
    const bool inside = inUpZone(y);
    if (inside) {
      // On the first page the number stays at 0, yet the listener is still called with it.
      if (m_nPageIdex > 0) --m_nPageIdex;
      if (m_listener) m_listener->onPageChanged(m_nPageIdex);
    }
    m_upPressed = 0;
    invalidate(false);
    return inside ? 1 : 0;
  }
  if (m_downPressed) {
    const bool inside = inDownZone(y);
    if (inside) {
      if (m_nPageIdex + 1 < m_pageCount) ++m_nPageIdex;
      if (m_listener) m_listener->onPageChanged(m_nPageIdex);
    }
    m_downPressed = 0;
    invalidate(false);
    return inside ? 1 : 0;
  }
  return 0;
}
