// The quick menu and the bottom of the stack: categories refused for the front camera and in an embedded
// capture, the light and scene rules, the category used last, closing by touch; the capture screen by mode.
#include <gtest/gtest.h>

#include "PhotoTestSupport.h"
#include "platform/cameracapture.h"
#include "settings/Settings.h"
#include "states/MainMenuState.h"
#include "states/MainState.h"
#include "states/StateManager.h"
#include "ui/DialogBox.h"

namespace {

// Opens the quick menu over a plain State, so a closed menu shows as base being on top. Taps go
// straight to the icon bar and choices straight to the listener method, which leaves the submenu's
// own input to the key test.
class MainMenuTest : public PhotoFixture {
 protected:
  void SetUp() override {
    PhotoFixture::SetUp();
    // The menu's rules depend on these values, so they all start from 0. A test changes what it
    // needs before open(), because the menu acts on the category used last as soon as it opens.
    setSetting(PROPERTY_MODE, 0);
    setSetting(PROPERTY_SOURCE_CAMERA, 0);
    setSetting(PROPERTY_PHOTO_MENU_LAST_ACCESS, 0);
    setSetting(PROPERTY_PHOTO_SCENES, 0);
    setSetting(PROPERTY_PHOTO_LIGHT, 0);
  }
  void open() {
    onEventThread([&] {
      base = new State();
      StateManager::GetInstance()->PushState(base);
      menu = new MainMenuState();
      StateManager::GetInstance()->PushState(menu);
    });
  }
  // Taps 20 pixels inside the cell's top left corner. The index is the position in the bar: 0
  // scenes, 1 focus, 2 light, 3 shoot mode.
  void tapCategory(int index) {
    onEventThread([&] {
      const RECT cell = menu->iconBar()->cellRect(static_cast<size_t>(index));
      menu->iconBar()->onTouchDown(cell.left + 20, cell.top + 20);
      menu->iconBar()->onTouchUp(cell.left + 20, cell.top + 20);
    });
  }
  // Reports a choice as the submenu would. The value is the one the setting receives: choose(4) in
  // the scene category stores scene 4.
  void choose(int value) {
    onEventThread([&] { static_cast<SubMenuListener*>(menu)->onOptionChosen(value); });
  }
  State* top() {
    return query<State*>([] { return StateManager::GetInstance()->GetTopState(); });
  }
  State* base = nullptr;
  MainMenuState* menu = nullptr;
};

TEST_F(MainMenuTest, FrontCameraRefusesFocusAndLight) {
  setSetting(PROPERTY_SOURCE_CAMERA, 1);
  open();
  for (int category : {1, 2}) {
    tapCategory(category);
    // A refused category shows a dialog and no submenu. Category 0 afterwards has to do the
    // reverse, which also shows that the earlier dialog does not stay behind.
    EXPECT_TRUE(query<bool>([&] { return menu->dialog() != nullptr && menu->subMenu() == nullptr; }));
  }
  tapCategory(0);
  EXPECT_TRUE(query<bool>([&] { return menu->dialog() == nullptr && menu->subMenu() != nullptr; }));
}

TEST_F(MainMenuTest, EmbeddedCaptureRefusesTheShootMode) {
  // All zero: the test relies on a request being present, not on what it contains.
  SHCAMERACAPTURE request{};
  onEventThread([&] { StateManager::GetInstance()->setCaptureRequest(&request); });
  open();
  tapCategory(3);
  EXPECT_TRUE(query<bool>([&] { return menu->dialog() != nullptr && menu->subMenu() == nullptr; }));
  // The screens go before the request is detached and before the local structure it points to goes
  // out of scope.
  clearStates();
  onEventThread([] { StateManager::GetInstance()->setCaptureRequest(nullptr); });
}

TEST_F(MainMenuTest, AutoFlashIsRefusedWithTheSportsScene) {
  setSetting(PROPERTY_PHOTO_SCENES, 4);
  setSetting(PROPERTY_PHOTO_LIGHT, 1);
  open();
  tapCategory(2);
  // Light 2 is refused while scene 4 is set, so the setting keeps 1 and the submenu's selection
  // returns to item 1, with a dialog giving the notice.
  choose(2);
  EXPECT_EQ(settingValue(PROPERTY_PHOTO_LIGHT), 1u);
  EXPECT_TRUE(query<bool>([&] { return dynamic_cast<OkDialog*>(menu->dialog()) != nullptr; }));
  EXPECT_EQ(query<int>([&] { return menu->subMenu()->currentItem(); }), 1);
}

TEST_F(MainMenuTest, SportsSceneTurnsAutoFlashOff) {
  // The same conflict from the other side: here the scene wins, and light 2 is put back to 0
  // without being asked for.
  setSetting(PROPERTY_PHOTO_LIGHT, 2);
  open();
  tapCategory(0);
  choose(4);
  EXPECT_EQ(settingValue(PROPERTY_PHOTO_SCENES), 4u);
  EXPECT_EQ(settingValue(PROPERTY_PHOTO_LIGHT), 0u);
  EXPECT_EQ(query<UINT>([&] { return menu->iconBar()->shownPicture(2); }), 78u);  // "Off", normal picture
  EXPECT_EQ(query<UINT>([&] { return menu->iconBar()->shownPicture(0); }), 55u);  // "Sports", current
}

TEST_F(MainMenuTest, ReopensOnTheCategoryUsedLast) {
  open();
  tapCategory(2);
  // Throws the first menu away, so the category can reach the second one through the stored
  // setting alone.
  clearStates();
  open();
  EXPECT_EQ(query<int>([&] { return menu->openCategory(); }), int{PROPERTY_PHOTO_LIGHT});
  EXPECT_TRUE(query<bool>([&] { return menu->subMenu() != nullptr; }));
}

TEST_F(MainMenuTest, AStoredCategoryOfAnotherModeOpensNothing) {
  // A property that exists but belongs to the video menu. Both this and the value 7 have to leave
  // the photo menu open without a submenu or a crash.
  setSetting(PROPERTY_PHOTO_MENU_LAST_ACCESS, PROPERTY_VIDEO_LIGHT);
  open();
  EXPECT_TRUE(query<bool>([&] { return menu->subMenu() == nullptr && menu->dialog() == nullptr; }));
  setSetting(PROPERTY_PHOTO_MENU_LAST_ACCESS, 7);
  clearStates();
  open();
  EXPECT_TRUE(query<bool>([&] { return menu->subMenu() == nullptr; }));
}

TEST_F(MainMenuTest, KeysOpenACategoryAndChooseAnOption) {
  setSetting(PROPERTY_PHOTO_FOCUS, 1);  // auto, the second option
  open();
  onEventThread([&] {
    IconBar* bar = menu->iconBar();
    bar->onKeyDown(VK_DOWN);  // shows the focus on the first item
    bar->onKeyDown(VK_DOWN);  // focus
    bar->onKeyDown(VK_RETURN);
  });
  // Checked before the next keys, since the submenu has to be accepting input for them to count.
  ASSERT_TRUE(query<bool>([&] { return menu->subMenu() != nullptr && menu->subMenu()->acceptingInput(); }));
  EXPECT_EQ(query<int>([&] { return menu->openCategory(); }), int{PROPERTY_PHOTO_FOCUS});
  onEventThread([&] {
    SubMenu* sub = menu->subMenu();
    // One step right from the second option, value 1, reaches the third, value 2, which Return
    // then stores.
    sub->onKeyDown(VK_RIGHT);
    sub->onKeyDown(VK_RETURN);
  });
  EXPECT_EQ(settingValue(PROPERTY_PHOTO_FOCUS), 2u);                              // macro
  EXPECT_EQ(query<UINT>([&] { return menu->iconBar()->shownPicture(1); }), 63u);  // macro, selected
  EXPECT_EQ(settingValue(PROPERTY_PHOTO_MENU_LAST_ACCESS), uint32_t{PROPERTY_PHOTO_FOCUS});
}

TEST_F(MainMenuTest, ATapOutsideTheMenuClosesItAndOneInsideDoesNot) {
  open();
  tapCategory(0);
  onEventThread([&] {
    const RECT area = menu->subMenu()->iconArea();
    menu->onTouchDown(area.left + 2, area.top + 2);
  });
  EXPECT_EQ(top(), menu);
  onEventThread([&] { menu->onTouchDown(700, 470); });
  EXPECT_EQ(top(), base);
}

TEST_F(MainMenuTest, CameraKeysReturnToTheCaptureScreen) {
  open();
  onEventThread([&] { menu->onKeyUp(0xC5); });
  EXPECT_EQ(top(), base);
}

// Starts at 99, which is no mode, so the check fails if the factory is not called.
uint32_t s_openedMode = 99;
// Stands in for the real capture screens: it notes the mode asked for and returns an empty state
// for the stack.
State* recordMode(uint32_t mode) {
  s_openedMode = mode;
  return new State();
}

// With a request, its mode 1 wins over the stored 0 and is also written to the persistent setting.
// Without one, the stored mode decides, so it is put back to 0 before the second push.
TEST_F(MainMenuTest, MainStateOpensTheCaptureScreenOfTheMode) {
  MainState::setScreenFactory(&recordMode);
  SHCAMERACAPTURE request{};
  request.Mode = 1;
  onEventThread([&] {
    StateManager::GetInstance()->setCaptureRequest(&request);
    StateManager::GetInstance()->PushState(new MainState());
  });
  EXPECT_EQ(s_openedMode, 1u);
  EXPECT_EQ(query<uint32_t>([] {
              uint32_t value = 0;
              Settings_Instance()->getValue(PROPERTY_MODE, &value, PropertyScope::Persistent);
              return value;
            }),
            1u);
  clearStates();
  onEventThread([&] {
    StateManager::GetInstance()->setCaptureRequest(nullptr);
    Settings_Instance()->setValue(PROPERTY_MODE, 0, PropertyScope::SessionAndPersistent);
    StateManager::GetInstance()->PushState(new MainState());
  });
  EXPECT_EQ(s_openedMode, 0u);
  // The factory is static, so the default is restored for the tests that follow.
  MainState::setScreenFactory(nullptr);
}

}  // namespace
