// The settings of one group on the setup screen, four rows a page: each row a label and the short text of the
// setting's present value.
#pragma once

#include "PagingMenu.h"
#include "SetupTable.h"
#include "Widget.h"
#include "runtime/InputListener.h"

class SettingsListener {
 public:
  virtual void onSettingChosen(uint32_t menuId) = 0;
  virtual void onSettingFocusMoved(int index) = 0;
  virtual void onSettingsBack(UINT key) = 0;
  // The list reports level 1 (the item list) with the row that was pressed.
  virtual void onSettingsFocusLevel(int level, int row) = 0;

 protected:
  ~SettingsListener() = default;
};

class SettingsList : public Widget, public InputListener, public PageListener {
 public:
  static constexpr int kRowsPerPage = 4;
  static constexpr RECT kTitleRect{152, 28, 698, 66};
  static constexpr RECT kInvalidRect{152, 28, 712, 440};
  static constexpr uint32_t kPictureSizeItem = 0x2200;
  static constexpr uint32_t kVideoSizeItem = 0x3200;
  static constexpr int kFrontCameraSizeText = 304;

  // `items` is the group's first row of the item table; `values` the whole value table (valueCount records).
  SettingsList(const SetupItem* items, int count, int topRow, SettingsListener* listener, const SetupValue* values,
               uint32_t valueCount);
  ~SettingsList() override = default;

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;
  void onRemove() override;

  void setTopRow(int row);
  void setFocus(int row);
  void setFocusVisible(bool visible);
  void onPageChanged(int page) override;

  UINT onKeyDown(UINT key) override;
  UINT onTouchDown(int x, int y) override;
  UINT onTouchUp(int x, int y) override;

  int topRow() const { return m_topRow; }
  int focusedRow() const { return m_focusedRow; }
  // The value text id a row shows (0: none); -1 for a row that does not exist.
  int valueTextOf(int row) const;

 private:
  int rowAt(int x, int y) const;
  void invalidate();

  SettingsListener* m_listener;
  const SetupItem* m_items;
  int m_count;
  int m_topRow = 0;
  int m_focusedRow = 0;
  int m_previousFocus = 0;
  DWORD m_focusVisible = 1;
  DWORD m_touchInProgress = 0;
  DWORD m_touchSelected = 0;
  int m_pressedRow = -1;
  const SetupValue* m_values;
  uint32_t m_valueCount;
};
