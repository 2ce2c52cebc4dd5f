// The picture browser's camera extension: a browser-helper object that adds a camera entry to the browser's
// list of pictures and starts the camera, or asks for a picture, when the user opens it.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "CameraEntry.h"
#include "CameraName.h"
#include "platform/commctrl.h"

// C linkage keeps the names undecorated, so that they can be found by name in the library.
#define PIXHOOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace pixhook {
namespace {

// {0C1173F9-B1A9-483B-9F1C-EA5A1E1241E5}
constexpr CLSID kHelperClassId = {0x0C1173F9, 0xB1A9, 0x483B, {0x9F, 0x1C, 0xEA, 0x5A, 0x1E, 0x12, 0x41, 0xE5}};
// The same id as kHelperClassId, as text: registration writes this one and DllGetClassObject
// compares the other, so they must change together.
constexpr const WCHAR* kHelperClassIdText = u"{0C1173F9-B1A9-483b-9F1C-EA5A1E1241E5}";
constexpr const WCHAR* kHelperName = u"Camera Extension";

// The top window is hooked twice, by topWindowHook and by closeHook, and each needs its own
// property for the procedure it replaced. The list view's parent uses kPropHook for
// listParentHook.
constexpr const WCHAR* kPropTopHook = u"Original CallBack for BHO";
constexpr const WCHAR* kPropHook = u"Original CallBack Function";
constexpr const WCHAR* kPropListView = u"Listview Window Handle";
// Both sit on the top window: the head of the CameraEntry chain, which owns the entries, and the
// count that also serves as a mark during a rebuild.
constexpr const WCHAR* kPropDevices = u"CAMERA_DEVICES";
constexpr const WCHAR* kPropCounts = u"CAMERA_COUNTS";

// The browser's private messages.
constexpr UINT kMessageRebuildList = 0x469;
constexpr UINT kMessageBrowserQuery = 0x14FE;
constexpr WPARAM kCommandOpenCameraEntry = 4011;
constexpr WPARAM kCommandPictureChosen = 4012;
// Travels in the lParam of the rebuild message: 0x10000005 becomes a WM_COMMAND with wParam 5 and
// lParam 1, plain 5 one with wParam 5 and lParam 0.
constexpr LPARAM kRebuildFlagBit = 1 << 28;

HMODULE s_module = nullptr;
// Counts helpers and class factories together; DllCanUnloadNow refuses while it is above zero.
std::atomic<long> s_liveObjects{0};

// Item records that a list view holds as item data. They are freed once the list view has deleted the item
// (it tells the list-view parent), never while it may still read them.
std::set<BYTE*>& itemsInLists() {
  static std::set<BYTE*> s_items;
  return s_items;
}

std::u16string programFilesFolder() {
  WCHAR folder[MAX_PATH] = {};
  if (!SHGetSpecialFolderPath(nullptr, folder, CSIDL_PROGRAM_FILES, FALSE) || !folder[0])
    return u"\\Program Files";
  return folder;
}

// ---- Camera-entry records ----

void freeEntries(HWND top) {
  auto* entry = reinterpret_cast<CameraEntry*>(GetPropW(top, kPropDevices));
  while (entry) {
    // Read before the entry is deleted, as the link goes with it.
    CameraEntry* next = entry->next;
    // An item record still in the list view is freed when the list view deletes its item.
    if (entry->item && !itemsInLists().count(entry->item)) LocalFree(entry->item);
    delete entry;
    entry = next;
  }
  // Null in both properties is what listParentHook takes as the sign that the helper was prepared
  // anew.
  SetPropW(top, kPropDevices, nullptr);
  SetPropW(top, kPropCounts, nullptr);
}

// The list view's item that the browser treats as current.
int currentItem(HWND listView) {
  // Icon views have no meaningful top index, so there the item nearest to the zeroed point (0, 0)
  // is searched for; the other views report their first visible item. An empty list can give -1.
  DWORD view = static_cast<DWORD>(GetWindowLongW(listView, GWL_STYLE)) & LVS_TYPEMASK;
  if (view == LVS_ICON || view == LVS_SMALLICON) {
    LVFINDINFOW find{};
    find.flags = LVFI_NEARESTXY;
    return static_cast<int>(SendMessageW(listView, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
  }
  return static_cast<int>(SendMessageW(listView, LVM_GETTOPINDEX, 0, 0));
}

void setCurrentItemState(HWND listView, UINT state) {
  int current = currentItem(listView);
  LVITEMW item{};
  // The mask lets just the focus and selection bits through, so 0xFFFFFFFC clears both: its two
  // lowest bits are 0.
  item.state = state;
  item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
  // The widening through INT_PTR keeps -1 intact, which the list view reads as "all items".
  SendMessageW(listView, LVM_SETITEMSTATE, static_cast<WPARAM>(static_cast<INT_PTR>(current)),
               reinterpret_cast<LPARAM>(&item));
  // Posted, so redrawing is switched on when the list view takes the message from its queue, not
  // in the middle of this call.
  PostMessageW(listView, WM_SETREDRAW, 1, 0);
}

// Adds the camera entry after a rebuild. The entry goes into the top window's property and the
// item record into the list view as item data; then the browser gets the command carried by the
// rebuild message. Expects both properties to be clear, because it overwrites them without freeing
// what they held.
void insertCameraEntry(HWND parent, HWND top, LPARAM rebuildParam) {
  HWND listView = reinterpret_cast<HWND>(GetPropW(parent, kPropListView));
  auto* entry = new (std::nothrow) CameraEntry();
  BYTE* item = buildItemRecord(kCameraEntryClassId);
  // Either allocation may have failed alone, so whichever succeeded is given back, and the list
  // stays without a camera entry.
  if (!entry || !item) {
    delete entry;
    if (item) LocalFree(item);
    return;
  }
  std::memset(entry, 0, sizeof *entry);
  uint32_t size = kEntryBlockBytes;
  std::memcpy(entry->block, &size, sizeof size);

  // Takes focus and selection off the current item while the list changes; the last line of this
  // method sets them again on whichever item is current by then.
  setCurrentItemState(listView, 0xFFFFFFFCu);

  setLastItemValue(item, kItemRecordBytes, 0);
  w16sprintf(entry->classId, MAX_PATH, u"%s", kCameraEntryClassId);
  w16sprintf(entry->name, MAX_PATH, u"%s", shellintegration::localizedCameraName(GetSystemDefaultUILanguage()));
  entry->item = item;
  SetPropW(top, kPropDevices, reinterpret_cast<HANDLE>(entry));
  SetPropW(top, kPropCounts, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(1)));

  LVITEMW record{};
  record.mask = LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
  // The item count as index appends the entry behind the pictures.
  record.iItem = static_cast<int>(SendMessageW(listView, LVM_GETITEMCOUNT, 0, 0));
  record.iSubItem = 0;
  record.state = 0;
  record.stateMask = LVIS_STATEIMAGEMASK;
  record.iImage = 0;
  record.lParam = reinterpret_cast<LPARAM>(item);
  // The record now has two holders, the entry and the list view. It joins the set only if the
  // insertion worked; otherwise freeEntries does not find it there and frees it with the entry.
  if (SendMessageW(listView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&record)) >= 0) itemsInLists().insert(item);

  SendMessageW(parent, WM_COMMAND, static_cast<WPARAM>(rebuildParam & ~kRebuildFlagBit),
               (rebuildParam & kRebuildFlagBit) ? 1 : 0);
  setCurrentItemState(listView, LVIS_FOCUSED | LVIS_SELECTED);
}

// Deletes this list view's camera items, so their records are freed while the parent is still hooked.
void deleteOwnItems(HWND listView) {
  // Works on a copy, because deleting an item notifies the parent at once and itemDeleted then
  // erases from the real set during this loop.
  std::set<BYTE*> mine = itemsInLists();
  for (BYTE* item : mine) {
    LVFINDINFOW find{};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(item);
    LRESULT index = SendMessageW(listView, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find));
    // Records held by other list views are not found here (index -1) and stay as they are.
    if (index >= 0) SendMessageW(listView, LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
  }
}

// An item the list view deleted: if it was the camera entry's, its record goes now.
void itemDeleted(HWND top, const NMLISTVIEW* notice) {
  auto* item = reinterpret_cast<BYTE*>(notice->lParam);
  // Nothing is erased for an ordinary picture or a record already freed, and its item data must
  // not be touched.
  if (!itemsInLists().erase(item)) return;
  // Entries lose their pointer before the memory goes, or freeEntries would free the record a
  // second time. When the top window's entries are gone already, the loop has nothing to do and
  // the record is still freed.
  for (auto* entry = top ? reinterpret_cast<CameraEntry*>(GetPropW(top, kPropDevices)) : nullptr; entry;
       entry = entry->next)
    if (entry->item == item) entry->item = nullptr;
  LocalFree(item);
}

// ---- Hooks ----

LRESULT CALLBACK listParentHook(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
  // Read into a local first, so that the original procedure can still be called after the property
  // is removed.
  auto stored = reinterpret_cast<WNDPROC>(GetPropW(parent, kPropHook));
  HWND top = GetParent(parent);
  if (!stored) return DefWindowProcW(parent, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY: {
      if (HWND listView = reinterpret_cast<HWND>(GetPropW(parent, kPropListView))) deleteOwnItems(listView);
      SetWindowLongPtrW(parent, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(stored));
      RemovePropW(parent, kPropHook);
      RemovePropW(parent, kPropListView);
      return CallWindowProcW(stored, parent, message, wParam, lParam);
    }
    case kMessageRebuildList: {
      // Plants a mark before the browser acts. A rebuild that reaches SetSite runs prepareList,
      // whose freeEntries clears it; if the mark still stands after the call, no entry is added.
      SetPropW(top, kPropCounts, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(1)));
      LRESULT result = CallWindowProcW(stored, parent, message, wParam, lParam);
      // Both properties are clear again only when the browser rebuilt its list and prepared the helper anew.
      if (!GetPropW(top, kPropCounts) && !GetPropW(top, kPropDevices)) insertCameraEntry(parent, top, lParam);
      return result;
    }
    case WM_NOTIFY: {
      // The browser handles the notice first, because it may still read the item's record, which
      // itemDeleted frees afterwards.
      LRESULT result = CallWindowProcW(stored, parent, message, wParam, lParam);
      auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // NMLISTVIEW begins with an NMHDR, so once the code is known the same pointer can be read as
      // the larger structure.
      if (header && header->code == LVN_DELETEITEM) itemDeleted(top, reinterpret_cast<const NMLISTVIEW*>(lParam));
      return result;
    }
    default:
      return CallWindowProcW(stored, parent, message, wParam, lParam);
  }
}

LRESULT CALLBACK closeHook(HWND top, UINT message, WPARAM wParam, LPARAM lParam) {
  auto stored = reinterpret_cast<WNDPROC>(GetPropW(top, kPropHook));
  if (!stored) return DefWindowProcW(top, message, wParam, lParam);
  if (message == WM_DESTROY) {
    // Puts back what closeHook replaced, normally topWindowHook, which then gets this same
    // WM_DESTROY through the call at the end and unhooks itself in turn.
    SetWindowLongPtrW(top, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(stored));
    RemovePropW(top, kPropHook);
    // A browser destroyed without being closed first would otherwise keep its records for good.
    freeEntries(top);
    RemovePropW(top, kPropDevices);
    RemovePropW(top, kPropCounts);
  } else if (message == WM_CLOSE) {
    // Item records still in the list view survive this, and are freed when its items are deleted.
    // A later WM_DESTROY finds the property null and frees nothing twice.
    freeEntries(top);
  }
  return CallWindowProcW(stored, top, message, wParam, lParam);
}

// Decides by the browser's answer to query 4: nonzero starts the camera program and does not wait
// for it, zero means a picture is wanted, so the system's capture dialog runs with this window as
// owner.
LRESULT openCameraEntry(HWND top) {
  LRESULT ordinaryBrowser = SendMessageW(top, kMessageBrowserQuery, 4, 0);
  DWORD unused = 0;
  SendMessageW(top, kMessageBrowserQuery, 6, reinterpret_cast<LPARAM>(&unused));
  if (ordinaryBrowser) {
    std::u16string program = programFilesFolder() + u"\\TaveloCamera\\Snapstart.exe";
    PROCESS_INFORMATION process{};
    if (CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process)) {
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
    }
    return 1;
  }
  SHCAMERACAPTURE request{};
  request.cbSize = kCameraCaptureStandardSize;
  request.hwndOwner = top;
  request.StillQuality = 2;
  request.VideoTypes = 1;
  request.nResolutionWidth = 640;
  request.nResolutionHeight = 480;
  request.nVideoTimeLimit = 60;
  request.Mode = 0;
  HRESULT result = SHCameraCapture(&request);
  if (result == S_OK) {
    // Must be sent, not posted: the file name lies in a local structure that is gone once this
    // function returns.
    SendMessageW(top, WM_COMMAND, kCommandPictureChosen, reinterpret_cast<LPARAM>(request.szFile));
    return 1;
  }
  // S_FALSE means that the user cancelled, and the browser stays open. Other results close it, by
  // a posted message so that this command is finished first.
  if (result == S_FALSE) return 1;
  PostMessageW(top, WM_CLOSE, 0, 0);
  return 0;
}

LRESULT CALLBACK topWindowHook(HWND top, UINT message, WPARAM wParam, LPARAM lParam) {
  auto stored = reinterpret_cast<WNDPROC>(GetPropW(top, kPropTopHook));
  if (!stored) return DefWindowProcW(top, message, wParam, lParam);
  // The whole wParam is compared, so the notification code in its upper half must be 0. The
  // command ends here and is not passed on to the browser.
  if (message == WM_COMMAND && wParam == kCommandOpenCameraEntry) return openCameraEntry(top);
  if (message == WM_DESTROY) {
    SetWindowLongPtrW(top, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(stored));
    RemovePropW(top, kPropTopHook);
    std::printf("Pixhook: SetSite - Window hijack removed. Handle=%d\n",
                static_cast<int>(reinterpret_cast<intptr_t>(top)));
  }
  return CallWindowProcW(stored, top, message, wParam, lParam);
}

HRESULT siteWindow(IUnknown* site, HWND* window) {
  // The site's first operation after the three of IUnknown gives its window.
  *window = nullptr;
  return static_cast<IOleWindow*>(site)->GetWindow(window);
}

// Hooks the two windows above the site's list view, its parent and the top window, and drops the
// camera entries of the list before. It adds no entry itself; listParentHook does that once the
// rebuild message has been handled.
HRESULT prepareList(IUnknown* site) {
  if (!site) return E_INVALIDARG;
  HWND listView = nullptr;
  HRESULT result = siteWindow(site, &listView);
  if (result < 0) return result;
  HWND parent = GetParent(listView);
  HWND top = GetParent(parent);
  if (!parent || !top) return E_FAIL;
  freeEntries(top);
  // A window is hooked once. Hooking it again would store the hook as its own predecessor, and
  // each message would then call itself without end.
  if (!GetPropW(parent, kPropHook)) {
    LONG_PTR old = SetWindowLongPtrW(parent, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(listParentHook));
    SetPropW(parent, kPropHook, reinterpret_cast<HANDLE>(old));
    SetPropW(parent, kPropListView, reinterpret_cast<HANDLE>(listView));
  }
  // SetSite puts topWindowHook in place before coming here, so on a fresh window closeHook lies
  // over it and sees messages first.
  if (!GetPropW(top, kPropHook)) {
    LONG_PTR old = SetWindowLongPtrW(top, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(closeHook));
    SetPropW(top, kPropHook, reinterpret_cast<HANDLE>(old));
  }
  return S_OK;
}

// ---- COM objects ----

class HelperObject final : public IObjectWithSite {
 public:
  // A new object starts with no references, so whoever creates it must call AddRef before anything
  // that may call Release.
  HelperObject() { ++s_liveObjects; }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IObjectWithSite) {
      *object = static_cast<IObjectWithSite*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override {
    ULONG left = --m_references;
    if (left == 0) {
      // The helper holds one reference on its site from SetSite until a new site replaces it or
      // the helper goes.
      if (m_site) m_site->Release();
      --s_liveObjects;
      delete this;
    }
    return left;
  }

  HRESULT SetSite(IUnknown* site) override {
    std::puts("Pixhook: SetSite Called");
    // The new site is taken before the old one is let go: they may be the same object.
    if (site) site->AddRef();
    if (m_site) m_site->Release();
    m_site = site;
    HWND listView = nullptr;
    if (m_site && siteWindow(m_site, &listView) >= 0 && listView) {
      HWND top = GetParent(GetParent(listView));
      // The property belongs to the window, not to this object, so a second helper in the same
      // browser does not hook it again.
      if (top && !GetPropW(top, kPropTopHook)) {
        LONG_PTR old = SetWindowLongPtrW(top, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(topWindowHook));
        SetPropW(top, kPropTopHook, reinterpret_cast<HANDLE>(old));
        std::printf("Pixhook: SetSite - Window hijacked. Old handle=%d\n", static_cast<int>(old));
      }
    }
    // With a null site the old one is already released; prepareList then hooks nothing and answers
    // E_INVALIDARG.
    return prepareList(m_site);
  }

  HRESULT GetSite(REFIID iid, void** site) override {
    if (!site) return E_POINTER;
    if (m_site) return m_site->QueryInterface(iid, site);
    *site = nullptr;
    return E_FAIL;
  }

 private:
  // Private, so that the object can be neither placed on the stack nor deleted from outside;
  // Release is the way it ends.
  ~HelperObject() = default;
  ULONG m_references = 0;
  IUnknown* m_site = nullptr;
};

class ClassFactory final : public IClassFactory {
 public:
  ClassFactory() { ++s_liveObjects; }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override {
    ULONG left = --m_references;
    if (left == 0) {
      --s_liveObjects;
      delete this;
    }
    return left;
  }

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* helper = new (std::nothrow) HelperObject();
    if (!helper) return E_OUTOFMEMORY;
    // Holds the object during the query. On success the count goes 1, 2 and back to 1, which is
    // the caller's reference.
    helper->AddRef();
    HRESULT result = helper->QueryInterface(iid, object);
    helper->Release();  // deletes it when the interface was not answered
    return result;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  ~ClassFactory() = default;
  ULONG m_references = 0;
};

LONG setString(HKEY key, const WCHAR* name, const WCHAR* text) {
  // The size is in bytes and includes the closing zero: "Free" takes (4 + 1) * 2 = 10.
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>((w16len(text) + 1) * sizeof(WCHAR)));
}

// `format` must hold exactly one %s, which receives the helper's class id; `name` and `text` are
// the value written under that key.
LONG createKeyWithString(HKEY root, const WCHAR* format, const WCHAR* name, const WCHAR* text) {
  WCHAR keyName[256];
  if (w16sprintf(keyName, 256, format, kHelperClassIdText) < 0) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  LONG result = RegCreateKeyExW(root, keyName, 0, nullptr, 0, 0, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return result;
  result = setString(key, name, text);
  RegCloseKey(key);
  return result;
}

}  // namespace

BYTE* buildItemRecord(const WCHAR* classId) {
  CLSID parsed{};
  // The text is checked before memory is taken, so a bad class id leaves nothing to free.
  if (!classId || CLSIDFromString(classId, &parsed) != S_OK) return nullptr;
  auto* item = static_cast<BYTE*>(LocalAlloc(LPTR, kItemRecordBytes));
  if (!item) return nullptr;
  // One item fills the record: length at 0, kind at 2, value at 6, class id from 14 to 14 + 40 * 2
  // = 94. The last two bytes stay zero from LPTR and form the zero length that ends the chain.
  uint16_t length = kCameraItemLength;
  uint32_t kind = kItemKindClassId;
  std::memcpy(item, &length, sizeof length);
  std::memcpy(item + kItemKindOffset, &kind, sizeof kind);
  // A class id in braces has 38 units, so two zero units remain behind it and the text is
  // terminated.
  size_t units = std::min(w16len(classId), kItemClassIdUnits);
  std::memcpy(item + kItemClassIdOffset, classId, units * sizeof(WCHAR));
  return item;
}

void setLastItemValue(BYTE* chain, size_t bytes, uint32_t value) {
  if (!chain || bytes < sizeof(uint16_t)) return;
  // SIZE_MAX stands for "no item found", since 0 is the offset of the first item.
  size_t last = SIZE_MAX;
  size_t at = 0;
  // For the camera's record: length 94 at 0 makes 0 the last item, then the zero at 94 ends the
  // walk. A length that leads past `bytes` ends it as well, and since zero stops the loop, each
  // round moves forward.
  while (at + sizeof(uint16_t) <= bytes) {
    uint16_t length;
    std::memcpy(&length, chain + at, sizeof length);
    if (length == 0) break;
    last = at;
    at += length;
  }
  // The value is the furthest field touched, ending 10 bytes into the item, so this one test also
  // covers the length and kind read below.
  if (last == SIZE_MAX || last + kItemValueOffset + sizeof(uint32_t) > bytes) return;
  uint16_t length;
  uint32_t kind;
  std::memcpy(&length, chain + last, sizeof length);
  std::memcpy(&kind, chain + last + kItemKindOffset, sizeof kind);
  // A class-id item counts only with the camera's length, a value item with any length. The fields
  // are copied with memcpy because their offsets need not be aligned.
  if ((length == kCameraItemLength && kind == kItemKindClassId) || kind == kItemKindValue)
    std::memcpy(chain + last + kItemValueOffset, &value, sizeof value);
}

}  // namespace pixhook

PIXHOOK_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Nothing here is done per thread, so the notices about threads starting and ending are turned
    // off.
    DisableThreadLibraryCalls(module);
    pixhook::s_module = module;
  }
  return TRUE;
}

PIXHOOK_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (!(clsid == pixhook::kHelperClassId)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) pixhook::ClassFactory();
  if (!factory) return E_OUTOFMEMORY;
  factory->AddRef();
  HRESULT result = factory->QueryInterface(iid, object);
  factory->Release();  // deletes it when the interface was not answered
  return result;
}

PIXHOOK_EXPORT HRESULT DllCanUnloadNow() { return pixhook::s_liveObjects.load() > 0 ? S_FALSE : S_OK; }

// Registers the helper in two steps: the COM class with the library's path and threading model,
// then the helper's id under the two browsers that load such objects. The path is the fixed
// install folder, so the library has to be there.
PIXHOOK_EXPORT HRESULT DllRegisterServer() {
  using namespace pixhook;
  std::u16string library = programFilesFolder() + u"\\TaveloCamera\\Pixhook.dll";
  WCHAR keyName[256];
  if (w16sprintf(keyName, 256, u"\\CLSID\\%s", kHelperClassIdText) < 0) return E_FAIL;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName, 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  // A null name writes the key's default value, where COM looks for the class name and, under
  // InprocServer32, for the library path.
  bool failed = setString(key, nullptr, kHelperName) != ERROR_SUCCESS;
  HKEY server = nullptr;
  if (!failed && RegCreateKeyExW(key, u"InprocServer32", 0, nullptr, 0, 0, nullptr, &server, nullptr) == ERROR_SUCCESS) {
    failed = setString(server, nullptr, library.c_str()) != ERROR_SUCCESS ||
             setString(server, u"ThreadingModel", u"Free") != ERROR_SUCCESS;
    RegCloseKey(server);
  } else {
    failed = true;
  }
  RegCloseKey(key);
  if (failed) return E_FAIL;
  createKeyWithString(HKEY_LOCAL_MACHINE, u"System\\Pictures\\Browser Helper Objects\\%s", u"Default", kHelperName);
  LONG last = createKeyWithString(HKEY_LOCAL_MACHINE, u"System\\ChoosePicture\\Browser Helper Objects\\%s", u"Default",
                                  kHelperName);
  return last == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// Removes what DllRegisterServer wrote.
PIXHOOK_EXPORT HRESULT DllUnregisterServer() {
  using namespace pixhook;
  WCHAR keyName[256];
  bool failed = false;
  // The subkey comes before its parent, so this also works where RegDeleteKeyW refuses a key that
  // still has subkeys.
  const WCHAR* keys[][2] = {{u"\\CLSID\\%s\\InprocServer32", nullptr}, {u"\\CLSID\\%s", nullptr}};
  for (auto& entry : keys) {
    w16sprintf(keyName, 256, entry[0], kHelperClassIdText);
    LONG result = RegDeleteKeyW(HKEY_CLASSES_ROOT, keyName);
    // A key that is already gone counts as removed, so unregistering twice succeeds; after a real
    // failure the remaining keys are still tried.
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) failed = true;
  }
  for (const WCHAR* format : {u"System\\Pictures\\Browser Helper Objects\\%s", u"System\\ChoosePicture\\Browser Helper Objects\\%s"}) {
    w16sprintf(keyName, 256, format, kHelperClassIdText);
    LONG result = RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyName);
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) failed = true;
  }
  return failed ? E_FAIL : S_OK;
}
