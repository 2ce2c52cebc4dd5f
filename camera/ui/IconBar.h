// The column of category icons at the left edge of the quick menu. Each item shows one of three pictures
// (selected, normal, focused); the up and down keys move the focus, the action key or a tap chooses.
#pragma once

#include <vector>

#include "Widget.h"
#include "platform/imaging.h"
#include "runtime/InputListener.h"

class IconBarListener {
 public:
  virtual void onItemTapped(int itemId) = 0;
  virtual void onItemSelected(int itemId, UINT byKey) = 0;

 protected:
  ~IconBarListener() = default;
};

// One item as the owner describes it: its id and the ids of its three pictures.
struct IconBarItemSpec {
  int id;
  UINT selectedPicture;
  UINT normalPicture;
  UINT focusedPicture;
};

class IconBar : public Widget, public InputListener {
 public:
  enum Mode : UINT { MODE_MENU = 0, MODE_WIDE = 1 };
  static constexpr int kNone = -1;

  explicit IconBar(IconBarListener* listener);
  ~IconBar() override;

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;
  void onRemove() override;

  void setItems(const IconBarItemSpec* items, size_t count, UINT mode);
  void setAcceptingInput(bool accepting);
  void setCurrentItem(int id);
  void setFocusById(int id);
  void clearFocus();
  // False for an index outside the list.
  bool replacePictures(size_t index, UINT selectedPicture, UINT normalPicture, UINT focusedPicture);

  UINT onKeyDown(UINT key) override;
  UINT onTouchDown(int x, int y) override;
  UINT onTouchUp(int x, int y) override;

  int currentItem() const { return m_currentId; }
  int focusIndex() const { return m_focusIndex; }
  bool acceptingInput() const { return m_acceptingInput != 0; }
  size_t itemCount() const { return m_items.size(); }
  RECT cellRect(size_t index) const { return index < m_items.size() ? m_items[index].cell : RECT{}; }
  int touchMargin() const { return m_touchMargin; }
  // The picture id an item shows now.
  UINT shownPicture(size_t index) const;

 private:
  struct Item {
    int id;
    UINT pictureIds[3];  // selected, normal, focused
    IImage* pictures[3];
    RECT cell;
  };
  enum Look { SELECTED = 0, NORMAL = 1, FOCUSED = 2 };

  int indexOf(int id) const;
  Look lookOf(size_t index) const;
  void releasePictures(Item& item);
  void invalidate();

  DWORD m_acceptingInput = 0;
  DWORD m_touched = 1;
  DWORD m_touchInProgress = 0;
  int m_currentId = kNone;
  int m_idBeforeTouch = kNone;
  int m_focusIndex = kNone;
  int m_touchMargin = 0;
  RECT m_bar{0, 0, 126, 480};
  IconBarListener* m_listener;
  std::vector<Item> m_items;
};
