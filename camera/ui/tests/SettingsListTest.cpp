// The setup screen's lists: value texts from the settings (front camera and damaged values), paging, the keys
// and the corner buttons they ask for.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "UiTestSupport.h"
#include "runtime/KeyManager.h"
#include "settings/Settings.h"
#include "ui/SettingsList.h"
#include "ui/SettingsValueList.h"

namespace {

// An item takes a run of these values by first index and count: 0 to 4 serve the picture size, 5
// to 7 the quality, 8 and 9 the aspect ratio. The ids start again at 0x9000 in each run, so the
// position and not the id ties a value to its setting. The third number is the text a row shows; a
// 0 at the end means no help text.
constexpr SetupValue kValues[] = {{0x9000, 299, 298, 44}, {0x9001, 297, 296, 43}, {0x9002, 295, 294, 42},
                                  {0x9003, 307, 306, 49}, {0x9004, 305, 304, 47}, {0x9000, 291, 290, 39},
                                  {0x9001, 293, 292, 40}, {0x9002, 289, 288, 0},  {0x9000, 345, 344, 90},
                                  {0x9001, 347, 346, 91}};
// Three settings, repeated to make six rows, so that the list runs past its page of four. Tests
// that need no paging pass a count of 3 and use the first half. The last two numbers are the first
// index and the count in kValues.
constexpr SetupItem kItems[] = {{0x2200, PROPERTY_PHOTO_PICTURE_SIZE, 229, 241, 48, 0, 5},
                                {0x2300, PROPERTY_PHOTO_QUALITY, 229, 240, 41, 5, 3},
                                {0x2400, PROPERTY_PHOTO_ASPECT_RATIO, 229, 253, 88, 8, 2},
                                {0x2300, PROPERTY_PHOTO_QUALITY, 229, 240, 41, 5, 3},
                                {0x2400, PROPERTY_PHOTO_ASPECT_RATIO, 229, 253, 88, 8, 2},
                                {0x2200, PROPERTY_PHOTO_PICTURE_SIZE, 229, 241, 48, 0, 5}};

// Keeps the list's calls in order, one vector for each kind, so a test can compare a whole
// sequence and also notice a call too many.
class RecordingSettings : public SettingsListener {
 public:
  void onSettingChosen(uint32_t id) override { chosen.push_back(id); }
  void onSettingFocusMoved(int index) override { moved.push_back(index); }
  void onSettingsBack(UINT key) override { backs.push_back(key); }
  // Level and row are packed into one number, level 1 on row 1 giving 101, which stays unambiguous
  // while rows are below 100.
  void onSettingsFocusLevel(int level, int row) override { levels.push_back(level * 100 + row); }
  std::vector<uint32_t> chosen;
  std::vector<int> moved, levels;
  std::vector<UINT> backs;
};

class RecordingValues : public SettingsValueListener {
 public:
  void onValueChosen(uint32_t id, UINT byTouch, int index) override { chosen.push_back({id, byTouch, index}); }
  void onValuesBack(UINT key) override { backs.push_back(key); }
  void onValueFocusMoved(int index) override { moved.push_back(index); }
  struct Choice {
    uint32_t id;
    UINT byTouch;
    int index;
  };
  std::vector<Choice> chosen;
  std::vector<UINT> backs;
  std::vector<int> moved;
};

class SettingsLists : public uitest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // Deleted before the settings are created, because the registry outlives a test and a value
    // stored by an earlier one would change the texts expected here.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Pelmora\\Camera");
    Settings_Create();
    settings = Settings_Instance();
    ASSERT_NE(settings, nullptr);
  }
  void TearDown() override {
    // The reverse of SetUp: the settings go first, while what the base fixture set up is still
    // there.
    Settings_Destroy();
    UiFixture::TearDown();
  }
  void set(uint32_t id, uint32_t value) { settings->setValue(id, value, PropertyScope::SessionAndPersistent); }
  Settings* settings = nullptr;
  // The lists hold a pointer to this listener. They are locals of the test bodies, so the
  // fixture's member outlives them.
  RecordingSettings listener;
};

// A stored value is an offset into the item's run. Picture size 3 is entry 0 + 3, whose third
// number is 306; quality 2 is entry 5 + 2 with 288.
TEST_F(SettingsLists, RowsShowTheShortTextOfThePresentValue) {
  set(PROPERTY_PHOTO_PICTURE_SIZE, 3);
  set(PROPERTY_PHOTO_QUALITY, 2);
  SettingsList list(kItems, 3, 0, &listener, kValues, 10);
  EXPECT_EQ(list.valueTextOf(0), 306);
  EXPECT_EQ(list.valueTextOf(1), 288);
  // Row 3 does not exist in a list of three and answers -1, which differs from the 0 of a row
  // whose stored value has no text.
  EXPECT_EQ(list.valueTextOf(3), -1);
}

TEST_F(SettingsLists, FrontCameraShowsQvgaWhateverThePictureSize) {
  set(PROPERTY_PHOTO_PICTURE_SIZE, 0);
  set(PROPERTY_SOURCE_CAMERA, 1);
  // Without the front camera, picture size 0 would show 298, the third number of entry 0.
  SettingsList list(kItems, 3, 0, &listener, kValues, 10);
  EXPECT_EQ(list.valueTextOf(0), SettingsList::kFrontCameraSizeText);
}

TEST_F(SettingsLists, AStoredValueBeyondTheSettingsValuesShowsNoText) {
  // Written behind the store's back, as a damaged registry would hold it.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pelmora\\Camera", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Quality has three values, so offsets 0 to 2 are valid. Used unchecked, 7 would give entry 5 +
  // 7 = 12, past the ten entries of kValues.
  DWORD value = 7;
  RegSetValueExW(key, u"PROPERTY_PHOTO_QUALITY", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  SettingsList list(kItems, 3, 0, &listener, kValues, 10);
  EXPECT_EQ(list.valueTextOf(1), 0);
}

TEST_F(SettingsLists, FocusBeyondThePageMovesTheTopAndPagingSetsBoth) {
  SettingsList list(kItems, 6, 0, &listener, kValues, 10);
  // setFocus may put the top at 5, although setTopRow refuses anything above 2 for the same six
  // rows.
  list.setFocus(5);
  EXPECT_EQ(list.topRow(), 5);
  // Going back up, the top becomes 0 and not the focused row 1.
  list.setFocus(1);
  EXPECT_EQ(list.topRow(), 0);
  // Page 1 starts at row 1 * 4 = 4 and takes the focus with it. Paging is not held to setTopRow's
  // limit either: rows 4 and 5 fill just half a page.
  list.onPageChanged(1);
  EXPECT_EQ(list.topRow(), 4);
  EXPECT_EQ(list.focusedRow(), 4);
  list.setTopRow(2);  // count - 4 is the last top accepted
  EXPECT_EQ(list.topRow(), 2);
  // With six rows the limit is 6 - 4 = 2, so 3 is refused and the earlier top stays; it is not
  // clamped to a new value.
  list.setTopRow(3);
  EXPECT_EQ(list.topRow(), 2);
}

TEST_F(SettingsLists, KeysMoveTheFocusChooseAndGoBack) {
  SettingsList list(kItems, 6, 0, &listener, kValues, 10);
  EXPECT_EQ(list.onKeyDown(VK_UP), 1u);  // the first row keeps the focus
  EXPECT_EQ(list.focusedRow(), 0);
  list.onKeyDown(VK_DOWN);
  list.onKeyDown(VK_DOWN);
  EXPECT_EQ(list.onKeyDown(VK_RETURN), 1u);
  EXPECT_EQ(list.onKeyDown(VK_LEFT), 1u);
  // The result tells whether the list used the key: 0 for a letter, 1 for the keys above, even for
  // VK_UP on the first row, where the focus cannot move.
  EXPECT_EQ(list.onKeyDown('A'), 0u);
  // The leading 0 comes from VK_UP on the first row: the listener is told the focused row even
  // when it stays the same.
  EXPECT_EQ(listener.moved, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(listener.chosen, std::vector<uint32_t>{0x2400});
  EXPECT_EQ(listener.backs, std::vector<UINT>{VK_LEFT});
  UINT top = 0, bottom = 0;
  KeyManager::instance()->getCornerButtons(&top, &bottom);
  EXPECT_EQ(top, 1u);
  EXPECT_EQ(bottom, 2u);
}

TEST_F(SettingsLists, TouchChoosesTheRowReleasedOnAndReportsALevelOtherwise) {
  SettingsList list(kItems, 6, 0, &listener, kValues, 10);
  EXPECT_EQ(list.onTouchDown(300, 200), 1u);  // row 1: 156 < y < 237
  EXPECT_EQ(list.onTouchUp(300, 210), 1u);
  EXPECT_EQ(listener.chosen, std::vector<uint32_t>{0x2300});
  // Puts the focus on a row other than the one touched next, so that its return to row 0 can be
  // told from staying on row 1.
  list.setFocus(0);
  list.onTouchDown(300, 200);
  EXPECT_EQ(list.onTouchUp(300, 460), 1u);  // released elsewhere: the focus goes back to row 0
  // A single entry after two touches: the first, which ended in a choice, reported no level. 101
  // is level 1 on row 1, the row pressed and not the one released on.
  EXPECT_EQ(listener.levels, std::vector<int>{101});
  EXPECT_EQ(list.focusedRow(), 0);
  // x = 100 lies left of the rows, so the list does not take the touch although y = 200 is within
  // row 1.
  EXPECT_EQ(list.onTouchDown(100, 200), 0u);
}

TEST_F(SettingsLists, ValueWithoutHelpTextHidesTheBottomCornerButton) {
  RecordingValues values;
  // Starts at the quality run, so index 2 in the checks below counts from there and is entry 7 of
  // kValues.
  SettingsValueList list(kValues + 5, 3, 0, &values);
  list.setFocus(0);
  list.onKeyDown(VK_DOWN);
  UINT top = 0, bottom = 0;
  KeyManager::instance()->getCornerButtons(&top, &bottom);
  EXPECT_EQ(bottom, 2u);
  list.onKeyDown(VK_DOWN);  // "Economy" has no help text
  KeyManager::instance()->getCornerButtons(&top, &bottom);
  EXPECT_EQ(top, 1u);
  EXPECT_EQ(bottom, 0u);
  // The two key presses are reported, but the setFocus(0) before them is not.
  EXPECT_EQ(values.moved, (std::vector<int>{1, 2}));
  list.onKeyDown(VK_RETURN);
  ASSERT_EQ(values.chosen.size(), 1u);
  EXPECT_EQ(values.chosen[0].id, 0x9002u);
  EXPECT_EQ(values.chosen[0].byTouch, 0u);
  EXPECT_EQ(values.chosen[0].index, 2);
}

TEST_F(SettingsLists, ValueListScrollsByPagesOfFiveAndChoosesByTouch) {
  RecordingValues values;
  SettingsValueList list(kValues, 10, 0, &values);
  // The current value itself becomes the top when it lies beyond the first page: 7, not the page
  // start 5. Value 2 fits the first page, so the top goes back to 0.
  list.setCurrentValue(7);
  EXPECT_EQ(list.topRow(), 7);
  list.setCurrentValue(2);
  EXPECT_EQ(list.topRow(), 0);
  list.onPageChanged(1);
  EXPECT_EQ(list.topRow(), 5);
  EXPECT_EQ(list.onTouchDown(400, 150), 1u);  // row 1: 102 < y < 200
  EXPECT_EQ(list.onTouchUp(400, 150), 1u);
  ASSERT_EQ(values.chosen.size(), 1u);
  // The touched row counts from the top: 5 + 1 = 6.
  EXPECT_EQ(values.chosen[0].index, 6);
  EXPECT_EQ(values.chosen[0].byTouch, 1u);
  list.onTouchDown(400, 150);
  // Released outside the pressed row, the touch answers 0, where SettingsList answers 1, and the
  // focus stays on value 6.
  EXPECT_EQ(list.onTouchUp(400, 400), 0u);
  EXPECT_EQ(list.focusedRow(), 6);
}

}  // namespace
