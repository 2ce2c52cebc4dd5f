// The platform's list-view control, as the picture browser and its extension use it.
#include <windows.h>

#include <ostream>

#include <vector>

#include "platform/commctrl.h"

namespace {

// Values copied out of a notification, because the structure behind lParam belongs to the sender
// and can't be relied on after the message returns.
struct Notice {
  UINT code;
  int item;
  LPARAM data;
};

// Global because the window procedure has no access to the fixture. SetUp empties it, and a test
// clears it again just before the step whose notices it counts.
std::vector<Notice> s_notices;

LRESULT CALLBACK parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    // Every WM_NOTIFY is read as NMLISTVIEW without looking at the code first, so this parent
    // suits only children whose notifications have that layout.
    auto* notice = reinterpret_cast<const NMLISTVIEW*>(lParam);
    s_notices.push_back({notice->hdr.code, notice->iItem, notice->lParam});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class ListViewTest : public testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = parentProc;
    windowClass.lpszClassName = u"ListViewTestParent";
    // This runs again for each test with the same class name and the result is not checked; the
    // assertion on the parent window below is what shows that the class is usable.
    RegisterClassW(&windowClass);
    parent = CreateWindowExW(0, u"ListViewTestParent", u"", 0, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    s_notices.clear();
  }
  void TearDown() override {
    // Destroying the parent destroys its child list views as well, so the tests don't have to
    // clean up the lists they create.
    if (parent) DestroyWindow(parent);
  }
  HWND create(DWORD view, int width = 800, int height = 400) {
    return CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | view, 0, 0, width, height, parent, nullptr, nullptr,
                           nullptr);
  }
  static int insert(HWND list, int at, LPARAM data, const WCHAR* label = nullptr) {
    LVITEMW item{};
    // The text bit is set only when a label is given, so a null label is never offered to the
    // control as text.
    item.mask = LVIF_PARAM | (label ? LVIF_TEXT : 0);
    item.iItem = at;
    item.lParam = data;
    item.pszText = const_cast<LPWSTR>(label);
    return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  }
  // Returns -1 when the control refuses the index, so a test that relies on this must not store -1
  // as item data.
  static LPARAM dataOf(HWND list, int index) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    return SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? item.lParam : -1;
  }
  static UINT stateOf(HWND list, int index) {
    return static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, index, LVIS_FOCUSED | LVIS_SELECTED));
  }
  HWND parent = nullptr;
};

TEST_F(ListViewTest, InsertingAtOrPastTheCountAppendsAndKeepsTheItemData) {
  HWND list = create(LVS_REPORT);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(insert(list, 0, 100), 0);
  // Index 5 is past the single item, so the new one lands at 1. The next insertion at 0 pushes
  // both down, which gives the data order 102, 100, 101.
  EXPECT_EQ(insert(list, 5, 101), 1);
  EXPECT_EQ(insert(list, 0, 102), 0);
  EXPECT_EQ(insert(list, -1, 103), -1);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(dataOf(list, 0), 102);
  EXPECT_EQ(dataOf(list, 1), 100);
  EXPECT_EQ(dataOf(list, 2), 101);
  EXPECT_EQ(dataOf(list, 3), -1);
}

TEST_F(ListViewTest, InsertKeepsOnlyTheMaskedStateBits) {
  HWND list = create(LVS_REPORT);
  LVITEMW item{};
  item.mask = LVIF_STATE | LVIF_IMAGE | LVIF_PARAM;
  item.state = LVIS_SELECTED | LVIS_FOCUSED | 0x2000;
  // The mask covers only the state-image bits, so 0x2000 is kept while the selected and focused
  // bits in item.state are dropped.
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.iImage = 4;
  ASSERT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 0);
  LVITEMW read{};
  read.mask = LVIF_STATE | LVIF_IMAGE;
  // Reading with every mask bit set would reveal a selected or focused bit that had slipped
  // through the insertion.
  read.stateMask = 0xFFFFFFFFu;
  ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read)));
  EXPECT_EQ(read.state, 0x2000u);
  EXPECT_EQ(read.iImage, 4);
}

TEST_F(ListViewTest, StateOfOneItemOrOfAllAndOneFocusAtATime) {
  HWND list = create(LVS_REPORT);
  for (int i = 0; i < 3; ++i) insert(list, i, i);
  LVITEMW state{};
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  EXPECT_TRUE(SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state)));
  // Focus moves from item 1 to item 2, but selection is not exclusive here, so item 1 stays
  // selected.
  EXPECT_TRUE(SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state)));
  EXPECT_EQ(stateOf(list, 1), static_cast<UINT>(LVIS_SELECTED));
  EXPECT_EQ(stateOf(list, 2), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);
  // Clearing the two low bits of every item, the way the extension clears the current item.
  state.state = 0xFFFFFFFCu;
  // Only the masked bits count: 0xFFFFFFFC has its two low bits clear, so focus and selection go
  // off and the higher bits are ignored.
  state.stateMask = 3;
  EXPECT_TRUE(SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state)));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stateOf(list, i), 0u) << i;
  EXPECT_FALSE(SendMessageW(list, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&state)));
}

TEST_F(ListViewTest, EveryDeletedItemIsReportedWithItsDataAfterItLeftTheList) {
  HWND list = create(LVS_REPORT);
  for (int i = 0; i < 3; ++i) insert(list, i, 10 + i);
  s_notices.clear();
  EXPECT_TRUE(SendMessageW(list, LVM_DELETEITEM, 1, 0));
  ASSERT_EQ(s_notices.size(), 1u);
  EXPECT_EQ(s_notices[0].code, LVN_DELETEITEM);
  EXPECT_EQ(s_notices[0].data, 11);
  s_notices.clear();
  // Items with data 10 and 12 are left after the single deletion, and destruction is expected to
  // report them from the last to the first.
  DestroyWindow(list);
  std::vector<LPARAM> deleted;
  for (const Notice& notice : s_notices)
    if (notice.code == LVN_DELETEITEM) deleted.push_back(notice.data);
  EXPECT_EQ(deleted, (std::vector<LPARAM>{12, 10}));
}

TEST_F(ListViewTest, FindByDataAndByLabel) {
  HWND list = create(LVS_REPORT);
  insert(list, 0, 7, u"DSC_0001.jpg");
  insert(list, 1, 8, u"DSC_0002.jpg");
  LVFINDINFOW find{};
  find.flags = LVFI_PARAM;
  find.lParam = 8;
  EXPECT_EQ(SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 1);
  // The search begins after the given index, so starting at 1 skips the matching item itself,
  // while -1 above starts with item 0.
  EXPECT_EQ(SendMessageW(list, LVM_FINDITEMW, 1, reinterpret_cast<LPARAM>(&find)), -1);
  find.flags = LVFI_STRING;
  // The case differs from the stored label on purpose: the label search has to ignore it.
  find.psz = u"dsc_0001.JPG";
  EXPECT_EQ(SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 0);
}

// The first visible item, as the top index (rows) and as the item nearest the top-left corner (grids).
struct ScrollRow {
  const char* name;
  DWORD view;
  int items;
  int scrollPixels;
  int topIndex;
  int nearestTopLeft;
};
// GoogleTest calls this to show a row by its name in messages instead of dumping its bytes.
void PrintTo(const ScrollRow& row, std::ostream* out) { *out << row.name; }

class ListViewScrollTest : public ListViewTest, public testing::WithParamInterface<ScrollRow> {};

TEST_P(ListViewScrollTest, FirstVisibleItem) {
  const ScrollRow& row = GetParam();
  HWND list = create(row.view);
  for (int i = 0; i < row.items; ++i) insert(list, i, i);
  // The offset is in pixels and is limited to the content. Thirty report rows with 10 visible stop
  // at top index 20 however far the scroll goes; in icon view 240 pixels are two rows of 120, so
  // four columns give item 8.
  SendMessageW(list, LVM_SCROLL, 0, row.scrollPixels);
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), row.topIndex);
  LVFINDINFOW find{};
  // The record is zeroed, so the point searched from is (0, 0), the top-left corner of the view.
  find.flags = LVFI_NEARESTXY;
  EXPECT_EQ(SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)),
            row.nearestTopLeft);
}

// 800 x 400: icons in 4 columns of 3 visible rows of 120; small icons 4 columns of 10 rows of 40; rows of 40.
INSTANTIATE_TEST_SUITE_P(
    Views, ListViewScrollTest,
    testing::Values(ScrollRow{"EmptyReport", LVS_REPORT, 0, 0, 0, -1},
                    ScrollRow{"ReportAtTop", LVS_REPORT, 30, 0, 0, 0},
                    ScrollRow{"ReportScrolledSixRows", LVS_REPORT, 30, 240, 6, 6},
                    ScrollRow{"ReportScrolledPastTheEnd", LVS_REPORT, 30, 4000, 20, 20},
                    ScrollRow{"ListScrolledTwoRows", LVS_LIST, 30, 80, 2, 2},
                    ScrollRow{"IconsScrolledTwoRows", LVS_ICON, 30, 240, 8, 8},
                    ScrollRow{"IconsThatAllFit", LVS_ICON, 10, 240, 0, 0},
                    ScrollRow{"SmallIconsScrolledOneRow", LVS_SMALLICON, 60, 40, 4, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListViewTest, EnsureVisibleScrollsTheFewestRows) {
  HWND list = create(LVS_REPORT);
  for (int i = 0; i < 30; ++i) insert(list, i, i);
  EXPECT_TRUE(SendMessageW(list, LVM_ENSUREVISIBLE, 12, 0));
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 3);  // 10 rows visible: 3..12
  // Item 1 lies above the visible range 3..12, so it becomes the top row, whereas item 12 was
  // brought in as the bottom row.
  EXPECT_TRUE(SendMessageW(list, LVM_ENSUREVISIBLE, 1, 0));
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 1);
  EXPECT_FALSE(SendMessageW(list, LVM_ENSUREVISIBLE, 30, 0));
}

}  // namespace
