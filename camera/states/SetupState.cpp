/*
 * Runs the setup screen on three levels: the tabs, the items of the current page and the options
 * of one item. Two fixed tables drive it: s_items ties each item to a property and a run of rows
 * in s_values, and the option chosen there becomes the stored value. The widgets report back
 * through callbacks, and m_level records where the focus is. One dialog at a time may lie over the
 * lists, and m_dialogKind decides what its closing does. Resetting the settings ends by replacing
 * the whole screen with a new one.
 */
#include "SetupState.h"

#include <new>

#include "MainMenuState.h"
#include "StateManager.h"
#include "resources/ResourceManager.h"
#include "runtime/KeyManager.h"
#include "runtime/Log.h"
#include "settings/Settings.h"
#include "storage/DCIM.h"
#include "ui/DialogBox.h"
#include "ui/PagingMenu.h"
#include "ui/UI_Manager.h"

namespace {

// Tab ids carry the page number in bits 8 to 11: 0x1000, 0x1100 and 0x1200 are pages 0, 1 and 2.
// selectPage takes the page back out of the id.
constexpr uint32_t kGeneralTab = 0x1000;
// Titles and help texts of the tabs, indexed by page as showHelp does.
constexpr int kTabTitles[3] = {229, 230, 231};
constexpr int kTabHelp[3] = {31, 16, 84};
constexpr IconBarItemSpec kTabs[3] = {
    {static_cast<int>(kGeneralTab), 108, 105, 183}, {0x1100, 109, 106, 184}, {0x1200, 110, 107, 185}};

constexpr int kNotAvailableTitle = 132;
constexpr int kUnavailableBody = 160;
constexpr int kSolarizationTitle = 277;
constexpr UINT kQuestionIcon = 132;
constexpr UINT kInfoIcon = 133;
constexpr int kResetFileNumberTitle = 135;
constexpr int kResetFileNumberBody = 170;
constexpr int kResetSettingsTitle = 136;
constexpr int kResetSettingsBody = 171;
constexpr int kSuccessTitle = 140;
constexpr int kFileNumbersRestored = 169;
constexpr int kDefaultsRestored = 172;
constexpr int kAboutTitle = 94;
// The stored value of effect option 0x9002, whose long text is the title 277 used for the notice
// above.
constexpr uint32_t kSolarization = 2;
// The stored value of camera source option 0x9001.
constexpr uint32_t kFrontCamera = 1;
constexpr uint32_t kPhotoScenesCategory = 9;
constexpr uint32_t kVideoScenesCategory = 22;
constexpr int kItemRowsPerPage = 4;
constexpr int kOptionRowsPerPage = 5;

// A setting that cannot be read counts as 0. Reading uses the session value, while storeSetting
// writes the session and the persistent one together.
uint32_t readSetting(uint32_t id) {
  uint32_t value = 0;
  if (Settings* settings = Settings_Instance()) settings->getValue(id, &value, PropertyScope::Session);
  return value;
}

void storeSetting(uint32_t id, uint32_t value) {
  if (Settings* settings = Settings_Instance()) settings->setValue(id, value, PropertyScope::SessionAndPersistent);
}

UI_Manager* ui() {
  return UI_Manager::instance();
}

void defaultSoundPlayer(uint32_t id) {
  if (ResourceManager* resources = ResourceManager::Instance()) resources->playSound(id);
}

// Never null: setSoundPlayer puts the default back when it is given null.
SetupState::SoundPlayer s_soundPlayer = &defaultSoundPlayer;

void addWidget(Widget* widget) {
  if (widget && ui()) ui()->addWidget(widget);
}

// Accepts null. The widget's rectangle is read after its removal to repaint the area it covered,
// so callers must delete the widget only after this call.
void removeWidget(Widget* widget) {
  if (widget && ui()) {
    ui()->removeWidget(widget);
    ui()->invalidate(widget->rect());
  }
}

}  // namespace

// Item id, property, group title, label, help, first option, option count.
const SetupItem SetupState::s_items[kItemCount] = {
    {0x4000, PROPERTY_SOURCE_CAMERA, 229, 247, 74, 0, 2},
    {0x4100, PROPERTY_GEN_SELF_TIMER, 229, 245, 64, 2, 3},
    {0x4200, PROPERTY_GEN_AUTO_REVIEW, 229, 233, 15, 5, 2},
    {0x4300, PROPERTY_GEN_SAVE_TO, 229, 244, 53, 7, 2},
    {0x4400, PROPERTY_GEN_GPS, 229, 238, 34, 9, 2},
    {kResetFileNumbersItem, PROPERTY_GEN_RESET_FILE_NUMBER, 229, 242, 50, 11, 0},
    {kResetSettingsItem, PROPERTY_GEN_RESET, 229, 232, 14, 12, 0},
    {kAboutItem, kNoProperty, 229, 94, 0, 13, 0},
    {0x2000, PROPERTY_PHOTO_WHITE_BALANCE, 230, 250, 82, 14, 5},
    {0x2100, PROPERTY_PHOTO_EFFECT, 230, 237, 25, 19, 5},
    {0x2200, PROPERTY_PHOTO_PICTURE_SIZE, 230, 241, 48, 24, 5},
    {0x2300, PROPERTY_PHOTO_QUALITY, 230, 240, 41, 29, 3},
    {0x2400, PROPERTY_PHOTO_ASPECT_RATIO, 230, 253, 88, 32, 2},
    {0x2500, PROPERTY_PHOTO_SHUTTER_SOUND, 230, 246, 72, 34, 4},
    {0x2600, PROPERTY_PHOTO_TIME_DATE, 230, 248, 76, 38, 2},
    {0x3000, PROPERTY_VIDEO_WHITE_BALANCE, 231, 250, 82, 40, 5},
    {0x3100, PROPERTY_VIDEO_EFFECT, 231, 237, 25, 45, 5},
    {0x3200, PROPERTY_VIDEO_RESOLUTION, 231, 252, 86, 50, 2},
    {0x3300, PROPERTY_VIDEO_FRAMERATE, 231, 251, 83, 56, 2},
    {0x3400, PROPERTY_VIDEO_ASPECT_RATIO, 231, 253, 88, 52, 2},
    {0x3500, PROPERTY_VIDEO_MIC, 231, 239, 37, 54, 2},
};

// Option id (0x9000 + value), long text, short text, help text (0: none).
const SetupValue SetupState::s_values[kValueCount] = {
    // Camera source
    {0x9000, 327, 326, 73},
    {0x9001, 329, 328, 75},
    // Self-timer
    {0x9000, 104, 258, 0},
    {0x9001, 315, 314, 63},
    {0x9002, 313, 312, 62},
    // Auto review
    {0x9000, 267, 266, 0},
    {0x9001, 265, 264, 0},
    // Save to
    {0x9000, 311, 310, 52},
    {0x9001, 309, 308, 51},
    // GPS location
    {0x9000, 281, 280, 33},
    {0x9001, 279, 278, 32},
    // The three action items have no options.
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    // Photo white balance
    {0x9000, 335, 334, 77},
    {0x9001, 341, 340, 80},
    {0x9002, 339, 338, 79},
    {0x9003, 343, 342, 81},
    {0x9004, 337, 336, 78},
    // Photo effects
    {0x9000, 273, 272, 22},
    {0x9001, 271, 270, 21},
    {0x9002, 277, 276, 24},
    {0x9003, 275, 274, 23},
    {0x9004, 269, 268, 20},
    // Picture size
    {0x9000, 299, 298, 44},
    {0x9001, 297, 296, 43},
    {0x9002, 295, 294, 42},
    {0x9003, 307, 306, 49},
    {0x9004, 305, 304, 47},
    // Picture quality
    {0x9000, 291, 290, 39},
    {0x9001, 293, 292, 40},
    {0x9002, 289, 288, 38},
    // Photo widescreen
    {0x9000, 345, 344, 90},
    {0x9001, 347, 346, 91},
    // Shutter sound
    {0x9000, 317, 316, 0},
    {0x9001, 319, 318, 0},
    {0x9002, 321, 320, 0},
    {0x9003, 323, 322, 0},
    // Time and date
    {0x9000, 331, 330, 0},
    {0x9001, 333, 332, 0},
    // Video white balance
    {0x9000, 335, 334, 77},
    {0x9001, 341, 340, 80},
    {0x9002, 339, 338, 79},
    {0x9003, 343, 342, 81},
    {0x9004, 337, 336, 78},
    // Video effects
    {0x9000, 273, 272, 22},
    {0x9001, 271, 270, 21},
    {0x9002, 277, 276, 24},
    {0x9003, 275, 274, 23},
    {0x9004, 269, 268, 20},
    // Video size
    {0x9000, 307, 306, 87},
    {0x9001, 305, 304, 85},
    // Video widescreen
    {0x9000, 345, 344, 90},
    {0x9001, 347, 346, 91},
    // Mic
    {0x9000, 287, 286, 0},
    {0x9001, 285, 284, 0},
    // Video frame rate
    {0x9000, 261, 260, 0},
    {0x9001, 263, 262, 0},
};

// Rows 0 to 7 of s_items are the general page, 8 to 14 photo and 15 to 20 video. These numbers and
// the counts in itemCountOf must change together with the table; 8 + 7 + 6 rows make up all 21.
int SetupState::firstItemOf(uint32_t page) {
  return page == PAGE_PHOTO ? 8 : page == PAGE_VIDEO ? 15 : 0;
}

int SetupState::itemCountOf(uint32_t page) {
  return page == PAGE_PHOTO ? 7 : page == PAGE_VIDEO ? 6 : 8;
}

// An unknown page falls back to the general one in m_page, but m_constructionPage keeps the
// argument as given, because onAdd weighs it against the stored page.
SetupState::SetupState(uint32_t page) {
  m_page = page <= PAGE_VIDEO ? page : PAGE_GENERAL;
  m_constructionPage = page;
  for (int i = 0; i < 3; ++i) m_tabItems[i] = kTabs[i];
  // The version text is registered to get a text id that a dialog can show. An id of 0 means there
  // is none, and the destructor gives any other id back.
  if (ResourceManager* resources = ResourceManager::Instance()) m_versionText = resources->addString(kVersionText);
}

SetupState::~SetupState() {
  // A timer still running would otherwise report to an object that no longer exists.
  cancelResultTimer();
  delete m_dialog;
  // Each scrollbar is deleted before the list it was built on.
  delete m_optionScrollbar;
  delete m_optionList;
  delete m_itemScrollbar;
  delete m_itemList;
  delete m_tabs;
  if (m_versionText != 0)
    if (ResourceManager* resources = ResourceManager::Instance()) resources->removeString(m_versionText);
}

void SetupState::onAdd() {
  m_tabs = new (std::nothrow) IconBar(this);
  if (m_tabs) m_tabs->setItems(m_tabItems, 3, IconBar::MODE_WIDE);
  addWidget(m_tabs);
  // The stored page and the one asked for at construction decide together. A stored 0 opens the
  // general page whatever was asked. A stored 1 or 2 opens photo or video unless the other of the
  // two was asked for: stored 1 with PAGE_VIDEO opens video. A stored 3 follows the request, and
  // any other value keeps the constructor's choice.
  const uint32_t stored = readSetting(PROPERTY_START_SETUP_STATE);
  switch (stored) {
    case 0:
      m_page = PAGE_GENERAL;
      break;
    case 1:
      m_page = m_constructionPage == PAGE_VIDEO ? PAGE_VIDEO : PAGE_PHOTO;
      break;
    case 2:
      m_page = m_constructionPage == PAGE_PHOTO ? PAGE_PHOTO : PAGE_VIDEO;
      break;
    case 3:
      m_page = m_constructionPage == PAGE_PHOTO   ? PAGE_PHOTO
               : m_constructionPage == PAGE_VIDEO ? PAGE_VIDEO
                                                  : PAGE_GENERAL;
      break;
    default:
      break;
  }
  // Page 2 gives tab id 0x1200. The screen starts with the focus on the tabs, not in the list.
  selectPage(kGeneralTab + (m_page << 8), false);
}

void SetupState::onFocus() {
  Log(__FILE__, __LINE__, LOG_INFO, "SetupState got focus!");
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(1, 2);
  addWidget(m_tabs);
  if (m_itemList) {
    addWidget(m_itemList);
    // The list shows its focus only when the user was among the items; on the tabs or in an option
    // list the focus belongs elsewhere.
    m_itemList->setFocusVisible(m_level == LEVEL_ITEMS);
  }
  if (m_itemScrollbar) {
    // The item scrollbar gives way to an open option list.
    m_itemScrollbar->setVisible(m_optionList == nullptr);
    addWidget(m_itemScrollbar);
  }
  if (m_optionList) addWidget(m_optionList);
  if (m_optionScrollbar) addWidget(m_optionScrollbar);
  if (m_dialog) addWidget(m_dialog);
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
}

void SetupState::onBlur() {
  Log(__FILE__, __LINE__, LOG_INFO, "SetupState lost focus");
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
  // Only the item scrollbar is hidden here; onFocus decides again whether it shows.
  if (m_itemScrollbar) m_itemScrollbar->setVisible(false);
}

void SetupState::onRemove() {
  Log(__FILE__, __LINE__, LOG_INFO, "SetupState Removed");
  // Nothing of this screen may run once it is off the stack: the result timer goes with it.
  cancelResultTimer();
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  // The widgets are only taken off the display here and are deleted by the destructor. Entries may
  // be null, which removeWidget skips.
  Widget* widgets[] = {m_tabs, m_itemList, m_optionList, m_itemScrollbar, m_optionScrollbar, m_dialog};
  for (Widget* widget : widgets) removeWidget(widget);
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
  if (ui()) ui()->invalidateAll();
}

// Searches the current page only, so the id of an item on another page gives null.
const SetupItem* SetupState::findItem(uint32_t itemId) const {
  const int first = firstItemOf(m_page);
  const int count = itemCountOf(m_page);
  for (int i = first; i < first + count; ++i)
    if (s_items[i].menuId == itemId) return &s_items[i];
  return nullptr;
}

// Takes down both levels of lists, the options before the items and each scrollbar before its
// list. The pointers are cleared so that later null checks hold.
void SetupState::removeLists() {
  Widget** widgets[] = {reinterpret_cast<Widget**>(&m_optionScrollbar), reinterpret_cast<Widget**>(&m_optionList),
                        reinterpret_cast<Widget**>(&m_itemScrollbar), reinterpret_cast<Widget**>(&m_itemList)};
  for (Widget** widget : widgets) {
    removeWidget(*widget);
    delete *widget;
    *widget = nullptr;
  }
}

void SetupState::selectPage(uint32_t tabId, bool focusList) {
  // 0x1200 shifted right by 8 is 0x12, and its low four bits give page 2.
  const uint32_t page = (tabId >> 8) & 0xF;
  // Checked before anything changes, so an id with a page beyond the last leaves the screen and
  // the stored page alone.
  if (page > PAGE_VIDEO) return;
  // Stored at each change of page, so that onAdd of a later setup screen can return to it.
  storeSetting(PROPERTY_START_SETUP_STATE, page);
  if (m_tabs) m_tabs->setCurrentItem(static_cast<int>(tabId));
  removeLists();
  m_page = page;
  m_selectedItem = 0;
  const int count = itemCountOf(page);
  // The list gets only its page's rows of s_items but the whole of s_values, because the
  // firstValue indexes count from the start of that table.
  m_itemList = new (std::nothrow) SettingsList(&s_items[firstItemOf(page)], count, 0, this, s_values, kValueCount);
  if (m_itemList) {
    m_itemList->setFocus(0);
    m_itemList->setFocusVisible(focusList);
    addWidget(m_itemList);
    m_itemScrollbar = new (std::nothrow) PagingMenu(m_itemList, count, kItemRowsPerPage);
    addWidget(m_itemScrollbar);
  }
  // The UI manager paints from the last opaque widget up: the tabs go above the new list to stay painted.
  if (m_tabs && ui()) {
    ui()->removeWidget(m_tabs);
    ui()->addWidget(m_tabs);
  }
  // The level and the tabs' input switch together: either the list has the focus or the tabs
  // accept input, not both.
  m_level = focusList ? LEVEL_ITEMS : LEVEL_TABS;
  if (m_tabs) m_tabs->setAcceptingInput(!focusList);
  if (ui()) ui()->invalidateAll();
}

// A tap goes straight into the page's list, while moving along the tabs by key only shows the
// page.
void SetupState::onItemTapped(int tabId) {
  selectPage(static_cast<uint32_t>(tabId), true);
}

void SetupState::onItemSelected(int tabId, UINT byKey) {
  // Moving among the tabs shows each page; the action key or the right arrow enters the page's list.
  selectPage(static_cast<uint32_t>(tabId), byKey != 0);
}

// Leaves m_level, the item list and its scrollbar as they are; a caller that returns to the items
// must restore them itself.
void SetupState::closeOptionList() {
  removeWidget(m_optionScrollbar);
  delete m_optionScrollbar;
  m_optionScrollbar = nullptr;
  removeWidget(m_optionList);
  delete m_optionList;
  m_optionList = nullptr;
}

void SetupState::openItem(const SetupItem& item) {
  closeOptionList();
  // The row within the page comes from bits 8 to 11 of the item id: 0x2300 is row 3.
  m_selectedItem = static_cast<int>((item.menuId >> 8) & 0xF);
  m_editedProperty = item.propertyId;
  const uint32_t value = readSetting(item.propertyId);
  const int count = static_cast<int>(item.valueCount);
  m_optionList = new (std::nothrow) SettingsValueList(&s_values[item.firstValue], count, 0, this);
  // Without a list the level stays where it was, so keys keep acting on the items.
  if (!m_optionList) return;
  if (count > kOptionRowsPerPage)
    m_optionScrollbar = new (std::nothrow) PagingMenu(m_optionList, count, kOptionRowsPerPage);
  if (m_itemScrollbar) m_itemScrollbar->setVisible(false);
  if (m_itemList) m_itemList->setFocusVisible(false);
  // A stored value outside the options marks none of them as current and puts the focus on the
  // first row.
  if (value < item.valueCount) {
    // Scrolls so that the current value is the last of the five visible rows: a value of 6 makes
    // row 2 the top one.
    if (value >= static_cast<uint32_t>(kOptionRowsPerPage)) m_optionList->setTopRow(static_cast<int>(value) - 4);
    m_optionList->setCurrentValue(static_cast<int>(value));
    m_optionList->setFocus(static_cast<int>(value));
    if (m_optionScrollbar) m_optionScrollbar->ChangePage(static_cast<int>(value));
  } else {
    m_optionList->setFocus(0);
  }
  addWidget(m_optionList);
  addWidget(m_optionScrollbar);
  m_level = LEVEL_OPTIONS;
}

void SetupState::onSettingChosen(uint32_t itemId) {
  const SetupItem* item = findItem(itemId);
  if (!item) return;
  m_selectedItem = static_cast<int>((itemId >> 8) & 0xF);
  // The picture and video sizes cannot be changed while the front camera is the source.
  const bool sizeItem =
      item->propertyId == PROPERTY_PHOTO_PICTURE_SIZE || item->propertyId == PROPERTY_VIDEO_RESOLUTION;
  bool refused = sizeItem && readSetting(PROPERTY_SOURCE_CAMERA) == kFrontCamera;
  // The video size is also refused when the shoot mode and the message restriction are both 1,
  // whichever camera is in use.
  if (item->propertyId == PROPERTY_VIDEO_RESOLUTION && readSetting(PROPERTY_VIDEO_SHOOT_MODE) == 1 &&
      readSetting(PROPERTY_MMS_RESTRICT_RESOLUTION) == 1)
    refused = true;
  if (refused) {
    closeOptionList();
    showNotice(kNotAvailableTitle, kUnavailableBody);
    return;
  }
  switch (itemId) {
    case kResetFileNumbersItem:
      closeOptionList();
      // Kept until the question and the result dialog have both closed: onDialogResult reads it to
      // choose the reset, and finishResultDialog reads it to decide whether to replace the screen.
      m_pendingAction = ACTION_RESET_FILE_NUMBERS;
      showDialog(new (std::nothrow) YesNoDialog(kResetFileNumberTitle, kResetFileNumberBody, kQuestionIcon, this),
                 DIALOG_CONFIRM);
      return;
    case kResetSettingsItem:
      closeOptionList();
      m_pendingAction = ACTION_RESET_SETTINGS;
      showDialog(new (std::nothrow) YesNoDialog(kResetSettingsTitle, kResetSettingsBody, kQuestionIcon, this),
                 DIALOG_CONFIRM);
      return;
    case kAboutItem:
      showAbout();
      return;
    default:
      openItem(*item);
      return;
  }
}

void SetupState::onSettingFocusMoved(int index) {
  m_selectedItem = index;
  if (m_itemScrollbar) m_itemScrollbar->ChangePage(index);
}

void SetupState::onSettingsBack(UINT) {
  // The focus goes back to the tabs.
  m_level = LEVEL_TABS;
  if (m_itemList) m_itemList->setFocusVisible(false);
  if (m_tabs) {
    m_tabs->setAcceptingInput(true);
    m_tabs->setFocusById(m_tabs->currentItem());
  }
}

// A level of 4 or above leaves m_level unchanged. Entering the items also takes the focus and the
// input away from the tabs, so that one key press does not act on both.
void SetupState::onSettingsFocusLevel(int level, int row) {
  if (level < 4) m_level = level;
  if (level == LEVEL_ITEMS) {
    m_selectedItem = row;
    if (m_itemList) m_itemList->setFocusVisible(true);
    if (m_tabs) {
      m_tabs->clearFocus();
      m_tabs->setAcceptingInput(false);
    }
  }
}

void SetupState::setSoundPlayer(SoundPlayer player) {
  s_soundPlayer = player ? player : &defaultSoundPlayer;
}

// Option values start at 0 and sounds at 1, so value 0 plays sound 1 and value 3 plays sound 4.
// Larger values are ignored.
void SetupState::playShutterSound(uint32_t value) {
  // Sounds 1 to 4 are the four shutter sounds.
  if (value < 4 && s_soundPlayer) s_soundPlayer(value + 1);
}

void SetupState::onValueChosen(uint32_t optionId, UINT byTouch, int) {
  const uint32_t property = m_editedProperty;
  // The option list goes and the items get the focus back before the value is stored, so any
  // notice shown below returns to the item level when it closes.
  closeOptionList();
  if (m_itemScrollbar) m_itemScrollbar->setVisible(true);
  if (m_itemList) m_itemList->setFocusVisible(true);
  m_level = LEVEL_ITEMS;
  if (property == kNoProperty) return;
  // Option ids are 0x9000 plus the value, so option 0x9003 stores 3.
  const uint32_t value = (optionId - kOptionIdBase) & 0xFF;
  storeSetting(property, value);
  // DCIM keeps its own choice of storage, which has to follow the setting at once.
  if (property == PROPERTY_GEN_SAVE_TO)
    if (DCIM* dcim = DCIM::instance()) dcim->setStorage(value != 0 ? 1 : 0);
  // Only a choice made without touch plays its sound here.
  if (property == PROPERTY_PHOTO_SHUTTER_SOUND && byTouch == 0) playShutterSound(value);
  const bool front = readSetting(PROPERTY_SOURCE_CAMERA) == kFrontCamera;
  // The value is already stored at this point; the notice only informs the user.
  if ((property == PROPERTY_PHOTO_EFFECT || property == PROPERTY_VIDEO_EFFECT) && value == kSolarization && front)
    showNotice(kSolarizationTitle, kUnavailableBody);
  if (property == PROPERTY_SOURCE_CAMERA && value == kFrontCamera) {
    // The quick menu must not reopen on a category the front camera refuses.
    storeSetting(PROPERTY_PHOTO_MENU_LAST_ACCESS, kPhotoScenesCategory);
    storeSetting(PROPERTY_VIDEO_MENU_LAST_ACCESS, kVideoScenesCategory);
    // Only the effect of the mode in use is checked: the video effect when PROPERTY_MODE is 1, the
    // photo effect otherwise.
    const uint32_t effect = readSetting(PROPERTY_MODE) == 1 ? PROPERTY_VIDEO_EFFECT : PROPERTY_PHOTO_EFFECT;
    if (readSetting(effect) == kSolarization) showNotice(kSolarizationTitle, kUnavailableBody);
  }
  if (ui()) ui()->invalidateAll();
}

// Leaves the options without storing anything, so the property keeps its earlier value.
void SetupState::onValuesBack(UINT) {
  m_level = LEVEL_ITEMS;
  closeOptionList();
  if (m_itemScrollbar) m_itemScrollbar->setVisible(true);
  if (m_itemList) m_itemList->setFocusVisible(true);
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(1, 2);
  if (ui()) ui()->invalidateAll();
}

void SetupState::onValueFocusMoved(int index) {
  if (m_optionScrollbar) m_optionScrollbar->ChangePage(index);
  // Moving through the shutter sounds plays each one as a preview, before any is chosen. A
  // negative index means no row and stays silent.
  if (m_editedProperty == PROPERTY_PHOTO_SHUTTER_SOUND && index >= 0) playShutterSound(static_cast<uint32_t>(index));
}

void SetupState::setListsVisible(bool visible) {
  // While a dialog is up the lists neither show their focus nor take keys.
  if (m_itemList) m_itemList->setFocusVisible(visible && m_level == LEVEL_ITEMS);
  if (m_optionList) m_optionList->setFocusVisible(visible);
  // Showing everything again still respects the level: the item scrollbar stays hidden under an
  // open option list, and the tabs accept input only on their own level.
  if (m_itemScrollbar) m_itemScrollbar->setVisible(visible && !m_optionList);
  if (m_optionScrollbar) m_optionScrollbar->setVisible(visible);
  if (m_tabs) m_tabs->setAcceptingInput(visible && m_level == LEVEL_TABS);
}

// Takes ownership of the dialog and replaces one that is already up. A null dialog, from a failed
// allocation, brings the lists back so that the screen does not stay blocked.
void SetupState::showDialog(DialogBox* dialog, DialogKind kind) {
  closeDialog();
  m_dialog = dialog;
  if (!m_dialog) {
    restoreLists();
    return;
  }
  // Set after closeDialog, which resets the kind when it removes an earlier dialog.
  m_dialogKind = kind;
  setListsVisible(false);
  addWidget(m_dialog);
}

// Does not bring the lists back: callers either show another dialog next or call restoreLists.
// m_pendingAction is also left alone.
void SetupState::closeDialog() {
  if (!m_dialog) return;
  removeWidget(m_dialog);
  delete m_dialog;
  m_dialog = nullptr;
  m_dialogKind = DIALOG_NONE;
  if (ui()) ui()->invalidateAll();
}

// The counterpart of setListsVisible(false) in showDialog. It gives the focus back to the current
// tab if the user was on the tabs, and resets the corner buttons.
void SetupState::restoreLists() {
  setListsVisible(true);
  if (m_tabs && m_level == LEVEL_TABS) m_tabs->setFocusById(m_tabs->currentItem());
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(1, 2);
}

void SetupState::showNotice(int title, int body) {
  showDialog(new (std::nothrow) OkDialog(title, body, kInfoIcon, this), DIALOG_NOTICE);
}

void SetupState::showAbout() {
  // The body is the text id that the constructor registered for the version.
  showDialog(new (std::nothrow) OkDialog(kAboutTitle, m_versionText, kInfoIcon, this), DIALOG_ABOUT);
}

// Picks title and help by level: the page's own texts on the tabs, the focused item's in the item
// list and the focused option's in the option list.
void SetupState::showHelp() {
  int title = 0, help = 0;
  if (m_level == LEVEL_TABS) {
    title = kTabTitles[m_page];
    help = kTabHelp[m_page];
  } else if (m_level == LEVEL_ITEMS) {
    const int row = m_itemList ? m_itemList->focusedRow() : m_selectedItem;
    if (row < 0 || row >= itemCountOf(m_page)) return;
    // The list counts rows within the page, so the page's first row is added: row 2 of the photo
    // page is s_items[10], the picture size.
    const SetupItem& item = s_items[firstItemOf(m_page) + row];
    if (item.menuId == kAboutItem) {
      showAbout();
      return;
    }
    title = item.labelText;
    help = item.helpText;
  } else if (m_level == LEVEL_OPTIONS && m_optionList) {
    const SetupItem* item = nullptr;
    const int first = firstItemOf(m_page);
    // The open option list belongs to the item whose property is being edited. For the self-timer,
    // whose options start at 2, row 1 leads to s_values[3] and help text 63.
    for (int i = first; i < first + itemCountOf(m_page); ++i)
      if (s_items[i].propertyId == m_editedProperty) item = &s_items[i];
    const int row = m_optionList->focusedRow();
    if (!item || row < 0 || row >= static_cast<int>(item->valueCount)) return;
    title = s_values[item->firstValue + row].longText;
    help = s_values[item->firstValue + row].helpText;
  }
  // Entries without a help text, such as the auto review options, open no dialog.
  if (help == 0) return;
  showDialog(new (std::nothrow) HelpDialog(title, help, true, this), DIALOG_HELP);
}

// Does nothing without a running timer, so each way out of the screen may call it.
void SetupState::cancelResultTimer() {
  if (!m_resultTimer) return;
  if (EventManager* events = EventManager::instance()) events->cancelTimer(this, m_resultTimer);
  m_resultTimer = nullptr;
}

void SetupState::finishResultDialog() {
  // Either path (the timer or the dialog's own closing) ends the timer, so it never fires into a closed dialog
  // or a replaced screen.
  cancelResultTimer();
  closeDialog();
  const uint32_t action = m_pendingAction;
  // Cleared before the screen is replaced, so a repeated call finds no action left to finish.
  m_pendingAction = ACTION_NONE;
  if (action == ACTION_RESET_SETTINGS && !m_replaced) {
    // A fresh screen on the General page shows the default values in every list.
    if (StateManager* states = StateManager::GetInstance()) {
      if (SetupState* fresh = new (std::nothrow) SetupState(PAGE_GENERAL)) {
        // Raised before ReplaceState, so that a call arriving during the exchange cannot start a
        // second one.
        m_replaced = true;
        states->ReplaceState(this, fresh);
        return;
      }
    }
  }
  // Reached after a file number reset, or when no fresh screen could be made: this screen simply
  // carries on.
  restoreLists();
}

void SetupState::onEvent(HANDLE handle) {
  if (handle && handle == m_resultTimer) {
    // The timer has already fired, so the handle is dropped and finishResultDialog does not cancel
    // it again.
    m_resultTimer = nullptr;
    finishResultDialog();
  }
}

void SetupState::onDialogResult(UINT buttonId, int, int) {
  switch (m_dialogKind) {
    case DIALOG_CONFIRM: {
      const uint32_t action = m_pendingAction;
      closeDialog();
      // Any answer but yes drops the pending action and returns to the lists.
      if (buttonId != DIALOG_YES) {
        m_pendingAction = ACTION_NONE;
        restoreLists();
        return;
      }
      int body = kFileNumbersRestored;
      if (action == ACTION_RESET_FILE_NUMBERS) {
        if (DCIM* dcim = DCIM::instance()) dcim->resetNumbers();
      } else {
        if (Settings* settings = Settings_Instance()) settings->resetToDefaults(Settings::Apply::Yes);
        // The reset may have changed where files are saved, so DCIM is given the value read back
        // after it.
        if (DCIM* dcim = DCIM::instance()) dcim->setStorage(readSetting(PROPERTY_GEN_SAVE_TO) != 0 ? 1 : 0);
        body = kDefaultsRestored;
      }
      showDialog(new (std::nothrow) InfoDialog(kSuccessTitle, body, true, kInfoIcon, this), DIALOG_RESULT);
      if (EventManager* events = EventManager::instance())
        m_resultTimer = events->registerTimer(this, kResultDialogMs, FALSE);
      // Without a dialog there is nothing for the user to close, so the action is finished at
      // once, which also cancels the timer just registered.
      if (!m_dialog) finishResultDialog();
      return;
    }
    case DIALOG_RESULT:
      finishResultDialog();
      return;
    // Help, notice and version dialogs have no follow-up; closing them only brings the lists back.
    default:
      closeDialog();
      restoreLists();
      return;
  }
}

// Only the two corner keys report 1 on the way down; the actions themselves happen on release, in
// onKeyUp.
UINT SetupState::onKeyDown(UINT key) {
  return key == 0xC2 || key == 0xC3 ? 1 : 0;
}

UINT SetupState::onKeyUp(UINT key) {
  switch (key) {
    case 0xC1:
    case 0xC5:
      // Back to the capture screen from any level.
      if (StateManager* states = StateManager::GetInstance()) states->PopState();
      return 1;
    case 0xC2:
      // The help key is swallowed while a dialog is up, so that help cannot replace an open
      // question.
      if (m_dialog) return 1;
      showHelp();
      return 1;
    case 0xC3:
      if (m_dialog) {
        // The corner button closes a help, notice or version dialog, and answers a question with No.
        if (m_dialogKind == DIALOG_RESULT) return 1;
        if (m_dialogKind == DIALOG_CONFIRM) {
          // Goes through the normal answer path, so the pending action is dropped just as with the
          // dialog's own button.
          onDialogResult(DIALOG_NO, -1, -1);
        } else {
          closeDialog();
          restoreLists();
        }
        return 1;
      }
      // Steps back one level from the options; from the items or the tabs the same key leaves
      // setup for the main menu.
      if (m_level == LEVEL_OPTIONS) {
        onValuesBack(key);
        return 1;
      }
      if (StateManager* states = StateManager::GetInstance()) {
        if (MainMenuState* menu = new (std::nothrow) MainMenuState()) states->ReplaceState(this, menu);
      }
      return 1;
    default:
      return 1;
  }
}
