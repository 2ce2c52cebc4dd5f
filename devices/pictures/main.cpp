// tavelo-pictures: the phone's picture browser. It lists the pictures of the camera's DCF folders (phone
// memory and storage card) in a list view, loads the browser-helper objects registered for it and gives each
// its site. "tavelo-pictures choose" is the choose-a-picture dialog: opening a picture (or getting one from a
// helper) prints "chosen: PATH" and ends the program.
//
// Keys: arrows move the current item, action opens it, Escape closes. A tap opens the item under the stylus.
// The browser rebuilds its list when its list-view parent gets message 0x469 (at start, or from
// `devicectl message TaveloPicturesPanel 0x469`).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Installation.h"
#include "platform/commctrl.h"
#include "platform/journal.h"

namespace {

constexpr const WCHAR* kTopClass = u"TaveloPictures";
constexpr const WCHAR* kPanelClass = u"TaveloPicturesPanel";
constexpr UINT kMessageRebuildList = 0x469;
constexpr UINT kMessageFill = WM_USER + 20;
constexpr UINT kMessageBrowserQuery = 0x14FE;
// Sent to the top window when a helper's entry is opened. topProc does nothing with it, so any
// effect comes from code that handles the window's messages ahead of topProc.
constexpr WPARAM kCommandOpenEntry = 4011;
// Hands topProc a picture's path in lParam, as a pointer to zero-terminated text.
constexpr WPARAM kCommandPictureChosen = 4012;
constexpr int kHeaderHeight = 60;
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;

// A picture file. fillPictures puts a copy on the heap for each list item, and the item's data
// points to it.
struct Picture {
  std::u16string path;
  std::u16string name;
};

struct Browser {
  bool chooser = false;
  HWND top = nullptr;
  HWND panel = nullptr;
  HWND list = nullptr;
  // One reference is held for each helper until main releases it after the message loop.
  std::vector<IObjectWithSite*> helpers;
  // Serves two purposes: it owns the Picture objects, and it tells whether an item's data is a
  // Picture at all. Data must be looked up here before it is used as one.
  std::set<Picture*> pictures;  // the browser's own items' data
  int exitCode = 0;
};

Browser s_browser;

std::string utf8(const std::u16string& text) { return platform::utf16ToUtf8(text); }

// ---- The site the helpers get: it gives the list view ----

class Site final : public IOleWindow {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IOleWindow) {
      *object = static_cast<IOleWindow*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    // Helpers can get no more than the window interface from their site; other interfaces are
    // refused with a null pointer.
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_references; }
  // The count is kept but nothing is deleted at zero, because the site is a static object.
  ULONG Release() override { return --m_references; }  // lives as long as the program
  // Gives the list view, not the top window. From it a helper can reach the panel and the top
  // window as its parents.
  HRESULT GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = s_browser.list;
    return *window ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

 private:
  ULONG m_references = 1;
};

Site s_site;

// ---- Pictures of the DCF folders ----

bool endsWith(const std::u16string& text, const std::u16string& tail) {
  // Compares without regard to case, so "IMG.JPG" matches ".jpg". The size test comes first,
  // because the subtraction would wrap round for a text shorter than the tail.
  return text.size() >= tail.size() && w16icmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

// Depth is the number of folder levels still to go down. From a card's root with depth 2, "DCIM"
// is searched with 1 and "100TAVLO" with 0. Files count only when the folder directly holding them
// has a name ending in TAVLO; the starting folder never counts.
void findPictures(const std::u16string& folder, int depth, bool inDcfFolder, std::vector<Picture>& out) {
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((folder + u"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  // Subfolders are collected and searched after this search is closed, so one search handle is
  // open at a time and a folder's own pictures come before those below it.
  std::vector<std::u16string> folders;
  do {
    std::u16string name = found.cFileName;
    if (name == u"." || name == u"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      folders.push_back(name);
    } else if (inDcfFolder && endsWith(name, u".jpg")) {
      out.push_back({folder + u"\\" + name, name});
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  if (depth == 0) return;
  for (const std::u16string& name : folders) findPictures(folder + u"\\" + name, depth - 1, endsWith(name, u"TAVLO"), out);
}

// Phone memory comes first, then the cards in the order they are found, and the list keeps that
// order. A missing folder or card simply adds nothing.
std::vector<Picture> dcfPictures() {
  std::vector<Picture> out;
  WCHAR folder[MAX_PATH] = {};
  if (SHGetSpecialFolderPath(nullptr, folder, CSIDL_MYPICTURES, FALSE)) findPictures(folder, 2, false, out);
  WIN32_FIND_DATAW card{};
  HANDLE cards = FindFirstFlashCard(&card);
  if (cards != INVALID_HANDLE_VALUE) {
    do {
      findPictures(std::u16string(u"\\") + card.cFileName, 2, false, out);
    } while (FindNextFlashCard(cards, &card));
    FindClose(cards);
  }
  return out;
}

// ---- The list ----

// An item whose data is not one of the browser's pictures holds an item record of a helper: a chain of items,
// each starting with its length. Kind 0x1002 names a class (the helper's own entry).
bool isClassEntry(LPARAM data) {
  // Our own pictures are ruled out before any byte is read, since a Picture does not have the
  // layout of an item record. Other data that is not null must point to at least six readable
  // bytes.
  if (!data || s_browser.pictures.count(reinterpret_cast<Picture*>(data))) return false;
  const auto* record = reinterpret_cast<const BYTE*>(data);
  uint16_t length;
  uint32_t kind;
  // The length is in bytes 0 and 1 and the kind in bytes 2 to 5. Copying avoids a misaligned read
  // of the kind.
  std::memcpy(&length, record, sizeof length);
  std::memcpy(&kind, record + 2, sizeof kind);
  return length >= 14 && kind == 0x1002;
}

// Gives 0 when the list has no such item. Callers need no extra check, as 0 is neither a class
// entry nor a known picture.
LPARAM itemData(int index) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  return SendMessageW(s_browser.list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? item.lParam : 0;
}

// Starting at -1 searches from the first item; the result is -1 when nothing has the focus.
int focusedItem() {
  return static_cast<int>(SendMessageW(s_browser.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

void makeCurrent(int index) {
  LVITEMW state{};
  state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
  state.state = 0;
  // Index -1 addresses all items, so the old focus and selection are cleared before the new item
  // gets them.
  SendMessageW(s_browser.list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
  state.state = LVIS_FOCUSED | LVIS_SELECTED;
  SendMessageW(s_browser.list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state));
  SendMessageW(s_browser.list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), 0);
}

void finishWith(const std::u16string& path) {
  // The path may belong to a Picture that is deleted as the list goes away, so it is printed and
  // journaled before the window is destroyed.
  std::printf("chosen: %s\n", utf8(path).c_str());
  std::fflush(stdout);
  platform::journal("pictures.chosen", {{"path", utf8(path)}});
  // Leads to WM_DESTROY in topProc, which posts the quit message that ends main's loop.
  DestroyWindow(s_browser.top);
}

void openItem(int index) {
  if (index < 0) return;
  LPARAM data = itemData(index);
  if (isClassEntry(data)) {
    platform::journal("pictures.open", {{"item", "entry"}});
    // Sent, not posted, so the handler has finished before openItem returns.
    SendMessageW(s_browser.top, WM_COMMAND, kCommandOpenEntry, 0);
    return;
  }
  auto* picture = reinterpret_cast<Picture*>(data);
  // Helper data that is not a class entry ends here. The pointer is only looked up, not followed,
  // until it is known to be ours.
  if (!s_browser.pictures.count(picture)) return;
  platform::journal("pictures.open", {{"item", "picture"}, {"path", utf8(picture->path)}});
  // In the ordinary browser, opening a picture is journaled and has no further effect.
  if (s_browser.chooser) finishWith(picture->path);
}

void fillPictures() {
  for (const Picture& found : dcfPictures()) {
    auto* picture = new Picture(found);
    s_browser.pictures.insert(picture);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // Appending at the current count keeps the items that helpers have already inserted in front
    // of the pictures.
    item.iItem = static_cast<int>(SendMessageW(s_browser.list, LVM_GETITEMCOUNT, 0, 0));
    // The list gets the name for display, and the path is later reached through the item's data.
    item.pszText = picture->name.data();
    item.lParam = reinterpret_cast<LPARAM>(picture);
    SendMessageW(s_browser.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  // A focus that a helper has already set is left alone; otherwise the first item becomes current,
  // so the action key has something to open.
  if (focusedItem() < 0 && SendMessageW(s_browser.list, LVM_GETITEMCOUNT, 0, 0) > 0) makeCurrent(0);
  int count = static_cast<int>(SendMessageW(s_browser.list, LVM_GETITEMCOUNT, 0, 0));
  // "items" includes helper entries and "pictures" does not: one entry and three pictures give 4
  // and 3.
  platform::journal("pictures.list", {platform::journalNumber("items", count),
                                      platform::journalNumber("pictures", static_cast<long long>(s_browser.pictures.size())),
                                      {"first", count > 0 && isClassEntry(itemData(0)) ? "entry" : "picture"}});
  // The top window draws the items, so it is the one to repaint. No erasing is needed because
  // paint fills the whole screen.
  InvalidateRect(s_browser.top, nullptr, FALSE);
}

void loadHelpers() {
  const WCHAR* key = s_browser.chooser ? u"System\\ChoosePicture\\Browser Helper Objects"
                                       : u"System\\Pictures\\Browser Helper Objects";
  HKEY helpers = nullptr;
  // Without the key there are no helpers, and the browser works with pictures alone.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &helpers) != ERROR_SUCCESS) return;
  for (DWORD index = 0;; ++index) {
    WCHAR name[MAX_PATH] = {};
    // Set anew for each key, because RegEnumKeyExW replaces it with the length of the name it
    // found.
    DWORD length = MAX_PATH;
    if (RegEnumKeyExW(helpers, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    CLSID clsid{};
    // The subkey's name is itself the class id. One that cannot be read or created is journaled
    // with its result and skipped, and the rest are still tried.
    HRESULT result = CLSIDFromString(name, &clsid);
    IObjectWithSite* helper = nullptr;
    if (result == S_OK)
      result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite,
                                reinterpret_cast<void**>(&helper));
    platform::journal("pictures.helper", {{"clsid", utf8(name)}, platform::journalNumber("result", result)});
    if (result == S_OK && helper) s_browser.helpers.push_back(helper);
  }
  RegCloseKey(helpers);
}

// ---- Drawing ----

void paintItem(HDC dc, int index, const RECT& cell) {
  LVITEMW item{};
  WCHAR label[MAX_PATH] = {};
  item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
  item.iItem = index;
  item.pszText = label;
  item.cchTextMax = MAX_PATH;
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(s_browser.list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  bool selected = (item.state & LVIS_SELECTED) != 0;
  // A cell from (0, 60) to (120, 180) gives a frame from (8, 66) to (112, 174), a picture area
  // from (12, 70) to (108, 144) and a caption from y 146 to 172.
  RECT box{cell.left + 8, cell.top + 6, cell.right - 8, cell.bottom - 6};
  HBRUSH frame = CreateSolidBrush(selected ? RGB(40, 110, 220) : RGB(70, 70, 70));
  FillRect(dc, &box, frame);
  DeleteObject(frame);
  RECT inner{box.left + 4, box.top + 4, box.right - 4, box.bottom - 30};
  // The same test as in openItem, so what is drawn as a camera also opens as one.
  bool entry = isClassEntry(item.lParam);
  HBRUSH fill = CreateSolidBrush(entry ? RGB(20, 20, 20) : RGB(150, 170, 190));
  FillRect(dc, &inner, fill);
  DeleteObject(fill);
  if (entry) {
    // A camera body with its lens.
    HBRUSH body = CreateSolidBrush(RGB(200, 200, 200));
    HGDIOBJ old = SelectObject(dc, body);
    int cx = (inner.left + inner.right) / 2, cy = (inner.top + inner.bottom) / 2;
    Rectangle(dc, cx - 36, cy - 20, cx + 36, cy + 24);
    // The old brush goes back before the new one is deleted, since a brush must not be deleted
    // while a device context has it selected.
    SelectObject(dc, old);
    DeleteObject(body);
    HBRUSH lens = CreateSolidBrush(RGB(30, 60, 120));
    old = SelectObject(dc, lens);
    Ellipse(dc, cx - 15, cy - 13, cx + 15, cy + 17);
    SelectObject(dc, old);
    DeleteObject(lens);
    // Replaces whatever text the helper gave its item.
    w16sprintf(label, MAX_PATH, u"%s", u"Camera");
  }
  RECT caption{box.left, box.bottom - 28, box.right, box.bottom - 2};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  DrawTextW(dc, label, -1, &caption, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
}

// Draws header and items itself and asks the list view only for its data, scroll position and cell
// rectangles.
void paint(HWND window) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return;
  RECT screen{0, 0, kScreenWidth, kScreenHeight};
  HBRUSH background = CreateSolidBrush(RGB(30, 30, 30));
  FillRect(dc, &screen, background);
  DeleteObject(background);
  RECT header{0, 0, kScreenWidth, kHeaderHeight};
  HBRUSH headerBrush = CreateSolidBrush(RGB(0, 70, 140));
  FillRect(dc, &header, headerBrush);
  DeleteObject(headerBrush);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  DrawTextW(dc, s_browser.chooser ? u"Choose a picture" : u"Pictures", -1, &header,
            DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  int count = static_cast<int>(SendMessageW(s_browser.list, LVM_GETITEMCOUNT, 0, 0));
  int top = static_cast<int>(SendMessageW(s_browser.list, LVM_GETTOPINDEX, 0, 0));
  int perPage = static_cast<int>(SendMessageW(s_browser.list, LVM_GETCOUNTPERPAGE, 0, 0));
  // Draws one page from the top item on, so items scrolled out of view cost nothing.
  for (int i = top; i < count && i < top + perPage; ++i) {
    // On input the left edge says which part of the item is wanted; zero, LVIR_BOUNDS, asks for
    // all of it.
    RECT cell{};
    if (!SendMessageW(s_browser.list, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&cell))) continue;
    // The list's coordinates start below the header, so 60 is added to get those of the top
    // window. itemAt must shift by the same amount, or taps would miss the drawn cells.
    cell.top += kHeaderHeight;
    cell.bottom += kHeaderHeight;
    paintItem(dc, i, cell);
  }
  EndPaint(window, &ps);
}

// ---- Window procedures ----

void moveCurrent(int step) {
  int count = static_cast<int>(SendMessageW(s_browser.list, LVM_GETITEMCOUNT, 0, 0));
  if (count == 0) return;
  int current = focusedItem();
  // Stops at the ends instead of wrapping: with 5 items, item 3 plus a step of 3 gives 4. Without
  // a current item any key goes to the first one.
  int next = current < 0 ? 0 : std::max(0, std::min(count - 1, current + step));
  makeCurrent(next);
}

// Gives -1 for a tap on the header or outside the cells. The right and bottom edges are exclusive,
// so a shared edge belongs to one cell.
int itemAt(int x, int y) {
  int count = static_cast<int>(SendMessageW(s_browser.list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    RECT cell{};
    if (!SendMessageW(s_browser.list, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&cell))) continue;
    cell.top += kHeaderHeight;
    cell.bottom += kHeaderHeight;
    if (x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom) return i;
  }
  return -1;
}

LRESULT CALLBACK topProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      paint(window);
      return 0;
    case kMessageBrowserQuery:
      // 4: is this the ordinary browser (not the chooser)? 6: the helper hands a value we do not use.
      return wParam == 4 ? (s_browser.chooser ? 0 : 1) : 0;
    case WM_COMMAND:
      // The text is read while the message is handled, so the pointer must stay valid until then.
      // finishWith gets its own copy.
      if (wParam == kCommandPictureChosen && lParam && s_browser.chooser) {
        finishWith(reinterpret_cast<const WCHAR*>(lParam));
      }
      return 0;
    case WM_KEYDOWN: {
      // Treats a page as three rows, so up and down move by a third of it: 15 items give steps of
      // 5. At least 1 is used, or the keys would do nothing on a small page.
      int columns = static_cast<int>(SendMessageW(s_browser.list, LVM_GETCOUNTPERPAGE, 0, 0)) / 3;
      if (columns < 1) columns = 1;
      switch (wParam) {
        case 0x25: moveCurrent(-1); break;
        case 0x27: moveCurrent(1); break;
        case 0x26: moveCurrent(-columns); break;
        case 0x28: moveCurrent(columns); break;
        case 0x0D: openItem(focusedItem()); break;
        case 0x1B: PostMessageW(window, WM_CLOSE, 0, 0); break;
        default: break;
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      // Each half of lParam is a signed 16-bit coordinate; the cast keeps 0xFFFF as -1 rather than
      // 65535.
      int index = itemAt(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF));
      if (index >= 0) {
        // Done before the item is opened, because opening a picture in the chooser destroys the
        // window.
        makeCurrent(index);
        openItem(index);
      }
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(s_browser.exitCode);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT CALLBACK panelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kMessageRebuildList:
      // Start again: an empty list, the helpers prepared anew, and the pictures added once this message is done.
      SendMessageW(s_browser.list, LVM_DELETEALLITEMS, 0, 0);
      // The list is already empty here, so whatever a helper inserts while it gets its site comes
      // before the pictures.
      for (IObjectWithSite* helper : s_browser.helpers) helper->SetSite(&s_site);
      PostMessageW(window, kMessageFill, 0, 0);
      return 0;
    case kMessageFill:
      fillPictures();
      return 0;
    case WM_NOTIFY: {
      auto* notice = reinterpret_cast<const NMLISTVIEW*>(lParam);
      // The list notifies its parent, this panel, of each item it drops. That is how a rebuild
      // frees the old pictures.
      if (notice->hdr.code == LVN_DELETEITEM) {
        auto* picture = reinterpret_cast<Picture*>(notice->lParam);
        // erase finds nothing for a helper's data, which is therefore not deleted here and remains
        // the helper's own.
        if (s_browser.pictures.erase(picture)) delete picture;
      }
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  s_browser.chooser = argc > 1 && std::strcmp(argv[1], "choose") == 0;
  // An installation cut short is undone before its registration is read.
  install::recoverInstallation();
  // Must come before loadHelpers, which creates COM objects.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Registers the list view class that is used for the third window below.
  InitCommonControls();
  WNDCLASSW top{};
  top.lpfnWndProc = topProc;
  top.lpszClassName = kTopClass;
  WNDCLASSW panel{};
  panel.lpfnWndProc = panelProc;
  panel.lpszClassName = kPanelClass;
  if (!RegisterClassW(&top) || !RegisterClassW(&panel)) {
    std::fprintf(stderr, "tavelo-pictures: RegisterClassW failed (%u)\n", GetLastError());
    return 1;
  }
  s_browser.top = CreateWindowExW(0, kTopClass, s_browser.chooser ? u"Choose a picture" : u"Pictures", WS_VISIBLE, 0, 0,
                                  kScreenWidth, kScreenHeight, nullptr, nullptr, nullptr, nullptr);
  // The panel fills the area under the header and is the list's parent, so the list's
  // notifications reach panelProc.
  s_browser.panel = CreateWindowExW(0, kPanelClass, u"", WS_CHILD | WS_VISIBLE, 0, kHeaderHeight, kScreenWidth,
                                    kScreenHeight - kHeaderHeight, s_browser.top, nullptr, nullptr, nullptr);
  s_browser.list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_SINGLESEL, 0, 0,
                                   kScreenWidth, kScreenHeight - kHeaderHeight, s_browser.panel, nullptr, nullptr,
                                   nullptr);
  if (!s_browser.top || !s_browser.panel || !s_browser.list) {
    std::fprintf(stderr, "tavelo-pictures: CreateWindowExW failed (%u)\n", GetLastError());
    return 1;
  }
  SetForegroundWindow(s_browser.top);
  loadHelpers();
  // Helpers have their site before the first rebuild message arrives, and that message sets it
  // again. They must therefore accept the same site more than once.
  for (IObjectWithSite* helper : s_browser.helpers) helper->SetSite(&s_site);
  // Returns with the fill message still in the queue, so "pictures.ready" is journaled before the
  // pictures are listed.
  SendMessageW(s_browser.panel, kMessageRebuildList, 0, 0);
  platform::journal("pictures.ready", {{"mode", s_browser.chooser ? "choose" : "browse"},
                                       platform::journalNumber("helpers", static_cast<long long>(s_browser.helpers.size()))});

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);

  // Helpers drop their site and are released before CoUninitialize, which may unload the libraries
  // that hold their code.
  for (IObjectWithSite* helper : s_browser.helpers) {
    helper->SetSite(nullptr);
    helper->Release();
  }
  // Frees what the list did not report as deleted. Pictures freed in panelProc have already left
  // the set, so none is deleted twice.
  for (Picture* picture : s_browser.pictures) delete picture;
  CoUninitialize();
  platform::journal("pictures.end");
  return s_browser.exitCode;
}
