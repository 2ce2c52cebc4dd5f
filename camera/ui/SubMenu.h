// The options of one quick-menu category: a framed grid of icons (panel layout) or a single centred row, with a
// caption band that names the focused or current option.
#pragma once

#include <vector>

#include "Widget.h"
#include "platform/imaging.h"
#include "runtime/InputListener.h"

class SubMenuListener {
 public:
  virtual void onOptionChosen(int itemId) = 0;
  virtual void onSubMenuClosed() = 0;

 protected:
  ~SubMenuListener() = default;
};

// One option as the owner describes it. The header text is taken from the first item only.
struct SubMenuItemSpec {
  int id;
  UINT currentPicture;
  UINT normalPicture;
  UINT pressedPicture;
  int headerText;
  int labelText;
};

class SubMenu : public Widget, public InputListener {
 public:
  enum Layout : UINT { LAYOUT_PANEL = 0, LAYOUT_ROW = 1 };
  static constexpr int kNone = -1;
  static constexpr int kCellWidth = 125;
  static constexpr int kCellHeight = 106;
  static constexpr int kCaptionHeight = 41;
  static constexpr UINT kFocusFramePicture = 102;
  static constexpr COLORREF kCaptionColour = 0x2B2B2B;
  static constexpr COLORREF kFrameColour = 0xD4D4D4;

  explicit SubMenu(SubMenuListener* listener);
  ~SubMenu() override;

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;
  void onRemove() override;

  void setItems(const SubMenuItemSpec* items, size_t count, UINT layout, bool dimmed);
  // Clears the focus; the id is also remembered as the one current before a touch.
  void setCurrentItem(int id);
  // Also makes that item current unless the focus is drawn as a frame.
  void setFocus(int index);
  void setAcceptingInput(bool accepting);
  // Key navigation: the keyboard focus (highlight) is shown on the current item.
  void showKeyboardFocus();

  UINT onKeyDown(UINT key) override;
  UINT onTouchDown(int x, int y) override;
  UINT onTouchUp(int x, int y) override;

  int currentItem() const { return m_currentId; }
  int focusIndex() const { return m_focusIndex; }
  int columns() const { return m_columns; }
  bool acceptingInput() const { return m_acceptingInput != 0; }
  bool keyboardFocusShown() const { return m_keyboardFocusShown != 0; }
  size_t itemCount() const { return m_items.size(); }
  RECT cellRect(size_t index) const { return index < m_items.size() ? m_items[index].cell : RECT{}; }
  RECT iconArea() const { return m_iconArea; }
  RECT captionBand() const { return m_captionBand; }
  // The label text id the caption band shows now (0: none).
  int shownLabel() const;
  // The picture id an item shows now (the focus frame is drawn beneath a focused item in frame mode).
  UINT shownPicture(size_t index) const;

 private:
  struct SubMenuItem {
    int id;
    UINT pictureIds[3];  // current, normal, pressed
    IImage* pictures[3];
    int headerText;
    int labelText;
    RECT cell;
  };
  enum Look { CURRENT = 0, NORMAL = 1, PRESSED = 2 };

  int indexOf(int id) const;
  int cellAt(int x, int y, bool inclusive) const;
  Look lookOf(size_t index) const;
  void restoreRemembered();
  void releaseItems();
  void invalidate();

  SubMenuListener* m_listener;
  std::vector<SubMenuItem> m_items;
  int m_columns = 1;
  UINT m_layout = LAYOUT_PANEL;
  int m_focusIndex = kNone;
  int m_currentId = kNone;
  int m_idBeforeTouch = kNone;
  DWORD m_dimmed = 0;
  DWORD m_acceptingInput = 0;
  DWORD m_closeOnLeft = 0;
  DWORD m_focusFrameMode = 0;
  DWORD m_keyboardFocusShown = 0;
  DWORD m_touchPressed = 0;
  DWORD m_touchInProgress = 0;
  POINT m_origin{0, 0};
  RECT m_iconArea{};
  RECT m_header{};
  RECT m_captionBand{};
  IImage* m_focusFrame = nullptr;
};
