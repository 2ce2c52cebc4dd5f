// The settings screen: the page it opens on, each page's items and their options, a choice stored at once, the
// refusals for the front camera, the shutter-sound previews, the two resets with their result dialog, the version
// text, and the keys that leave it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhotoTestSupport.h"
#include "internal/Device.h"
#include "platform/device.h"
#include "platform/input.h"
#include "resources/ResourceManager.h"
#include "settings/PropertyTable.h"
#include "settings/Settings.h"
#include "states/MainMenuState.h"
#include "states/SetupState.h"
#include "states/StateManager.h"
#include "storage/DCIM.h"
#include "ui/DialogBox.h"

namespace {

// Drives the settings screen by calling its handlers directly and reads back what it did to the
// state stack, the stored settings, the storage layer and the sounds. Calls into the screen are
// handed to the event thread, and query brings values back to the test. A test calls open() first,
// usually after preparing settings, then picks items and options, answers dialogs or releases keys
// through the helpers. These act on whatever settings screen is on top, so they need one there:
// onTop() gives null for another kind of state and the helpers don't check.
class SetupTest : public PhotoFixture {
 protected:
  // Puts a plain state under the settings screen, so a test can recognise by its address that
  // leaving the screen uncovered what was below. Settings that influence the opening must be
  // stored before this call.
  void open(uint32_t page) {
    onEventThread([&] {
      base = new State();
      StateManager::GetInstance()->PushState(base);
      setup = new SetupState(page);
      StateManager::GetInstance()->PushState(setup);
    });
  }
  State* top() {
    return query<State*>([] { return StateManager::GetInstance()->GetTopState(); });
  }
  // The screen on top, when it is a settings screen (a reset replaces it by a fresh one). onTop runs on the event
  // thread, current from the test's.
  static SetupState* onTop() { return dynamic_cast<SetupState*>(StateManager::GetInstance()->GetTopState()); }
  SetupState* current() {
    return query<SetupState*>([] { return onTop(); });
  }
  void chooseItem(uint32_t itemId) {
    onEventThread([&] { static_cast<SettingsListener*>(onTop())->onSettingChosen(itemId); });
  }
  // The value serves as both the option's id offset and its list index, so it must be the option's
  // position in the item: value 2 is sent as id kOptionIdBase + 2 with index 2. byTouch is 0
  // unless the test passes something else.
  void chooseOption(uint32_t value, UINT byTouch = 0) {
    onEventThread([&] { onTop()->onValueChosen(SetupState::kOptionIdBase + value, byTouch, static_cast<int>(value)); });
  }
  void answer(UINT button) {
    onEventThread([&] { onTop()->onDialogResult(button, -1, -1); });
  }
  void keyUp(UINT key) {
    onEventThread([&] { onTop()->onKeyUp(key); });
  }
  // Reads the registry itself rather than the settings layer, so a value held only in memory
  // doesn't pass. If the key can't be opened or the value is absent, the marker 0xDEADBEEF comes
  // back, which no small option number can equal by accident.
  uint32_t registryValue(uint32_t id) {
    uint32_t value = 0xDEADBEEF;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pelmora\\Camera", 0, 0, &key) == ERROR_SUCCESS) {
      DWORD size = sizeof value;
      RegQueryValueExW(key, propertyInfo(id)->name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
      RegCloseKey(key);
    }
    return value;
  }
  State* base = nullptr;
  // Stays the screen that open() pushed, even after a reset has put another on top. From then on
  // compare it only as an address and reach the live screen through onTop() or current().
  SetupState* setup = nullptr;
};

struct OpeningCase {
  const char* name;
  uint32_t stored;  // PROPERTY_START_SETUP_STATE
  // The page handed to the constructor: 0 is General, 1 photo, 2 video.
  uint32_t constructionPage;
  uint32_t shown;
};

class SetupOpening : public SetupTest, public testing::WithParamInterface<OpeningCase> {};

TEST_P(SetupOpening, ShowsThePageByTheLastOneAndTheCaptureMode) {
  // Stored before open(), because the page is already settled when the checks right after it run.
  setSetting(PROPERTY_START_SETUP_STATE, GetParam().stored);
  open(GetParam().constructionPage);
  EXPECT_EQ(query<uint32_t>([&] { return setup->page(); }), GetParam().shown);
  EXPECT_EQ(query<int>([&] { return setup->level(); }), SetupState::LEVEL_TABS);
  // The page shown is remembered as the last one.
  EXPECT_EQ(settingValue(PROPERTY_START_SETUP_STATE), GetParam().shown);
}

// Only a stored 0 overrides the construction page: {0, 2} shows 0. With 1, 2, 3 or the
// out-of-range 77 the construction page wins, so {2, 1} shows 1. The test also expects the shown
// page to be written back, which turns 77 into 2 in the last row.
const OpeningCase kOpenings[] = {
    {"GeneralLastReopensGeneralFromVideo", 0, 2, 0},    {"PhotoLastOpensVideoFromVideo", 1, 2, 2},
    {"PhotoLastOpensPhotoFromPhoto", 1, 1, 1},          {"VideoLastOpensPhotoFromPhoto", 2, 1, 1},
    {"VideoLastOpensVideoFromVideo", 2, 2, 2},          {"DefaultOpensTheCaptureModePhoto", 3, 1, 1},
    {"DefaultOpensTheCaptureModeVideo", 3, 2, 2},       {"DefaultWithoutModeOpensGeneral", 3, 0, 0},
    {"DamagedValueKeepsTheConstructionPage", 77, 2, 2},
};
// The case name becomes part of the test name, where googletest accepts only letters, digits and
// underscores and requires each name to be unique.
INSTANTIATE_TEST_SUITE_P(SetupState, SetupOpening, testing::ValuesIn(kOpenings),
                         [](const testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

// One item of a page and the long texts of its options, in order.
struct ItemCase {
  const char* name;
  uint32_t page;
  uint32_t itemId;
  uint32_t property;
  int label;
  int help;
  // The position in this list is the value to be stored, so the order matters as much as the
  // contents.
  std::vector<int> options;
};

class SetupItems : public SetupTest, public testing::WithParamInterface<ItemCase> {};

TEST_P(SetupItems, OpenShowsItsOptionsAndAChoiceIsStoredAtOnce) {
  const ItemCase& row = GetParam();
  open(row.page);
  // Tab ids are 0x1000 plus the page in bits 8 and up, so page 2 is 0x1200. Selecting the tab
  // moves the screen from the tabs to that page's items.
  onEventThread([&] { setup->onItemSelected(static_cast<int>(0x1000 + (row.page << 8)), 1); });
  // Bits 8 to 11 of an item id are its position on the page: 0x2300 gives 3, the fourth photo
  // item. The table index is then that position counted from the page's first item.
  const int index = static_cast<int>((row.itemId >> 8) & 0xF);
  const SetupItem& item = SetupState::items()[SetupState::firstItemOf(row.page) + index];
  EXPECT_EQ(item.menuId, row.itemId);
  EXPECT_EQ(item.propertyId, row.property);
  EXPECT_EQ(item.labelText, row.label);
  EXPECT_EQ(item.helpText, row.help);
  // Every option: opening the item shows the options, choosing one stores it in the registry.
  for (size_t value = 0; value < row.options.size(); ++value) {
    // Adds the option number to a failure message, since the same checks run for every option.
    SCOPED_TRACE(value);
    chooseItem(row.itemId);
    ASSERT_EQ(query<int>([&] { return onTop()->level(); }), SetupState::LEVEL_OPTIONS);
    EXPECT_EQ(query<uint32_t>([&] { return onTop()->editedProperty(); }), row.property);
    // The options of all items share one table, and firstValue marks where this item's run begins.
    // Option ids restart at kOptionIdBase for each item, so an id alone doesn't tell which item it
    // belongs to.
    EXPECT_EQ(SetupState::values()[item.firstValue + value].longText, row.options[value]);
    EXPECT_EQ(SetupState::values()[item.firstValue + value].valueId, SetupState::kOptionIdBase + value);
    chooseOption(static_cast<uint32_t>(value), 1);
    // Checked right after the choice, with nothing that leaves the screen in between, so a save
    // delayed until closing would fail here.
    EXPECT_EQ(registryValue(row.property), value);
    EXPECT_EQ(settingValue(row.property), value);
    // A front-camera choice or a Solarization notice may be up; close it before the next option.
    if (query<bool>([&] { return onTop()->dialog() != nullptr; })) answer(DIALOG_OK);
    if (row.property == PROPERTY_SOURCE_CAMERA) setSetting(PROPERTY_SOURCE_CAMERA, 0);
  }
  // The loop visits only the options listed in the row; this catches an extra one in the screen's
  // table.
  EXPECT_EQ(item.valueCount, row.options.size());
}

// Ids begin at 0x4000 for General, 0x2000 for photo and 0x3000 for video. Option texts follow the
// stored values, not the text numbers: for SelfTimer, text 315 stores 1 and 313 stores 2. General
// has eight items but five rows here; the photo and video pages are covered in full.
const ItemCase kItems[] = {
    {"CameraSource", 0, 0x4000, PROPERTY_SOURCE_CAMERA, 247, 74, {327, 329}},
    {"SelfTimer", 0, 0x4100, PROPERTY_GEN_SELF_TIMER, 245, 64, {104, 315, 313}},
    {"AutoReview", 0, 0x4200, PROPERTY_GEN_AUTO_REVIEW, 233, 15, {267, 265}},
    {"SaveTo", 0, 0x4300, PROPERTY_GEN_SAVE_TO, 244, 53, {311, 309}},
    {"Gps", 0, 0x4400, PROPERTY_GEN_GPS, 238, 34, {281, 279}},
    {"PhotoWhiteBalance", 1, 0x2000, PROPERTY_PHOTO_WHITE_BALANCE, 250, 82, {335, 341, 339, 343, 337}},
    {"PhotoEffects", 1, 0x2100, PROPERTY_PHOTO_EFFECT, 237, 25, {273, 271, 277, 275, 269}},
    {"PictureSize", 1, 0x2200, PROPERTY_PHOTO_PICTURE_SIZE, 241, 48, {299, 297, 295, 307, 305}},
    {"PictureQuality", 1, 0x2300, PROPERTY_PHOTO_QUALITY, 240, 41, {291, 293, 289}},
    {"PhotoWidescreen", 1, 0x2400, PROPERTY_PHOTO_ASPECT_RATIO, 253, 88, {345, 347}},
    {"ShutterSound", 1, 0x2500, PROPERTY_PHOTO_SHUTTER_SOUND, 246, 72, {317, 319, 321, 323}},
    {"TimeAndDate", 1, 0x2600, PROPERTY_PHOTO_TIME_DATE, 248, 76, {331, 333}},
    {"VideoWhiteBalance", 2, 0x3000, PROPERTY_VIDEO_WHITE_BALANCE, 250, 82, {335, 341, 339, 343, 337}},
    {"VideoEffects", 2, 0x3100, PROPERTY_VIDEO_EFFECT, 237, 25, {273, 271, 277, 275, 269}},
    {"VideoSize", 2, 0x3200, PROPERTY_VIDEO_RESOLUTION, 252, 86, {307, 305}},
    {"VideoFrameRate", 2, 0x3300, PROPERTY_VIDEO_FRAMERATE, 251, 83, {261, 263}},
    {"VideoWidescreen", 2, 0x3400, PROPERTY_VIDEO_ASPECT_RATIO, 253, 88, {345, 347}},
    {"Mic", 2, 0x3500, PROPERTY_VIDEO_MIC, 239, 37, {287, 285}},
};
INSTANTIATE_TEST_SUITE_P(SetupState, SetupItems, testing::ValuesIn(kItems),
                         [](const testing::TestParamInfo<ItemCase>& info) { return std::string(info.param.name); });

TEST_F(SetupTest, PagesHoldEightSevenAndSixItemsInTableOrder) {
  // Ids on a page rise by 0x100 without gaps, so the eighth General item is 0x4700. SetupItems
  // relies on this when it takes an item's position from its id.
  const uint32_t firstIds[3] = {0x4000, 0x2000, 0x3000};
  for (uint32_t page = 0; page < 3; ++page) {
    ASSERT_EQ(SetupState::itemCountOf(page), page == 0 ? 8 : page == 1 ? 7 : 6);
    for (int i = 0; i < SetupState::itemCountOf(page); ++i)
      EXPECT_EQ(SetupState::items()[SetupState::firstItemOf(page) + i].menuId, firstIds[page] + (i << 8));
  }
}

// Source camera 1 is the front one. Each refusal must show a notice, and for picture size the
// option list must also stay unopened.
TEST_F(SetupTest, TheFrontCameraRefusesPictureAndVideoSize) {
  setSetting(PROPERTY_SOURCE_CAMERA, 1);
  open(1);
  chooseItem(0x2200);
  EXPECT_EQ(query<int>([&] { return setup->dialogKind(); }), SetupState::DIALOG_NOTICE);
  EXPECT_EQ(query<SettingsValueList*>([&] { return setup->optionList(); }), nullptr);
  answer(DIALOG_OK);
  // Tab 0x1200 is the video page, needed before its item 0x3200 can be chosen. The first notice
  // has been closed, so the second check can't be met by a leftover dialog.
  onEventThread([&] { setup->onItemTapped(0x1200); });
  chooseItem(0x3200);
  EXPECT_EQ(query<int>([&] { return setup->dialogKind(); }), SetupState::DIALOG_NOTICE);
}

TEST_F(SetupTest, ChoosingTheFrontCameraMakesTheQuickMenuReopenOnScenes) {
  // Both entries start away from the expected 9 and 22, so the checks prove that one choice on the
  // General page rewrote the photo and the video entry.
  setSetting(PROPERTY_PHOTO_MENU_LAST_ACCESS, 10);
  setSetting(PROPERTY_VIDEO_MENU_LAST_ACCESS, 24);
  open(0);
  chooseItem(0x4000);
  chooseOption(1);
  EXPECT_EQ(settingValue(PROPERTY_SOURCE_CAMERA), 1u);
  EXPECT_EQ(settingValue(PROPERTY_PHOTO_MENU_LAST_ACCESS), 9u);
  EXPECT_EQ(settingValue(PROPERTY_VIDEO_MENU_LAST_ACCESS), 22u);
}

TEST_F(SetupTest, BrowsingTheShutterSoundsPlaysEach) {
  open(1);
  chooseItem(0x2500);
  // Moving the focus is enough to play a sound, with no choice made. Sound numbers are the list
  // index plus one, so indexes 0 to 3 give 1 to 4.
  for (int index = 0; index < 4; ++index) onEventThread([&] { setup->onValueFocusMoved(index); });
  EXPECT_EQ(sounds(), (std::vector<uint32_t>{1, 2, 3, 4}));
  // The last sound so far is 4, so a 3 at the end can only come from this choice: value 2 plus
  // one.
  chooseOption(2, 0);
  EXPECT_EQ(sounds().back(), 3u);
}

TEST_F(SetupTest, SaveToTellsTheStorageLayer) {
  // The card is present before it is picked as the target, and taken out at the end because the
  // device state is a shared instance.
  platform::DeviceState::instance().setCardInserted(true);
  open(0);
  chooseItem(0x4300);
  chooseOption(1);
  // Asks the storage layer itself, as a correct setting alone wouldn't show that the choice was
  // passed on. Going back to the phone afterwards proves that both directions work.
  EXPECT_EQ(query<uint32_t>([] { return DCIM::instance()->getStorage(); }), DCIM_STORAGE_CARD);
  chooseItem(0x4300);
  chooseOption(0);
  EXPECT_EQ(query<uint32_t>([] { return DCIM::instance()->getStorage(); }), DCIM_STORAGE_PHONE);
  platform::DeviceState::instance().setCardInserted(false);
}

TEST_F(SetupTest, ResetSettingsRestoresEveryDefaultAndReopensOnGeneral) {
  const uint32_t changed[] = {PROPERTY_GEN_SELF_TIMER, PROPERTY_PHOTO_PICTURE_SIZE,  PROPERTY_PHOTO_QUALITY,
                              PROPERTY_VIDEO_MIC,      PROPERTY_PHOTO_WHITE_BALANCE, PROPERTY_VIDEO_FRAMERATE,
                              PROPERTY_GEN_GPS,        PROPERTY_PHOTO_SHUTTER_SOUND};
  // Moves each of these off its default, so that finding the default later means the reset wrote
  // it.
  for (uint32_t id : changed) setSetting(id, propertyInfo(id)->defaultValue + 1);
  open(1);
  // The reset item belongs to the General page, whose tab is 0x1000, while the screen was opened
  // on photo.
  onEventThread([&] { setup->onItemTapped(0x1000); });
  chooseItem(SetupState::kResetSettingsItem);
  EXPECT_EQ(query<uint32_t>([&] { return setup->pendingAction(); }), SetupState::ACTION_RESET_SETTINGS);
  answer(DIALOG_YES);
  EXPECT_EQ(query<int>([&] { return setup->dialogKind(); }), SetupState::DIALOG_RESULT);
  // Goes through all properties, not just the changed ones, and expects each default in the
  // registry itself. The six listed below are left out of the check.
  for (uint32_t id = 0; id < kPropertyCount; ++id) {
    if (id == PROPERTY_MODE || id == PROPERTY_MAX_MMS_SIZE || id == PROPERTY_MAX_MMS_LENGTH ||
        id == PROPERTY_VIDEO_VGA_KBYTE_RATE || id == PROPERTY_VIDEO_QVGA_KBYTE_RATE ||
        id == PROPERTY_MMS_RESTRICT_RESOLUTION)
      continue;
    EXPECT_EQ(registryValue(id), propertyInfo(id)->defaultValue) << "property " << id;
  }
  // The dialog stays up for three seconds of device time, then a fresh screen opens on the General page.
  advance(2900);
  EXPECT_EQ(top(), setup);
  // 2900 ms were short of the three seconds; 200 more make 3100 and pass them. The bounds on both
  // sides pin the delay without depending on the exact tick.
  advance(200);
  ASSERT_TRUE(eventually([&] { return onTop() != nullptr && onTop() != setup; }));
  EXPECT_EQ(query<uint32_t>([&] { return onTop()->page(); }), SetupState::PAGE_GENERAL);
  EXPECT_EQ(query<int>([&] { return onTop()->dialogKind(); }), SetupState::DIALOG_NONE);
}

TEST_F(SetupTest, TheResultTimerEndsWithTheScreen) {
  // Leaving with the camera key while "Success" is up: the timer must not fire into the deleted screen.
  open(0);
  chooseItem(SetupState::kResetSettingsItem);
  answer(DIALOG_YES);
  EXPECT_TRUE(query<bool>([&] { return setup->resultTimerRunning(); }));
  keyUp(0xC1);
  ASSERT_TRUE(eventually([&] { return StateManager::GetInstance()->GetTopState() == base; }));
  clearStates();
  // More than the three seconds, so a timer that outlived its screen would fire now, with the
  // stack already empty.
  advance(4000);
  EXPECT_EQ(top(), nullptr);
}

// Declining must close the question at once: no result dialog, and no timer that would later
// replace the screen.
TEST_F(SetupTest, NoKeepsTheSettings) {
  setSetting(PROPERTY_GEN_SELF_TIMER, 2);
  open(0);
  chooseItem(SetupState::kResetSettingsItem);
  answer(DIALOG_NO);
  EXPECT_EQ(settingValue(PROPERTY_GEN_SELF_TIMER), 2u);
  EXPECT_EQ(query<int>([&] { return setup->dialogKind(); }), SetupState::DIALOG_NONE);
  EXPECT_FALSE(query<bool>([&] { return setup->resultTimerRunning(); }));
}

TEST_F(SetupTest, ResetFileNumbersStartsAgainAtTheFirstNumberOfTheFirstFolder) {
  onEventThread([] {
    // Folder 105 and file 42 are both away from the start, so the expected 100 and 0001 show that
    // the two counters were reset together.
    DCIM::instance()->setFolderNumber(105, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE);
    DCIM::instance()->setFileNumber(42, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE);
  });
  open(0);
  chooseItem(SetupState::kResetFileNumbersItem);
  answer(DIALOG_YES);
  EXPECT_EQ(query<int>([&] { return setup->dialogKind(); }), SetupState::DIALOG_RESULT);
  std::u16string path = query<std::u16string>([] {
    WCHAR name[MAX_PATH] = {};
    DCIM::instance()->getNextFileName(DCIM_KIND_PICTURE, name, MAX_PATH);
    return std::u16string(name);
  });
  // Only the end of the path is compared, because the part before it depends on the storage root.
  // The narrowing copy merely makes the path printable on failure.
  EXPECT_NE(path.find(u"\\100TAVLO\\DSC_0001.jpg"), std::u16string::npos) << std::string(path.begin(), path.end());
  // After the file numbers the same screen stays, with its lists back.
  advance(3100);
  EXPECT_EQ(top(), setup);
  EXPECT_EQ(query<int>([&] { return setup->dialogKind(); }), SetupState::DIALOG_NONE);
}

TEST_F(SetupTest, TheVersionTextIsRegisteredWhileTheScreenLives) {
  // Must exist before open(), as the screen registers its version text there and the test then
  // looks it up by id.
  ResourceManager::create();
  ASSERT_NE(ResourceManager::Instance(), nullptr);
  open(0);
  const int id = query<int>([&] { return setup->versionTextId(); });
  ASSERT_GE(id, ResourceManager::kFirstCustomText);
  EXPECT_EQ(std::u16string(ResourceManager::Instance()->getString(id)), u"TaveloCamera R27-35059");
  clearStates();
  // The slot is free again: the next text registered takes the same id.
  const int next = ResourceManager::Instance()->addString(u"probe");
  EXPECT_EQ(next, id);
  // The probe text is the test's own, so it is removed here before the manager goes.
  ResourceManager::Instance()->removeString(next);
  ResourceManager::destroy();
}

TEST_F(SetupTest, AboutShowsTheVersionText) {
  open(0);
  chooseItem(SetupState::kAboutItem);
  EXPECT_EQ(query<int>([&] { return setup->dialogKind(); }), SetupState::DIALOG_ABOUT);
  EXPECT_NE(query<OkDialog*>([&] { return dynamic_cast<OkDialog*>(setup->dialog()); }), nullptr);
  EXPECT_EQ(std::u16string(SetupState::kVersionText), u"TaveloCamera R27-35059");
  answer(DIALOG_OK);
  EXPECT_EQ(query<DialogBox*>([&] { return setup->dialog(); }), nullptr);
}

TEST_F(SetupTest, HelpShowsForTheFocusedItem) {
  open(1);
  // Selecting the photo tab puts the focus among its items, which gives the help key 0xC2 an item
  // to explain. The back key 0xC3 then closes only the help and leaves the screen on top.
  onEventThread([&] { setup->onItemSelected(0x1100, 1); });
  keyUp(0xC2);
  EXPECT_EQ(query<int>([&] { return setup->dialogKind(); }), SetupState::DIALOG_HELP);
  keyUp(0xC3);
  EXPECT_EQ(query<int>([&] { return setup->dialogKind(); }), SetupState::DIALOG_NONE);
  EXPECT_EQ(top(), setup);
}

struct LeaveCase {
  const char* name;
  // 0 for the tabs, 1 for the items, 2 for the options of an item.
  int level;
  UINT key;
  bool toMainMenu;  // else back to the capture screen
};

class SetupLeaving : public SetupTest, public testing::WithParamInterface<LeaveCase> {};

TEST_P(SetupLeaving, KeysLeaveFromEveryLevel) {
  open(1);
  // The steps add up: level 2 first enters the items, then opens white balance. The level is
  // asserted before the key is sent, so a case can't pass from the wrong starting point.
  if (GetParam().level >= 1) onEventThread([&] { setup->onItemSelected(0x1100, 1); });
  if (GetParam().level >= 2) chooseItem(0x2000);
  ASSERT_EQ(query<int>([&] { return setup->level(); }), GetParam().level);
  keyUp(GetParam().key);
  if (GetParam().toMainMenu) {
    ASSERT_TRUE(eventually(
        [&] { return dynamic_cast<MainMenuState*>(StateManager::GetInstance()->GetTopState()) != nullptr; }));
  } else {
    ASSERT_TRUE(eventually([&] { return StateManager::GetInstance()->GetTopState() == base; }));
  }
}

// The camera key 0xC1 leaves from all three levels, and the half press 0xC5 is tried from the
// deepest. Back, 0xC3, has no row for level 2 because there it closes the options instead of
// leaving.
const LeaveCase kLeaving[] = {
    {"CameraKeyFromTabs", 0, 0xC1, false},      {"CameraKeyFromItems", 1, 0xC1, false},
    {"CameraKeyFromOptions", 2, 0xC1, false},   {"HalfPressFromOptions", 2, 0xC5, false},
    {"BackFromTabsToQuickMenu", 0, 0xC3, true}, {"BackFromItemsToQuickMenu", 1, 0xC3, true},
};
INSTANTIATE_TEST_SUITE_P(SetupState, SetupLeaving, testing::ValuesIn(kLeaving),
                         [](const testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

// Back goes up one level here, from the options to the items, and the option list must be gone
// with it.
TEST_F(SetupTest, BackFromTheOptionsClosesThemOnly) {
  open(1);
  onEventThread([&] { setup->onItemSelected(0x1100, 1); });
  chooseItem(0x2000);
  keyUp(0xC3);
  EXPECT_EQ(top(), setup);
  EXPECT_EQ(query<int>([&] { return setup->level(); }), SetupState::LEVEL_ITEMS);
  EXPECT_EQ(query<SettingsValueList*>([&] { return setup->optionList(); }), nullptr);
}

TEST_F(SetupTest, TheQuickMenusCornerButtonOpensTheSetupPageOfItsMode) {
  // Mode 1 is video, set before the quick menu is created. The test doesn't use open(), so setup
  // stays null and the new screen is reached through onTop(), which yields null as long as the
  // menu is still on top.
  setSetting(PROPERTY_MODE, 1);
  onEventThread([&] {
    base = new State();
    StateManager::GetInstance()->PushState(base);
    StateManager::GetInstance()->PushState(new MainMenuState());
  });
  onEventThread([] { StateManager::GetInstance()->GetTopState()->onKeyUp(0xC2); });
  ASSERT_TRUE(eventually([&] { return onTop() != nullptr; }));
  EXPECT_EQ(query<uint32_t>([&] { return onTop()->page(); }), SetupState::PAGE_VIDEO);
}

}  // namespace
