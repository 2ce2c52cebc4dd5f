// Common controls: the list-view control ("SysListView32") with the messages the device's programs use.
//
// Items carry a label, an image index, a state (LVIS_FOCUSED, LVIS_SELECTED and the state-image bits) and an
// item data value (lParam) that the control keeps but never reads. The control lays its items out in a grid
// (icon styles LVS_ICON, LVS_SMALLICON) or in rows (LVS_REPORT, LVS_LIST) of its client area and scrolls by
// whole rows.
//
// Differs from Win32: the control draws nothing on the screen by itself (the program that shows it reads its
// items and paints them); no columns, sub-items, label editing, image lists or sorting. Every deleted item is
// reported to the parent with LVN_DELETEITEM, also when the parent answers LVN_DELETEALLITEMS with TRUE and
// when the control is destroyed, so whoever owns an item's data can free it. Messages not listed below
// answer 0 with ERROR_NOT_SUPPORTED and a trace line.
#pragma once

#include <cstddef>

#include "platform/types.h"

#define WC_LISTVIEWW u"SysListView32"

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
using LPINITCOMMONCONTROLSEX = INITCOMMONCONTROLSEX*;
#define ICC_LISTVIEW_CLASSES 0x00000001

// Registers the list-view class for the process (again: no effect). FALSE for a record of another size.
PLATFORM_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
PLATFORM_API void InitCommonControls(void);

// ---- Styles (the low two bits are the view) ----
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004

// ---- Item record ----
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008

#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_STATEIMAGEMASK 0xF000

struct LVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
using LPLVITEMW = LVITEMW*;

// ---- Find record (LVM_FINDITEMW) ----
#define LVFI_PARAM 0x0001
#define LVFI_STRING 0x0002
#define LVFI_NEARESTXY 0x0040

struct LVFINDINFOW {
  UINT flags;
  LPCWSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
};
using LPLVFINDINFOW = LVFINDINFOW*;
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(LVFINDINFOW) == 24);
#endif

// ---- Messages ----
#define LVM_FIRST 0x1000
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)       // -> count
#define LVM_DELETEITEM (LVM_FIRST + 8)         // wParam index -> TRUE / FALSE
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)     // -> TRUE
#define LVM_GETNEXTITEM (LVM_FIRST + 12)       // wParam start (-1: from the first), lParam LVNI_* -> index or -1
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)     // wParam index: scrolls the fewest rows that show it
#define LVM_SCROLL (LVM_FIRST + 20)            // lParam pixels down (rounded to rows)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)   // -> items fully visible
#define LVM_GETTOPINDEX (LVM_FIRST + 39)       // -> index of the first visible item (0 when empty)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)      // wParam index (-1: every item), lParam LVITEMW (state, stateMask)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)      // wParam index, lParam mask -> state AND mask
#define LVM_GETITEMW (LVM_FIRST + 75)          // lParam LVITEMW (iItem, mask; text copied to pszText)
#define LVM_SETITEMW (LVM_FIRST + 76)          // lParam LVITEMW
#define LVM_INSERTITEMW (LVM_FIRST + 77)       // lParam LVITEMW -> index or -1
#define LVM_FINDITEMW (LVM_FIRST + 83)         // wParam start (-1: from the first), lParam LVFINDINFOW -> index or -1
#define LVM_GETITEMRECT (LVM_FIRST + 14)       // wParam index, lParam RECT (left = LVIR_BOUNDS) -> TRUE / FALSE

#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002

// ---- Notifications (WM_NOTIFY to the parent) ----
#ifndef WM_NOTIFY
#define WM_NOTIFY 0x004E
#endif
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
using LPNMHDR = NMHDR*;

struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
using LPNMLISTVIEW = NMLISTVIEW*;

#define LVN_FIRST (0U - 100U)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
