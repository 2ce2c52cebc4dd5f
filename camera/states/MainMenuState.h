// The quick-settings menu over the viewfinder: four category icons at the left edge and, for the chosen
// category, its options. It reopens on the category used last, per capture mode.
#pragma once

#include <cstdint>

#include "State.h"
#include "ui/IconBar.h"
#include "ui/SubMenu.h"
#include "ui/Widget.h"

class DialogBox;

class MainMenuState : public State, public IconBarListener, public SubMenuListener, public DialogListener {
 public:
  static constexpr int kCategories = 4;
  static constexpr int kMaxOptions = 9;
  static constexpr int kNoCategory = -1;

  MainMenuState();
  ~MainMenuState() override;

  void onFocus() override;
  void onBlur() override;
  void onAdd() override;
  void onRemove() override;

  UINT onKeyUp(UINT key) override;
  UINT onKeyDown(UINT key) override;
  UINT onTouchDown(int x, int y) override;

  void onItemTapped(int itemId) override;
  void onItemSelected(int itemId, UINT byKey) override;
  void onOptionChosen(int itemId) override;
  void onSubMenuClosed() override;
  void onDialogResult(UINT buttonId, int x, int y) override;

  // An option: its value, its three pictures (current, normal, pressed; the category icon takes the same three
  // while the option is the setting's value) and its text.
  struct Option {
    uint32_t value;
    UINT pictures[3];
    int text;
  };
  struct Category {
    uint32_t property;
    int title;
    UINT pictures[3];  // the icon when the stored value matches no option
    const Option* options;
    int optionCount;
  };
  // The four categories of a capture mode (0 photo, 1 video) in icon-bar order.
  static const Category* categoriesFor(uint32_t mode);
  // Scenes 0, focus 1, light 2, shoot mode 3; -1 for any other property.
  static int categoryIndex(uint32_t property);

  // For tests.
  IconBar* iconBar() const { return m_iconBar; }
  SubMenu* subMenu() const { return m_subMenu; }
  DialogBox* dialog() const { return m_dialog; }
  int openCategory() const { return m_openCategory; }
  uint32_t mode() const { return m_mode; }

 private:
  void openCategoryOf(int property);
  bool isRefused(int property) const;
  const Category* categoryOf(int property) const;
  void showIconFor(int index, uint32_t value);
  void removeSubMenu();
  void removeDialog();
  void showDialog(DialogBox* dialog);
  uint32_t lastAccessProperty() const;

  IconBar* m_iconBar = nullptr;
  SubMenu* m_subMenu = nullptr;
  uint32_t m_openedByKey = 0;
  DialogBox* m_dialog = nullptr;
  IconBarItemSpec m_items[kCategories] = {};
  int m_openCategory = kNoCategory;
  uint32_t m_mode = 0;
};
