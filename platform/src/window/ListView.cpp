// The list-view control: items with a label, an image index, a state and an item data value, laid out in a
// grid or in rows, with a scroll position of whole rows.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/commctrl.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "platform/wstring.h"
#include "kernel/Trace.h"

namespace {

// Cell sizes of the views, in pixels.
constexpr int kIconCellWidth = 200;
constexpr int kIconCellHeight = 120;
constexpr int kSmallIconCellWidth = 200;
constexpr int kSmallIconCellHeight = 40;
constexpr int kRowHeight = 40;

struct Item {
  std::u16string label;
  int image = 0;
  UINT state = 0;
  LPARAM data = 0;
};

// One control's data, allocated on WM_CREATE, kept in the window's extra bytes at offset 0 and
// freed on WM_DESTROY.
struct ListView {
  std::vector<Item> items;
  int topRow = 0;
  bool redraw = true;
};

// Null before WM_CREATE has stored the list and after WM_DESTROY has cleared the slot.
ListView* listOf(HWND window) { return reinterpret_cast<ListView*>(GetWindowLongPtrW(window, 0)); }

struct Layout {
  int columns = 1;
  int cellWidth = 0;
  int cellHeight = kRowHeight;
  int visibleRows = 1;
};

// Worked out afresh on each call, so a new size or style counts at once. A 480 by 640 client in
// icon view gives 480 / 200 = 2 columns and 640 / 120 = 5 visible rows. Both are at least 1, which
// keeps the divisions by columns valid.
Layout layoutOf(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  int width = std::max<int>(1, client.right - client.left);
  int height = std::max<int>(1, client.bottom - client.top);
  Layout layout;
  switch (GetWindowLongW(window, GWL_STYLE) & LVS_TYPEMASK) {
    case LVS_ICON:
      layout.cellWidth = kIconCellWidth;
      layout.cellHeight = kIconCellHeight;
      break;
    case LVS_SMALLICON:
      layout.cellWidth = kSmallIconCellWidth;
      layout.cellHeight = kSmallIconCellHeight;
      break;
    default:
      layout.cellWidth = width;
      layout.cellHeight = kRowHeight;
      break;
  }
  layout.columns = std::max(1, width / layout.cellWidth);
  layout.visibleRows = std::max(1, height / layout.cellHeight);
  return layout;
}

// Rounds up, so a part-filled last row counts: 7 items in 2 columns make 4 rows.
int rowCount(const ListView& list, const Layout& layout) {
  return (static_cast<int>(list.items.size()) + layout.columns - 1) / layout.columns;
}

// Keeps the last page full where possible: with 10 rows and 4 visible, topRow stays within 0 to 6.
// Needed after anything that removes items or moves topRow.
void clampScroll(ListView& list, const Layout& layout) {
  int maxTop = std::max(0, rowCount(list, layout) - layout.visibleRows);
  list.topRow = std::clamp(list.topRow, 0, maxTop);
}

// Client coordinates after scrolling: with 2 icon columns and topRow 1, index 5 lies in row 1,
// column 1, giving {200, 120, 400, 240}. Items above the top row get negative tops.
RECT cellRect(const ListView& list, const Layout& layout, int index) {
  int row = index / layout.columns - list.topRow;
  int column = index % layout.columns;
  return RECT{column * layout.cellWidth, row * layout.cellHeight, (column + 1) * layout.cellWidth,
              (row + 1) * layout.cellHeight};
}

// Whoever shows the control paints its items: a change asks the top-level window to repaint.
void changed(HWND window, const ListView& list) {
  if (!list.redraw) return;
  HWND top = window;
  while (HWND parent = GetParent(top)) top = parent;
  InvalidateRect(top, nullptr, FALSE);
}

// Sends WM_NOTIFY and waits for the parent's answer, so the parent may call back into the control
// before this returns. Without a parent nothing is sent.
LRESULT notify(HWND window, UINT code, int index, const Item* item, UINT oldState = 0) {
  HWND parent = GetParent(window);
  if (!parent) return 0;
  NMLISTVIEW record{};
  record.hdr.hwndFrom = window;
  record.hdr.idFrom = static_cast<UINT_PTR>(GetWindowLongW(window, GWL_ID));
  record.hdr.code = code;
  record.iItem = index;
  record.iSubItem = 0;
  if (item) {
    record.uNewState = item->state;
    record.uOldState = oldState;
    record.uChanged = LVIF_STATE;
    record.lParam = item->data;
  }
  return SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(record.hdr.idFrom), reinterpret_cast<LPARAM>(&record));
}

// Changes just the bits in `mask`: a focused item given LVIS_SELECTED with that same mask ends up
// focused and selected. `index` must be in range.
void setState(HWND window, ListView& list, int index, UINT state, UINT mask) {
  Item& item = list.items[static_cast<size_t>(index)];
  UINT old = item.state;
  item.state = (item.state & ~mask) | (state & mask);
  bool single = (GetWindowLongW(window, GWL_STYLE) & LVS_SINGLESEL) != 0;
  // One item at most has the focus (and, in a single-selection control, the selection).
  UINT exclusive = (item.state & mask & LVIS_FOCUSED) | (single ? (item.state & mask & LVIS_SELECTED) : 0);
  // Nonzero only when this call sets such a bit, so clearing focus or selection on one item leaves
  // the others alone.
  if (exclusive) {
    for (size_t i = 0; i < list.items.size(); ++i)
      if (static_cast<int>(i) != index) list.items[i].state &= ~exclusive;
  }
  if (old != item.state) notify(window, LVN_ITEMCHANGED, index, &item, old);
}

// Returns the index the item got, or -1 when refused. An index past the end appends: 99 in a list
// of 3 becomes 3.
LRESULT insertItem(HWND window, ListView& list, const LVITEMW* record) {
  if (!record || record->iItem < 0 || record->iSubItem != 0) return -1;
  Item item;
  if ((record->mask & LVIF_TEXT) && record->pszText) item.label = record->pszText;
  if (record->mask & LVIF_IMAGE) item.image = record->iImage;
  if (record->mask & LVIF_PARAM) item.data = record->lParam;
  int index = std::min(record->iItem, static_cast<int>(list.items.size()));
  list.items.insert(list.items.begin() + index, item);
  if (record->mask & LVIF_STATE) {
    UINT state = record->state;
    list.items[static_cast<size_t>(index)].state = 0;
    Item& inserted = list.items[static_cast<size_t>(index)];
    inserted.state = state & record->stateMask;
    if (inserted.state & LVIS_FOCUSED)
      for (size_t i = 0; i < list.items.size(); ++i)
        if (static_cast<int>(i) != index) list.items[i].state &= ~static_cast<UINT>(LVIS_FOCUSED);
  }
  notify(window, LVN_INSERTITEM, index, &list.items[static_cast<size_t>(index)]);
  changed(window, list);
  return index;
}

// Leaves the scroll position and the repaint to the caller, so removing many items does not repeat
// that work.
bool deleteItem(HWND window, ListView& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.items.size())) return false;
  // A copy, because erase destroys the element and the notification still needs its data.
  Item gone = list.items[static_cast<size_t>(index)];
  list.items.erase(list.items.begin() + index);
  // The parent hears of the item once it is out of the list, with its data, so it may free them.
  notify(window, LVN_DELETEITEM, index, &gone);
  return true;
}

// Removes from the end, so no remaining item changes its index while the parent handles the
// notifications.
void deleteAll(HWND window, ListView& list) {
  notify(window, LVN_DELETEALLITEMS, -1, nullptr);
  while (!list.items.empty()) deleteItem(window, list, static_cast<int>(list.items.size()) - 1);
  list.topRow = 0;
}

LRESULT findItem(HWND window, ListView& list, int start, const LVFINDINFOW* find) {
  if (!find) return -1;
  int count = static_cast<int>(list.items.size());
  // The search starts after `start`; -1 searches from the first item.
  int first = start < 0 ? 0 : start + 1;
  if (find->flags & LVFI_NEARESTXY) {
    // The item whose cell's top-left corner lies nearest the point, in client coordinates.
    Layout layout = layoutOf(window);
    long long best = LLONG_MAX;
    int bestIndex = -1;
    for (int i = 0; i < count; ++i) {
      RECT cell = cellRect(list, layout, i);
      long long dx = cell.left - find->pt.x;
      long long dy = cell.top - find->pt.y;
      long long distance = dx * dx + dy * dy;
      // Strictly less, so the lower index wins a tie. An empty list gives -1.
      if (distance < best) {
        best = distance;
        bestIndex = i;
      }
    }
    return bestIndex;
  }
  for (int i = first; i < count; ++i) {
    const Item& item = list.items[static_cast<size_t>(i)];
    // With both flags given, an item must match the data and the string; with neither, no item
    // matches.
    if ((find->flags & LVFI_PARAM) && item.data != find->lParam) continue;
    if ((find->flags & LVFI_STRING) && (!find->psz || w16icmp(find->psz, item.label.c_str()) != 0)) continue;
    if (!(find->flags & (LVFI_PARAM | LVFI_STRING))) continue;
    return i;
  }
  return -1;
}

LRESULT getItem(const ListView& list, LVITEMW* record) {
  if (!record || record->iItem < 0 || record->iItem >= static_cast<int>(list.items.size())) return FALSE;
  const Item& item = list.items[static_cast<size_t>(record->iItem)];
  if (record->mask & LVIF_TEXT) {
    if (record->pszText && record->cchTextMax > 0) {
      // cchTextMax includes the terminator: with 4, the label "Hello" comes back as "Hel" and a
      // zero.
      size_t n = std::min(item.label.size(), static_cast<size_t>(record->cchTextMax - 1));
      std::copy_n(item.label.data(), n, record->pszText);
      record->pszText[n] = 0;
    }
  }
  if (record->mask & LVIF_IMAGE) record->iImage = item.image;
  if (record->mask & LVIF_PARAM) record->lParam = item.data;
  if (record->mask & LVIF_STATE) record->state = item.state & record->stateMask;
  return TRUE;
}

LRESULT setItem(HWND window, ListView& list, const LVITEMW* record) {
  if (!record || record->iItem < 0 || record->iItem >= static_cast<int>(list.items.size())) return FALSE;
  Item& item = list.items[static_cast<size_t>(record->iItem)];
  if ((record->mask & LVIF_TEXT) && record->pszText) item.label = record->pszText;
  if (record->mask & LVIF_IMAGE) item.image = record->iImage;
  if (record->mask & LVIF_PARAM) item.data = record->lParam;
  // Done after the other fields, so the change notification carries the new item data.
  if (record->mask & LVIF_STATE) setState(window, list, record->iItem, record->state, record->stateMask);
  changed(window, list);
  return TRUE;
}

LRESULT CALLBACK listViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ListView* list = listOf(window);
  switch (message) {
    case WM_CREATE:
      SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(new ListView()));
      return 0;
    case WM_DESTROY:
      if (list) {
        // Runs while the window still points at the list, so a parent that queries the control
        // during the notifications gets answers. The slot is cleared before the delete, so later
        // messages find null.
        deleteAll(window, *list);
        SetWindowLongPtrW(window, 0, 0);
        delete list;
      }
      return 0;
    case WM_SETREDRAW:
      if (list) {
        list->redraw = wParam != 0;
        // Turning redraw on asks for one repaint covering the changes made while it was off;
        // turning it off asks for none.
        changed(window, *list);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      // Beginning and ending the paint validates the window; otherwise WM_PAINT would keep coming
      // back.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    default:
      break;
  }
  if (message < LVM_FIRST || message >= LVM_FIRST + 0x100) return DefWindowProcW(window, message, wParam, lParam);
  if (!list) return 0;
  // Goes through the signed pointer type so that a wParam of -1 arrives as -1.
  int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  int count = static_cast<int>(list->items.size());
  switch (message) {
    case LVM_GETITEMCOUNT: return count;
    case LVM_INSERTITEMW: return insertItem(window, *list, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_DELETEITEM: {
      bool done = deleteItem(window, *list, index);
      if (done) {
        clampScroll(*list, layoutOf(window));
        changed(window, *list);
      }
      return done;
    }
    case LVM_DELETEALLITEMS:
      deleteAll(window, *list);
      changed(window, *list);
      return TRUE;
    case LVM_GETITEMW: return getItem(*list, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMW: return setItem(window, *list, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_SETITEMSTATE: {
      auto* record = reinterpret_cast<const LVITEMW*>(lParam);
      if (!record) return FALSE;
      // Index -1 applies the state to all items, each with its own notification if it changes.
      if (index == -1) {
        for (int i = 0; i < count; ++i) setState(window, *list, i, record->state, record->stateMask);
      } else if (index >= 0 && index < count) {
        setState(window, *list, index, record->state, record->stateMask);
      } else {
        return FALSE;
      }
      changed(window, *list);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      if (index < 0 || index >= count) return 0;
      return list->items[static_cast<size_t>(index)].state & static_cast<UINT>(lParam);
    case LVM_GETNEXTITEM: {
      UINT want = static_cast<UINT>(lParam) & (LVNI_FOCUSED | LVNI_SELECTED);
      // Starts after `index`, or at 0 for a negative one, and wants all the requested bits. With
      // neither bit requested, the next item matches.
      for (int i = index < 0 ? 0 : index + 1; i < count; ++i)
        if ((list->items[static_cast<size_t>(i)].state & want) == want) return i;
      return -1;
    }
    case LVM_GETTOPINDEX: {
      Layout layout = layoutOf(window);
      clampScroll(*list, layout);
      // Index of the first item in the top row: row 3 with 2 columns gives 6, held to the last
      // item.
      return count == 0 ? 0 : std::min(count - 1, list->topRow * layout.columns);
    }
    case LVM_GETCOUNTPERPAGE: {
      Layout layout = layoutOf(window);
      return layout.visibleRows * layout.columns;
    }
    case LVM_ENSUREVISIBLE: {
      if (index < 0 || index >= count) return FALSE;
      Layout layout = layoutOf(window);
      int row = index / layout.columns;
      // Scrolls as little as needed: with 5 visible rows and topRow 0, row 7 moves topRow to 7 - 5
      // + 1 = 3, making it the bottom row.
      if (row < list->topRow) list->topRow = row;
      if (row >= list->topRow + layout.visibleRows) list->topRow = row - layout.visibleRows + 1;
      clampScroll(*list, layout);
      changed(window, *list);
      return TRUE;
    }
    case LVM_SCROLL: {
      Layout layout = layoutOf(window);
      // lParam is in pixels but scrolling goes by whole rows: 100 pixels at a height of 40 move 2
      // rows, and less than one row moves none.
      list->topRow += static_cast<int>(lParam) / layout.cellHeight;
      clampScroll(*list, layout);
      changed(window, *list);
      return TRUE;
    }
    case LVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect || index < 0 || index >= count) return FALSE;
      *rect = cellRect(*list, layoutOf(window), index);
      return TRUE;
    }
    case LVM_FINDITEMW: return findItem(window, *list, index, reinterpret_cast<const LVFINDINFOW*>(lParam));
    default:
      platform::traceUnsupported("SysListView32", ("message " + std::to_string(message)).c_str());
      SetLastError(ERROR_NOT_SUPPORTED);
      return 0;
  }
}

std::once_flag s_registered;

// The class may be asked for repeatedly and from several threads; it is registered once. The extra
// bytes hold the ListView pointer.
void registerListView() {
  std::call_once(s_registered, [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = listViewProc;
    windowClass.cbWndExtra = sizeof(void*);
    windowClass.lpszClassName = WC_LISTVIEWW;
    RegisterClassW(&windowClass);
  });
}

}  // namespace

// Only the structure's size is checked; whichever classes it names, the list view is what gets
// registered.
PLATFORM_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  registerListView();
  return TRUE;
}

PLATFORM_API void InitCommonControls(void) { registerListView(); }
