// The page indicator beside a settings list: an up and a down arrow and one dot per page. The arrows take
// touches in zones larger than the drawn arrows and tell the listener the page they moved to.
#pragma once

#include "Widget.h"
#include "platform/imaging.h"
#include "runtime/InputListener.h"

class PageListener {
 public:
  virtual void onPageChanged(int page) = 0;

 protected:
  ~PageListener() = default;
};

class PagingMenu : public Widget, public InputListener {
 public:
  static constexpr RECT kArea{740, 134, 786, 345};
  static constexpr POINT kUpArrow{740, 134};
  static constexpr POINT kDownArrow{740, 299};
  static constexpr int kDotX = 749;
  static constexpr int kFirstDotY = 204;
  static constexpr int kDotSpacing = 46;
  static constexpr UINT kUpPicture = 249;
  static constexpr UINT kUpPressedPicture = 250;
  static constexpr UINT kDownPicture = 247;
  static constexpr UINT kDownPressedPicture = 248;
  static constexpr UINT kCurrentDotPicture = 236;
  static constexpr UINT kOtherDotPicture = 235;

  // An items-per-page count below 1 counts as 1.
  PagingMenu(PageListener* listener, int itemCount, int itemsPerPage);
  ~PagingMenu() override;

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;
  void onRemove() override;

  // Shows the page that holds the item at `position`.
  void ChangePage(int position);
  void setVisible(bool visible);

  UINT onTouchDown(int x, int y) override;
  UINT onTouchUp(int x, int y) override;

  int pageCount() const { return m_pageCount; }
  int currentPage() const { return m_nPageIdex; }
  bool upPressed() const { return m_upPressed != 0; }
  bool downPressed() const { return m_downPressed != 0; }

 private:
  enum Picture { UP, UP_PRESSED, DOWN, DOWN_PRESSED, DOT_CURRENT, DOT_OTHER, PICTURES };
  static bool inColumn(int x) { return x >= 701 && x <= 799; }
  static bool inUpZone(int y) { return y >= 81 && y <= 179; }
  static bool inDownZone(int y) { return y >= 301 && y <= 399; }
  void invalidate(bool now);

  PageListener* m_listener;
  int m_itemCount;
  int m_nMaxVisible;
  int m_pageCount;
  int m_nPageIdex = 0;
  DWORD m_upPressed = 0;
  DWORD m_downPressed = 0;
  DWORD m_visible = 1;
  IImage* m_pictures[PICTURES] = {};
};
