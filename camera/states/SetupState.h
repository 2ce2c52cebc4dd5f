// The full settings screen: three pages (General, Photo, Video) as tabs, each a list of settings; choosing a
// setting opens the list of its values. It also resets the file numbers, resets every setting and shows the
// version text. Every choice is stored at once, with the session value, so the capture screens follow it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "State.h"
#include "runtime/EventManager.h"
#include "ui/IconBar.h"
#include "ui/SettingsList.h"
#include "ui/SettingsValueList.h"
#include "ui/SetupTable.h"
#include "ui/Widget.h"

class DialogBox;
class PagingMenu;

class SetupState : public State,
                   public EventListener,
                   public DialogListener,
                   public IconBarListener,
                   public SettingsListener,
                   public SettingsValueListener {
 public:
  enum Page : uint32_t { PAGE_GENERAL = 0, PAGE_PHOTO = 1, PAGE_VIDEO = 2 };
  enum Level : int { LEVEL_TABS = 0, LEVEL_ITEMS = 1, LEVEL_OPTIONS = 2 };
  enum Action : uint32_t { ACTION_NONE = 0, ACTION_RESET_FILE_NUMBERS = 4, ACTION_RESET_SETTINGS = 5 };
  enum DialogKind { DIALOG_NONE, DIALOG_HELP, DIALOG_CONFIRM, DIALOG_RESULT, DIALOG_ABOUT, DIALOG_NOTICE };

  static constexpr int kItemCount = 21;
  static constexpr int kValueCount = 58;
  static constexpr uint32_t kOptionIdBase = 0x9000;
  static constexpr uint32_t kResetFileNumbersItem = 0x4500;
  static constexpr uint32_t kResetSettingsItem = 0x4600;
  static constexpr uint32_t kAboutItem = 0x4700;
  static constexpr DWORD kResultDialogMs = 3000;
  static constexpr const WCHAR* kVersionText = u"TaveloCamera R27-35059";

  // The page the screen is opened for: 0 General, 1 Photo, 2 Video.
  explicit SetupState(uint32_t page);
  ~SetupState() override;

  void onFocus() override;
  void onBlur() override;
  void onAdd() override;
  void onRemove() override;

  UINT onKeyUp(UINT key) override;
  UINT onKeyDown(UINT key) override;

  void onEvent(HANDLE handle) override;
  void onDialogResult(UINT buttonId, int x, int y) override;

  // The tabs.
  void onItemTapped(int tabId) override;
  void onItemSelected(int tabId, UINT byKey) override;
  // The item list.
  void onSettingChosen(uint32_t itemId) override;
  void onSettingFocusMoved(int index) override;
  void onSettingsBack(UINT key) override;
  void onSettingsFocusLevel(int level, int row) override;
  // The option list.
  void onValueChosen(uint32_t optionId, UINT byTouch, int index) override;
  void onValuesBack(UINT key) override;
  void onValueFocusMoved(int index) override;

  // Where the shutter-sound previews go (the resource manager's player by default; null restores it).
  using SoundPlayer = void (*)(uint32_t id);
  static void setSoundPlayer(SoundPlayer player);

  // The tables the pages are made of.
  static const SetupItem* items() { return s_items; }
  static const SetupValue* values() { return s_values; }
  // The first item and the number of items of a page.
  static int firstItemOf(uint32_t page);
  static int itemCountOf(uint32_t page);

  // For tests.
  uint32_t page() const { return m_page; }
  int level() const { return m_level; }
  uint32_t editedProperty() const { return m_editedProperty; }
  uint32_t pendingAction() const { return m_pendingAction; }
  DialogKind dialogKind() const { return m_dialogKind; }
  IconBar* tabs() const { return m_tabs; }
  SettingsList* itemList() const { return m_itemList; }
  SettingsValueList* optionList() const { return m_optionList; }
  DialogBox* dialog() const { return m_dialog; }
  bool resultTimerRunning() const { return m_resultTimer != nullptr; }
  int versionTextId() const { return m_versionText; }

 private:
  static const SetupItem s_items[kItemCount];
  static const SetupValue s_values[kValueCount];

  const SetupItem* findItem(uint32_t itemId) const;
  void selectPage(uint32_t tabId, bool focusList);
  void openItem(const SetupItem& item);
  void closeOptionList();
  void removeLists();
  void showDialog(DialogBox* dialog, DialogKind kind);
  void closeDialog();
  void restoreLists();
  void finishResultDialog();
  void cancelResultTimer();
  void showNotice(int title, int body);
  void showHelp();
  void showAbout();
  void setListsVisible(bool visible);
  void playShutterSound(uint32_t value);

  IconBar* m_tabs = nullptr;
  SettingsList* m_itemList = nullptr;
  SettingsValueList* m_optionList = nullptr;
  PagingMenu* m_itemScrollbar = nullptr;
  PagingMenu* m_optionScrollbar = nullptr;
  DialogBox* m_dialog = nullptr;
  int m_selectedItem = 0;
  uint32_t m_page = PAGE_GENERAL;
  uint32_t m_editedProperty = kNoProperty;
  int m_level = LEVEL_TABS;
  uint32_t m_pendingAction = ACTION_NONE;
  HANDLE m_resultTimer = nullptr;
  IconBarItemSpec m_tabItems[3] = {};
  int m_versionText = 0;
  DialogKind m_dialogKind = DIALOG_NONE;
  uint32_t m_constructionPage = PAGE_GENERAL;
  bool m_replaced = false;
};
