// The values of the setting chosen on the setup screen, five rows a page; the present value is highlighted.
#pragma once

#include "PagingMenu.h"
#include "SetupTable.h"
#include "Widget.h"
#include "runtime/InputListener.h"

// Receives the outcome of keys and touches on the list; the list works without one, as it checks
// for null before each call.
class SettingsValueListener {
 public:
  // `byTouch` is 1 for a touch and 0 for a key; `index` is the row in the whole list, not on the
  // page.
  virtual void onValueChosen(uint32_t valueId, UINT byTouch, int index) = 0;
  virtual void onValuesBack(UINT key) = 0;
  // Sent for the up and down keys, not when a touch moves the focus.
  virtual void onValueFocusMoved(int index) = 0;

 protected:
  // Protected, so a listener cannot be deleted through this interface; the list does not own it.
  ~SettingsValueListener() = default;
};

class SettingsValueList : public Widget, public InputListener, public PageListener {
 public:
  static constexpr int kRowsPerPage = 5;
  static constexpr RECT kInvalidRect{348, 10, 718, 470};

  // `values` points at the setting's first value record; `count` records follow.
  SettingsValueList(const SetupValue* values, int count, int topRow, SettingsValueListener* listener);
  ~SettingsValueList() override = default;

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;
  void onRemove() override;

  void setTopRow(int row);
  void setCurrentValue(int row);
  void setFocus(int row);
  void setFocusVisible(bool visible);
  void onPageChanged(int page) override;

  UINT onKeyDown(UINT key) override;
  UINT onTouchDown(int x, int y) override;
  UINT onTouchUp(int x, int y) override;

  int topRow() const { return m_topRow; }
  int focusedRow() const { return m_focusedRow; }
  int currentValue() const { return m_currentValue; }

 private:
  int rowAt(int x, int y) const;
  void scrollTo(int row);
  void invalidate();

  SettingsValueListener* m_listener;
  // Not copied or freed here, so the records must outlive the list.
  const SetupValue* m_values;
  int m_count;
  int m_topRow = 0;
  int m_focusedRow = 0;
  // -1 until setCurrentValue accepts a row; no row is highlighted then.
  int m_currentValue = -1;
  DWORD m_focusVisible = 1;
  DWORD m_touchInProgress = 0;
  int m_pressedRow = -1;
  // The focus to go back to if the touch is abandoned; set on each accepted press.
  int m_previousFocus = 0;
};
