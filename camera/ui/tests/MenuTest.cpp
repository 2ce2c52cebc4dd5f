// The quick menu's widgets and the paging arrows: geometry, keys, touches and what they tell their listeners;
// each gives back every picture it took.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "UiTestSupport.h"
#include "ui/IconBar.h"
#include "ui/PagingMenu.h"
#include "ui/SubMenu.h"
#include "ui/UI_Manager.h"

namespace {

using uitest::pixelAt;
using uitest::TestResources;

// Lists each page the arrows report, so that a repeated report of the same page is visible as
// well.
class RecordingPages : public PageListener {
 public:
  void onPageChanged(int page) override { pages.push_back(page); }
  std::vector<int> pages;
};

class RecordingIconBarListener : public IconBarListener {
 public:
  // Taps and selections go into one list to keep their order relative to each other. A tap has no
  // byKey argument and is stored with 0.
  struct Call {
    char kind;  // 't' tapped, 's' selected
    int id;
    UINT byKey;
  };
  void onItemTapped(int id) override { calls.push_back({'t', id, 0}); }
  void onItemSelected(int id, UINT byKey) override { calls.push_back({'s', id, byKey}); }
  std::vector<Call> calls;
};

class RecordingSubMenuListener : public SubMenuListener {
 public:
  void onOptionChosen(int id) override { chosen.push_back(id); }
  void onSubMenuClosed() override { ++closed; }
  std::vector<int> chosen;
  int closed = 0;
};

class Menus : public uitest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    UI_Manager::instance()->enablePaint(true);
  }
  UI_Manager* ui() { return UI_Manager::instance(); }
};

// ---- PagingMenu

TEST_F(Menus, PagingMenuCountsPagesAndShowsThePageOfAnItem) {
  RecordingPages pages;
  PagingMenu menu(&pages, 9, 4);
  // Nine items at four to a page fill two pages and leave one item for a third.
  EXPECT_EQ(menu.pageCount(), 3);
  // The argument is the index of an item, not of a page: item 8 is on page 8 / 4 = 2 and item 3 on
  // page 0.
  menu.ChangePage(8);
  EXPECT_EQ(menu.currentPage(), 2);
  menu.ChangePage(3);
  EXPECT_EQ(menu.currentPage(), 0);
}

TEST_F(Menus, PagingMenuDownArrowOnTheLastPageStaysAndStillReports) {
  RecordingPages pages;
  PagingMenu menu(&pages, 9, 4);
  menu.ChangePage(8);
  EXPECT_EQ(menu.onTouchDown(760, 350), 0u);  // the touch stays available to others
  EXPECT_TRUE(menu.downPressed());
  EXPECT_EQ(menu.onTouchUp(760, 350), 1u);
  EXPECT_FALSE(menu.downPressed());
  EXPECT_EQ(menu.currentPage(), 2);
  // A single entry: the arrow reported the page it stayed on, while the ChangePage call before it
  // reported nothing.
  EXPECT_EQ(pages.pages, std::vector<int>{2});
}

TEST_F(Menus, PagingMenuUpArrowStopsAtTheFirstPage) {
  RecordingPages pages;
  PagingMenu menu(&pages, 9, 4);
  menu.ChangePage(4);
  // Item 4 is on page 1, so the first tap moves to page 0 and the second stays there, yet both are
  // reported.
  for (int i = 0; i < 2; ++i) {
    menu.onTouchDown(760, 100);
    menu.onTouchUp(760, 100);
  }
  EXPECT_EQ(pages.pages, (std::vector<int>{0, 0}));
}

struct ZoneCase {
  const char* name;
  int x;
  int y;
  bool up;
  bool down;
};

class PagingZones : public Menus, public testing::WithParamInterface<ZoneCase> {};

TEST_P(PagingZones, TouchZonesAreLargerThanTheArrows) {
  PagingMenu menu(nullptr, 9, 4);
  // The press alone sets the pressed flags, so no release is needed to find out which zone was
  // hit.
  menu.onTouchDown(GetParam().x, GetParam().y);
  EXPECT_EQ(menu.upPressed(), GetParam().up);
  EXPECT_EQ(menu.downPressed(), GetParam().down);
}

// The cases sit on the borders of the zones: x = 701 is inside and 700 is not, y = 81 is inside
// and 80 is not, and 399 is the last row of the lower zone.
INSTANTIATE_TEST_SUITE_P(Zones, PagingZones,
                         testing::Values(ZoneCase{"FarRightOfTheUpArrow", 790, 100, true, false},
                                         ZoneCase{"TopOfTheUpZone", 701, 81, true, false},
                                         ZoneCase{"LeftOfTheColumn", 700, 100, false, false},
                                         ZoneCase{"AboveTheUpZone", 750, 80, false, false},
                                         ZoneCase{"BetweenTheArrows", 750, 240, false, false},
                                         ZoneCase{"BottomOfTheDownZone", 799, 399, false, true},
                                         ZoneCase{"BelowTheDownZone", 750, 400, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Menus, PagingMenuDrawsOneDotPerPageWithTheCurrentOneApart) {
  PagingMenu menu(nullptr, 9, 4);
  menu.ChangePage(4);
  ui()->addWidget(&menu);
  ui()->invalidateAll();
  paintNow();
  auto shot = capture();
  // Dots are 46 pixels apart, and the extra 20 moves the probe from a dot's corner into its
  // picture: page 1 is read at (769, 270).
  auto dot = [&](int page) { return pixelAt(shot, 749 + 20, 204 + 46 * page + 20); };
  EXPECT_EQ(dot(0), TestResources::pictureColour(PagingMenu::kOtherDotPicture));
  EXPECT_EQ(dot(1), TestResources::pictureColour(PagingMenu::kCurrentDotPicture));
  EXPECT_EQ(dot(2), TestResources::pictureColour(PagingMenu::kOtherDotPicture));
  // The menu is a local object, so it has to leave the manager before the test returns.
  ui()->removeWidget(&menu);
}

// ---- IconBar

constexpr IconBarItemSpec kIcons[] = {{9, 52, 70, 175}, {10, 61, 79, 169}, {12, 59, 77, 171}, {11, 57, 75, 182}};

// Runs a bar of four icons whose ids are 9, 10, 12 and 11 from top to bottom. Focus and cellRect
// count cells from 0, while currentItem and the listener use ids, and the order of the last two
// keeps the two from being mixed up unnoticed.
class IconBarTest : public Menus {
 protected:
  void SetUp() override {
    Menus::SetUp();
    bar = std::make_unique<IconBar>(&listener);
    bar->setItems(kIcons, 4, IconBar::MODE_MENU);
    bar->setCurrentItem(9);
  }
  void TearDown() override {
    // The bar is destroyed before the count, since it holds pictures for as long as it lives.
    bar.reset();
    EXPECT_EQ(m_resources->outstandingImages(), 0);
    Menus::TearDown();
  }
  RecordingIconBarListener listener;
  std::unique_ptr<IconBar> bar;
};

TEST_F(IconBarTest, CellsShareTheHeightWithTheGapSplitAround) {
  // Box 88 for four items: gap (480 - 352) / 4 = 32, touch margin 16.
  EXPECT_EQ(bar->touchMargin(), 16);
  EXPECT_EQ(bar->rect().right, 126);
  const RECT first = bar->cellRect(0);
  EXPECT_EQ(first.left, 19);
  EXPECT_EQ(first.top, 20);
  // A cell is the box plus a margin on both sides, 88 + 2 * 16 = 120, so the first runs from 20 to
  // 140 and the fourth starts at 20 + 3 * 120 = 380.
  EXPECT_EQ(first.bottom, 140);
  EXPECT_EQ(bar->cellRect(3).top, 380);
}

TEST_F(IconBarTest, KeysAreIgnoredUntilTheOwnerAcceptsThem) {
  EXPECT_EQ(bar->onKeyDown(VK_DOWN), 0u);
  bar->setAcceptingInput(true);
  EXPECT_EQ(bar->onKeyDown(VK_DOWN), 1u);  // the first key only shows the focus on the current item
  EXPECT_EQ(bar->focusIndex(), 0);
  EXPECT_TRUE(listener.calls.empty());
}

TEST_F(IconBarTest, UpAndDownSelectWithoutKeyAndReturnChoosesByKey) {
  bar->setAcceptingInput(true);
  // The first key only shows the focus on cell 0 and reports nothing. The next two go to ids 10
  // and 12, Up returns to 10, and Return adds the fourth call.
  bar->onKeyDown(VK_DOWN);
  bar->onKeyDown(VK_DOWN);
  bar->onKeyDown(VK_DOWN);
  bar->onKeyDown(VK_UP);
  bar->onKeyDown(VK_RETURN);
  ASSERT_EQ(listener.calls.size(), 4u);
  EXPECT_EQ(listener.calls[0].id, 10);
  EXPECT_EQ(listener.calls[1].id, 12);
  EXPECT_EQ(listener.calls[2].id, 10);
  // A selection made by moving the focus has byKey 0; only the one confirmed with Return has 1.
  EXPECT_EQ(listener.calls[2].byKey, 0u);
  EXPECT_EQ(listener.calls[3].kind, 's');
  EXPECT_EQ(listener.calls[3].id, 10);
  EXPECT_EQ(listener.calls[3].byKey, 1u);
  // Return also ends key input and drops the focus, so the owner has to accept input again before
  // further keys work.
  EXPECT_FALSE(bar->acceptingInput());
  EXPECT_EQ(bar->focusIndex(), IconBar::kNone);
}

TEST_F(IconBarTest, TapOnAnItemMakesItCurrentAndTellsTheListener) {
  EXPECT_EQ(bar->onTouchDown(60, 200), 1u);  // second cell: 140 to 260
  // The item becomes current as soon as it is pressed, but the listener hears of it only on
  // release.
  EXPECT_EQ(bar->currentItem(), 10);
  EXPECT_EQ(bar->onTouchUp(60, 210), 1u);
  ASSERT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(listener.calls[0].kind, 't');
  EXPECT_EQ(listener.calls[0].id, 10);
}

TEST_F(IconBarTest, ReleaseOutsideTheBarRestoresTheItemCurrentBefore) {
  bar->onTouchDown(60, 200);
  // The bar ends at x = 126, so a release at 400 cancels the tap: the listener is not told, and
  // item 9 from SetUp is current again.
  EXPECT_EQ(bar->onTouchUp(400, 200), 0u);
  EXPECT_EQ(bar->currentItem(), 9);
  EXPECT_TRUE(listener.calls.empty());
}

TEST_F(IconBarTest, PaintShowsSelectedFocusedAndNormalPictures) {
  bar->setAcceptingInput(true);
  bar->onKeyDown(VK_DOWN);
  bar->onKeyDown(VK_DOWN);  // focus on item 1, which is current now
  ui()->addWidget(bar.get());
  ui()->invalidateAll();
  paintNow();
  auto shot = capture();
  auto middle = [&](size_t i) { return pixelAt(shot, bar->cellRect(i).left + 20, bar->cellRect(i).top + 20); };
  EXPECT_EQ(middle(0), TestResources::pictureColour(70));   // normal
  // Cell 0 lost its current state when the focus moved on, so it is back to its normal picture.
  EXPECT_EQ(middle(1), TestResources::pictureColour(169));  // focused
  // Cell 1 is both current and focused, and the focused picture wins.
  EXPECT_EQ(middle(2), TestResources::pictureColour(77));
  // Cell 2 is neither current nor focused, so it must show 78, the normal one of the three new
  // pictures. No invalidateAll follows, so replacePictures itself has to ask for the repaint.
  bar->replacePictures(2, 60, 78, 170);
  paintNow();
  EXPECT_EQ(pixelAt(capture(), bar->cellRect(2).left + 20, bar->cellRect(2).top + 20),
            TestResources::pictureColour(78));
  ui()->removeWidget(bar.get());
}

// ---- SubMenu

SubMenuItemSpec option(int id) {
  return SubMenuItemSpec{id, UINT(51 + id), UINT(69 + id), UINT(172 + id), 97, 106 + id};
}

class SubMenuTest : public Menus {
 protected:
  void TearDown() override {
    menu.reset();
    EXPECT_EQ(m_resources->outstandingImages(), 0);
    Menus::TearDown();
  }
  void make(int count, UINT layout) {
    std::vector<SubMenuItemSpec> items;
    for (int i = 0; i < count; ++i) items.push_back(option(i));
    menu = std::make_unique<SubMenu>(&listener);
    // The vector ends with this function while the tests go on using the menu, so SubMenu has to
    // keep its own copy of the items.
    menu->setItems(items.data(), items.size(), layout, false);
  }
  RecordingSubMenuListener listener;
  std::unique_ptr<SubMenu> menu;
};

TEST_F(SubMenuTest, FourPanelItemsMakeTwoColumnsAndDownSkipsARow) {
  make(4, SubMenu::LAYOUT_PANEL);
  EXPECT_EQ(menu->columns(), 2);
  menu->setAcceptingInput(true);
  // With two columns, items 0 and 1 lie above 2 and 3, so Down from item 1 adds one row and lands
  // on 3.
  menu->setFocus(1);
  EXPECT_EQ(menu->onKeyDown(VK_DOWN), 1u);
  EXPECT_EQ(menu->focusIndex(), 3);
  EXPECT_EQ(menu->onKeyDown(VK_DOWN), 1u);  // no row below: stays
  EXPECT_EQ(menu->focusIndex(), 3);
}

TEST_F(SubMenuTest, PanelGeometryFollowsTheCells) {
  make(6, SubMenu::LAYOUT_PANEL);
  EXPECT_EQ(menu->columns(), 3);
  const RECT first = menu->cellRect(0);
  EXPECT_EQ(first.left, 179);
  EXPECT_EQ(first.top, 70);
  EXPECT_EQ(menu->cellRect(3).left, 179);
  // Item 3 opens the second row of three: the same left edge as item 0, and 176 - 70 = 106 pixels
  // lower.
  EXPECT_EQ(menu->cellRect(3).top, 176);
  // Three columns of 125 pixels and 3 more put the right edge at 557.
  EXPECT_EQ(menu->iconArea().right, 179 + 3 * 125 + 3);
  EXPECT_EQ(menu->captionBand().bottom, menu->iconArea().bottom + 41);
  EXPECT_EQ(menu->rect().left, 139);
  EXPECT_EQ(menu->rect().top, 11);
}

TEST_F(SubMenuTest, LeftOnTheFirstPanelItemClosesTheMenu) {
  make(6, SubMenu::LAYOUT_PANEL);
  menu->setAcceptingInput(true);
  menu->setFocus(0);
  // There is no item further left, so in a panel the key closes the menu, which also stops key
  // input and clears the focus.
  EXPECT_EQ(menu->onKeyDown(VK_LEFT), 1u);
  EXPECT_EQ(listener.closed, 1);
  EXPECT_FALSE(menu->acceptingInput());
  EXPECT_EQ(menu->focusIndex(), SubMenu::kNone);
}

TEST_F(SubMenuTest, LeftOnTheFirstItemOfARowDoesNothing) {
  make(3, SubMenu::LAYOUT_ROW);
  // In the row layout setItems already accepts keys and puts the focus on the first item; a panel
  // waits for setAcceptingInput.
  EXPECT_TRUE(menu->acceptingInput());
  EXPECT_EQ(menu->focusIndex(), 0);
  menu->onKeyDown(VK_LEFT);
  EXPECT_EQ(listener.closed, 0);
  EXPECT_EQ(menu->focusIndex(), 0);
  EXPECT_TRUE(menu->acceptingInput());
}

TEST_F(SubMenuTest, FocusFrameMovesWithoutChangingTheCurrentItemUntilReturn) {
  make(6, SubMenu::LAYOUT_PANEL);
  menu->setCurrentItem(2);
  menu->setAcceptingInput(true);
  menu->setFocus(0);
  menu->onKeyDown(VK_RIGHT);
  EXPECT_EQ(menu->focusIndex(), 1);
  EXPECT_EQ(menu->currentItem(), 2);
  // The caption follows the focus, not the current item, so the user reads the name of what Return
  // would choose.
  EXPECT_EQ(menu->shownLabel(), option(1).labelText);
  EXPECT_EQ(menu->onKeyDown(VK_RETURN), 1u);
  EXPECT_EQ(listener.chosen, std::vector<int>{1});
  EXPECT_EQ(menu->currentItem(), 1);
}

TEST_F(SubMenuTest, KeysWaitUntilTheOwnerAcceptsThemInAPanel) {
  make(6, SubMenu::LAYOUT_PANEL);
  // A return of 0 means the key was not taken; the panel was filled but its owner has not yet
  // accepted input.
  EXPECT_EQ(menu->onKeyDown(VK_RIGHT), 0u);
}

TEST_F(SubMenuTest, TapOnACellChoosesItsOption) {
  make(6, SubMenu::LAYOUT_PANEL);
  menu->setCurrentItem(0);
  const RECT cell = menu->cellRect(4);
  // Hit areas are the cells moved 18 left and 9 up.
  const int x = cell.left - 18 + 5, y = cell.top - 9 + 5;
  EXPECT_EQ(menu->onTouchDown(x, y), 1u);
  EXPECT_EQ(menu->currentItem(), 4);
  EXPECT_EQ(menu->shownPicture(4), option(4).pressedPicture);
  EXPECT_EQ(menu->onTouchUp(x, y), 1u);
  EXPECT_EQ(listener.chosen, std::vector<int>{4});
}

TEST_F(SubMenuTest, ReleaseOnAnotherCellRestoresTheCurrentItem) {
  make(6, SubMenu::LAYOUT_PANEL);
  menu->setCurrentItem(0);
  const RECT a = menu->cellRect(4), b = menu->cellRect(5);
  menu->onTouchDown(a.left, a.top);
  // Pressing made item 4 current at once, so a release elsewhere has to undo that as well as leave
  // the listener alone.
  EXPECT_EQ(menu->onTouchUp(b.left, b.top), 0u);
  EXPECT_TRUE(listener.chosen.empty());
  EXPECT_EQ(menu->currentItem(), 0);
}

TEST_F(SubMenuTest, TouchOutsideTheIconAreaIsNotTaken) {
  make(6, SubMenu::LAYOUT_PANEL);
  EXPECT_EQ(menu->onTouchDown(20, 20), 0u);
  // A release without a press of its own is not taken either.
  EXPECT_EQ(menu->onTouchUp(20, 20), 0u);
}

TEST_F(SubMenuTest, PaintDrawsTheFrameTheCaptionAndTheFocusFrameUnderTheItem) {
  make(4, SubMenu::LAYOUT_PANEL);
  menu->setCurrentItem(1);
  menu->setAcceptingInput(true);
  // Focus and current item are on different cells, so one capture can show both states.
  menu->setFocus(2);
  ui()->addWidget(menu.get());
  ui()->invalidateAll();
  paintNow();
  auto shot = capture();
  const RECT area = menu->iconArea();
  EXPECT_EQ(pixelAt(shot, area.left + 1, area.top + 20), SubMenu::kFrameColour);
  EXPECT_EQ(pixelAt(shot, area.left + 5, menu->captionBand().top + 2), SubMenu::kCaptionColour);
  const RECT current = menu->cellRect(1);
  EXPECT_EQ(pixelAt(shot, current.left + 20, current.top + 20), TestResources::pictureColour(option(1).currentPicture));
  const RECT focused = menu->cellRect(2);
  // The focused item keeps its normal picture because the focus is drawn as a frame and not as
  // another picture.
  EXPECT_EQ(pixelAt(shot, focused.left + 20, focused.top + 20), TestResources::pictureColour(option(2).normalPicture));
  ui()->removeWidget(menu.get());
}

}  // namespace
