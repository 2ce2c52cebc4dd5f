// The camera extension as a picture browser uses it: registered, created through COM, given its site, and
// driven by the browser's rebuild and open messages.
//
// The test program runs on an image of its own: the extension's library, a stand-in camera library that
// answers capture requests as the device value "fakecamera.answer" says, and a Snapstart program that does
// nothing.
#include <windows.h>

#include <ostream>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CameraEntry.h"
#include "platform/commctrl.h"
#include "platform/device.h"
#include "platform/journal.h"
#include "testsupport/TestDevice.h"

namespace {

namespace fs = std::filesystem;

// Builds the folder tree that the platform takes for its image and device storage, once for the
// whole program, and removes it at the end. The tests share this storage, so device values set by
// one test are still there for the next.
class ImageAndDevice : public testing::Environment {
 public:
  // Runs before any test touches the platform, which reads the image folder once.
  void SetUp() override {
    m_root = testsupport::makeTemporaryFolder("pixhook");
    ASSERT_FALSE(m_root.empty());
    fs::path app = m_root / "image" / "Program Files" / "TaveloCamera";
    fs::create_directories(app);
    fs::create_directories(m_root / "image" / "Windows");
    // Copies: the module loader refuses a link that leads out of the image.
    fs::copy_file(PIXHOOK_LIBRARY, app / "libPixhook.so");
    fs::copy_file(STAND_IN_CAMERA_LIBRARY, app / "libTaveloCamera.so");
    testsupport::writeFile(app / "Snapstart", "#!/bin/sh\nexit 0\n");
    // The script must be executable, or the test that opens the camera entry in an ordinary
    // browser could not see its process start.
    fs::permissions(app / "Snapstart", fs::perms::owner_all);
    // The folder is complete before the variable names it, and the variable is set before the
    // first platform call below.
    setenv("TAVELO_IMAGE_ROOT", (m_root / "image").c_str(), 1);
    setenv("DEVICE_DISPLAY", "none", 1);
    fs::create_directories(m_root / "device");
    platform::setDeviceRootForTesting(m_root / "device");
  }
  void TearDown() override {
    // The error-code overload keeps a failed removal from throwing out of the tear-down; the
    // result is deliberately dropped.
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }
  const fs::path& root() const { return m_root; }

 private:
  fs::path m_root;
};

// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the object and deletes it.
const auto* const s_environment = testing::AddGlobalTestEnvironment(new ImageAndDevice());

// {0C1173F9-B1A9-483B-9F1C-EA5A1E1241E5}
constexpr CLSID kHelperClassId = {0x0C1173F9, 0xB1A9, 0x483B, {0x9F, 0x1C, 0xEA, 0x5A, 0x1E, 0x12, 0x41, 0xE5}};

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using NoArguments = HRESULT (*)();

// ---- A small picture browser: top window T, list-view parent P, list view W ----

struct Browser;
// The window procedures find the test's browser through this pointer. While it is null they pass
// everything to the default procedure.
Browser* s_browser = nullptr;

// State of the one open browser, shared by the window procedures, which record messages in it, and
// the test, which sets its answers and reads the records. The windows and the helper are created
// and released by the fixture, not by this type.
struct Browser {
  HWND top = nullptr;
  HWND panel = nullptr;
  HWND list = nullptr;
  IObjectWithSite* helper = nullptr;
  IUnknown* site = nullptr;
  bool ordinary = true;         // what the browser answers to 0x14FE with wParam 4
  // What the browser does with 0x469: rebuild its list (and prepare the helper again), only prepare the
  // helper again, or nothing.
  enum class OnRebuild { Rebuild, PrepareOnly, Nothing } onRebuild = OnRebuild::Rebuild;
  int picturesOnRebuild = 0;
  std::vector<std::pair<WPARAM, LPARAM>> panelCommands;
  std::vector<WPARAM> queries;
  bool queryPointerHeldZero = false;
  std::u16string chosenPath;
  int chosenCount = 0;
  int closeCount = 0;

  // Empties the list, inserts the pictures with item data 1000, 1001 and so on, then gives the
  // helper its site again, which prepares it for a new camera entry. On the first call from
  // openBrowser there is no helper yet, so only pictures are inserted.
  void rebuild() {
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < picturesOnRebuild; ++i) {
      LVITEMW item{};
      item.mask = LVIF_PARAM;
      item.iItem = i;
      item.lParam = 1000 + i;
      SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    if (helper) helper->SetSite(site);
  }
};

LRESULT CALLBACK topProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Browser* browser = s_browser;
  if (browser && message == 0x14FE) {
    browser->queries.push_back(wParam);
    // This query carries a pointer to a DWORD. The flag becomes true only if the pointer is
    // non-null and the value is zero on arrival.
    if (wParam == 6) browser->queryPointerHeldZero = lParam && *reinterpret_cast<DWORD*>(lParam) == 0;
    return wParam == 4 && browser->ordinary ? 1 : 0;
  }
  if (browser && message == WM_COMMAND && wParam == 4012) {
    // The path is copied while the message is being handled, because lParam points to the sender's
    // text.
    browser->chosenPath = reinterpret_cast<const WCHAR*>(lParam);
    ++browser->chosenCount;
    return 0;
  }
  if (browser && message == WM_CLOSE) {
    ++browser->closeCount;
    // Swallowing WM_CLOSE keeps the window alive, since the default procedure would destroy it.
    // Tests can therefore count closes and still look at the list and the properties afterwards.
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK panelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Browser* browser = s_browser;
  if (browser && message == 0x469) {
    if (browser->onRebuild == Browser::OnRebuild::Rebuild) browser->rebuild();
    // Unlike rebuild(), this does not check the helper for null, so the mode may be chosen only
    // after openBrowser has created it.
    if (browser->onRebuild == Browser::OnRebuild::PrepareOnly) browser->helper->SetSite(browser->site);
    // A distinctive result, so a test can tell that the browser's own answer came back through the
    // extension's hook.
    return 77;
  }
  // Commands are noted and still go on to the default procedure.
  if (browser && message == WM_COMMAND) browser->panelCommands.emplace_back(wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

// The site handed to the helper, giving it the list window through IOleWindow. Its count starts at
// 1 for the fixture, and Release never deletes the object, so closeBrowser can still read the
// count and detect a reference that was kept or released once too often.
class Site final : public IOleWindow {
 public:
  explicit Site(HWND window) : m_window(window) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IOleWindow) {
      *object = static_cast<IOleWindow*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  HRESULT GetWindow(HWND* window) override {
    *window = m_window;
    return m_window ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  ULONG references = 1;

 private:
  HWND m_window;
};

// What the extension asks the list view, recorded by a subclass of it.
struct ListQuery {
  UINT message;
  WPARAM wParam;
  UINT findFlags;  // LVM_FINDITEMW: the record's flags
};
std::vector<ListQuery> s_listQueries;
// The list view's own procedure, saved when openBrowser subclasses it. There is a single slot, so
// only one recorded list can be open at a time.
WNDPROC s_listProc = nullptr;

// Notes the two messages that can ask for the current item and forwards everything to the original
// procedure, so the list behaves as usual. The find flags are copied at once because the record
// behind lParam belongs to the caller; for the other message lParam is not read as a pointer.
LRESULT CALLBACK recordingListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == LVM_FINDITEMW || message == LVM_GETTOPINDEX)
    s_listQueries.push_back({message, wParam, message == LVM_FINDITEMW ? reinterpret_cast<const LVFINDINFOW*>(lParam)->flags : 0});
  return CallWindowProcW(s_listProc, window, message, wParam, lParam);
}

// Handles what is already queued and returns without waiting. Tests call it before checking
// effects that arrive as posted messages, such as the WM_CLOSE after a failed capture.
void pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Loads the extension afresh for each test and reaches it only through its four exported
// functions. A test then calls openBrowser to build the windows and attach the helper, sends
// messages to them, and leaves closing and the leak checks to TearDown.
class PixhookTest : public testing::Test {
 protected:
  void SetUp() override {
    // Device values outlive a test, so the language, the hidden modules and the camera's answer
    // are put back to their defaults here, before the library is loaded.
    platform::DeviceState::instance().setUiLanguage(0x0409);
    platform::DeviceState::instance().setValue("modules.hidden", "");
    platform::DeviceState::instance().setValue("fakecamera.answer", "ok");
    module = LoadLibraryW(u"\\Program Files\\TaveloCamera\\Pixhook.dll");
    ASSERT_NE(module, nullptr) << GetLastError();
    getClassObject = reinterpret_cast<GetClassObject>(GetProcAddressW(module, u"DllGetClassObject"));
    canUnloadNow = reinterpret_cast<NoArguments>(GetProcAddressW(module, u"DllCanUnloadNow"));
    registerServer = reinterpret_cast<NoArguments>(GetProcAddressW(module, u"DllRegisterServer"));
    unregisterServer = reinterpret_cast<NoArguments>(GetProcAddressW(module, u"DllUnregisterServer"));
    ASSERT_TRUE(getClassObject && canUnloadNow && registerServer && unregisterServer);
    InitCommonControls();
    // Window classes last for the whole process while the fixture is made anew for each test, so
    // they are registered only once.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW top{};
      top.lpfnWndProc = topProc;
      top.lpszClassName = u"TestBrowser";
      RegisterClassW(&top);
      WNDCLASSW panel{};
      panel.lpfnWndProc = panelProc;
      panel.lpszClassName = u"TestBrowserPanel";
      RegisterClassW(&panel);
      registered = true;
    }
  }
  void TearDown() override {
    // The windows and the helper must go before the check below, since a live helper makes the
    // library answer S_FALSE, and before FreeLibrary, because the hooked windows still run code
    // inside the library.
    closeBrowser();
    // TearDown also runs when an assertion in SetUp failed, so there may be no library to ask or
    // free.
    if (!module) return;
    EXPECT_EQ(canUnloadNow(), S_OK) << "an object of the extension was left alive";
    FreeLibrary(module);
  }

  void openBrowser(DWORD view = LVS_REPORT, int pictures = 0) {
    // Set before the windows are created, so their procedures can already reach the browser's
    // state.
    s_browser = &browser;
    browser.top = CreateWindowExW(0, u"TestBrowser", u"Pictures", 0, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
    browser.panel = CreateWindowExW(0, u"TestBrowserPanel", u"", WS_CHILD, 0, 40, 800, 440, browser.top, nullptr,
                                    nullptr, nullptr);
    browser.list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | view, 0, 0, 800, 400, browser.panel, nullptr,
                                   nullptr, nullptr);
    ASSERT_TRUE(browser.top && browser.panel && browser.list);
    // The recorder goes in before the helper exists, so it sees the helper's queries from the
    // first SetSite on.
    s_listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(browser.list, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(recordingListProc)));
    s_listQueries.clear();
    browser.picturesOnRebuild = pictures;
    // Runs while the helper is still null, so the list gets its pictures and no camera entry.
    browser.rebuild();
    site = new Site(browser.list);
    browser.site = site;
    ASSERT_EQ(createHelper(reinterpret_cast<void**>(&browser.helper)), S_OK);
    // Comes last because the helper finds the browser's windows through the site; after this call
    // the top window and the panel are hooked.
    ASSERT_EQ(browser.helper->SetSite(site), S_OK);
  }

  // Closes in the order the hooks need: the windows are destroyed while the helper is still alive,
  // queued messages are drained, and only then is the helper released. After that the site's count
  // must be back at 1. A second call finds everything null and does nothing, so a test may close
  // the browser itself before TearDown does.
  void closeBrowser() {
    if (browser.top) DestroyWindow(browser.top);
    pump();
    if (browser.helper) browser.helper->Release();
    browser = Browser{};
    s_browser = nullptr;
    if (site) {
      EXPECT_EQ(site->references, 1u) << "the extension kept or over-released its site";
      delete site;
      site = nullptr;
    }
  }

  // Asks the library directly for its class factory, so the tests that use this don't depend on
  // registration. The factory is released on success and on failure of CreateInstance, leaving the
  // caller with the helper's reference alone.
  HRESULT createHelper(void** object) {
    IClassFactory* factory = nullptr;
    HRESULT result = getClassObject(kHelperClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (result != S_OK) return result;
    result = factory->CreateInstance(nullptr, IID_IObjectWithSite, object);
    factory->Release();
    return result;
  }

  LRESULT rebuild(LPARAM lParam = 0) { return SendMessageW(browser.panel, 0x469, 0, lParam); }
  int count() { return static_cast<int>(SendMessageW(browser.list, LVM_GETITEMCOUNT, 0, 0)); }
  // Reads the item data as a pointer, which is valid only for the camera entry. Pictures hold
  // plain numbers such as 1000, which must not be dereferenced.
  const BYTE* itemData(int index) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    SendMessageW(browser.list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return reinterpret_cast<const BYTE*>(item.lParam);
  }
  UINT state(int index) {
    return static_cast<UINT>(SendMessageW(browser.list, LVM_GETITEMSTATE, index, LVIS_FOCUSED | LVIS_SELECTED));
  }
  // A missing property reads as 0, the same as one that stores zero.
  uintptr_t topProperty(const WCHAR* name) { return reinterpret_cast<uintptr_t>(GetPropW(browser.top, name)); }

  HMODULE module = nullptr;
  GetClassObject getClassObject = nullptr;
  NoArguments canUnloadNow = nullptr;
  NoArguments registerServer = nullptr;
  NoArguments unregisterServer = nullptr;
  Browser browser;
  Site* site = nullptr;
};

// ---- COM ----

TEST_F(PixhookTest, ClassObjectRefusesNullOutAndOtherClasses) {
  EXPECT_EQ(getClassObject(kHelperClassId, IID_IClassFactory, nullptr), E_INVALIDARG);
  // Starts from a non-null value so that the check for null proves the call cleared it, rather
  // than left it alone.
  void* object = reinterpret_cast<void*>(1);
  // An interface ID passed as the class ID serves as a class that this library does not offer.
  EXPECT_EQ(getClassObject(IID_IUnknown, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  object = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject(kHelperClassId, IID_IObjectWithSite, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(PixhookTest, LiveFactoriesAndHelpersKeepTheLibraryLoaded) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(kHelperClassId, IID_IUnknown, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  // The aggregation check needs only some non-null outer object, and the factory is at hand.
  IUnknown* outer = factory;
  void* object = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IObjectWithSite, nullptr), E_INVALIDARG);
  EXPECT_EQ(factory->CreateInstance(outer, IID_IObjectWithSite, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  // No matching unlock follows, yet the last check expects S_OK: unloading is expected to depend
  // on live objects, not on this lock.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  IObjectWithSite* helper = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IObjectWithSite, reinterpret_cast<void**>(&helper)), S_OK);
  // From here the helper is the only live object, so the S_FALSE that follows is due to it alone.
  factory->Release();
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  void* noSite = reinterpret_cast<void*>(1);
  EXPECT_EQ(helper->GetSite(IID_IUnknown, &noSite), E_FAIL);
  EXPECT_EQ(noSite, nullptr);
  EXPECT_EQ(helper->GetSite(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(helper->SetSite(nullptr), E_INVALIDARG);
  helper->Release();
  EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(PixhookTest, RegisteredServerIsCreatedThroughTheRegistry) {
  void* object = nullptr;
  // Removes any earlier registration, so the creation that follows must fail. It has to succeed
  // even when nothing was registered.
  ASSERT_EQ(unregisterServer(), S_OK);
  EXPECT_EQ(CoCreateInstance(kHelperClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite, &object),
            REGDB_E_CLASSNOTREG);
  ASSERT_EQ(registerServer(), S_OK);
  WCHAR value[MAX_PATH] = {};
  DWORD size = sizeof value;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{0C1173F9-B1A9-483B-9F1C-EA5A1E1241E5}\\InprocServer32", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(value), u"\\Program Files\\TaveloCamera\\Pixhook.dll");
  EXPECT_EQ(size, (w16len(value) + 1) * sizeof(WCHAR)) << "stored with its terminator";
  // RegQueryValueExW replaced the size with the bytes it stored, so the buffer's full size is
  // given again before the next query.
  size = sizeof value;
  ASSERT_EQ(RegQueryValueExW(key, u"ThreadingModel", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(value), u"Free");
  RegCloseKey(key);
  for (const WCHAR* path : {u"System\\Pictures\\Browser Helper Objects\\{0C1173F9-B1A9-483b-9F1C-EA5A1E1241E5}",
                            u"System\\ChoosePicture\\Browser Helper Objects\\{0C1173F9-B1A9-483b-9F1C-EA5A1E1241E5}"}) {
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS);
    size = sizeof value;
    // This value is literally named Default, unlike the key's unnamed value that the null name
    // reads above.
    ASSERT_EQ(RegQueryValueExW(key, u"Default", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(value), u"Camera Extension");
    RegCloseKey(key);
  }

  ASSERT_EQ(CoCreateInstance(kHelperClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite, &object), S_OK);
  static_cast<IObjectWithSite*>(object)->Release();
  ASSERT_EQ(unregisterServer(), S_OK);
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{0C1173F9-B1A9-483B-9F1C-EA5A1E1241E5}", 0, KEY_READ, &key),
            ERROR_SUCCESS);
}

// ---- The camera entry ----

TEST_F(PixhookTest, RebuildInsertsTheCameraEntryWithItsItemRecord) {
  openBrowser(LVS_REPORT, 3);
  EXPECT_EQ(topProperty(u"CAMERA_COUNTS"), 0u);
  // The parameter is chosen so that both parts of its split at bit 28 are non-zero: the low 28
  // bits hold 5 and the bits above them hold 1.
  EXPECT_EQ(rebuild(0x10000005), 77) << "the browser's own answer is passed back";
  ASSERT_EQ(count(), 4);
  const BYTE* item = itemData(3);
  ASSERT_NE(item, nullptr);
  // The fields are copied out with memcpy because the record is packed: its 4-byte values sit at
  // offsets 2, 6 and 10, which are not aligned for direct access.
  uint16_t length;
  uint32_t kind, value, reserved;
  std::memcpy(&length, item, 2);
  std::memcpy(&kind, item + 2, 4);
  std::memcpy(&value, item + 6, 4);
  std::memcpy(&reserved, item + 10, 4);
  // The length counts from the start of the record and includes itself. The fields take 14 bytes
  // and the 38 characters of the class ID another 76, up to offset 90; the zero that ends the data
  // follows at offset 94.
  EXPECT_EQ(length, 94);
  EXPECT_EQ(kind, 0x1002u);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(reserved, 0u);
  std::u16string classId(reinterpret_cast<const char16_t*>(item + 14), 38);
  EXPECT_EQ(classId, u"{030D681B-1DFC-4bd0-A72A-A9B3CCCDA653}");
  uint16_t end;
  std::memcpy(&end, item + 94, 2);
  EXPECT_EQ(end, 0);

  EXPECT_EQ(topProperty(u"CAMERA_COUNTS"), 1u);
  auto* entry = reinterpret_cast<const pixhook::CameraEntry*>(topProperty(u"CAMERA_DEVICES"));
  ASSERT_NE(entry, nullptr);
  uint32_t blockSize;
  std::memcpy(&blockSize, entry->block, 4);
  EXPECT_EQ(blockSize, 1584u);
  EXPECT_EQ(std::u16string(entry->name), u"Camera");
  EXPECT_EQ(std::u16string(entry->classId), u"{030D681B-1DFC-4bd0-A72A-A9B3CCCDA653}");
  // The entry and the list item share one record rather than holding a copy each, which is why its
  // lifetime matters in the tests on closing and on a second SetSite.
  EXPECT_EQ(entry->item, item);
  EXPECT_EQ(entry->next, nullptr);

  // The rebuild's parameter, split at bit 28, goes to the list-view parent as a command.
  ASSERT_EQ(browser.panelCommands.size(), 1u);
  EXPECT_EQ(browser.panelCommands[0], (std::pair<WPARAM, LPARAM>{5, 1}));
}

TEST_F(PixhookTest, MessageHandledWithoutRebuildInsertsNothing) {
  openBrowser(LVS_REPORT, 2);
  rebuild();
  ASSERT_EQ(count(), 3);
  // The browser now answers the message without giving the helper its site again. The count stays
  // at 3, and the one command recorded is still that of the first rebuild.
  browser.onRebuild = Browser::OnRebuild::Nothing;
  rebuild();
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(browser.panelCommands.size(), 1u);
}

TEST_F(PixhookTest, SecondSetSiteHooksNothingTwiceButClearsTheEntries) {
  openBrowser(LVS_REPORT, 0);
  // Read after openBrowser, so these are already the hooked procedures; a second SetSite has to
  // leave exactly these in place.
  LONG_PTR topProcedure = GetWindowLongPtrW(browser.top, GWL_WNDPROC);
  LONG_PTR panelProcedure = GetWindowLongPtrW(browser.panel, GWL_WNDPROC);
  rebuild();
  ASSERT_EQ(count(), 1);
  // Called outside the rebuild message, so the old entries are dropped and no new one is inserted
  // until the next rebuild.
  ASSERT_EQ(browser.helper->SetSite(site), S_OK);
  EXPECT_EQ(GetWindowLongPtrW(browser.top, GWL_WNDPROC), topProcedure);
  EXPECT_EQ(GetWindowLongPtrW(browser.panel, GWL_WNDPROC), panelProcedure);
  EXPECT_EQ(topProperty(u"CAMERA_DEVICES"), 0u);
  EXPECT_EQ(topProperty(u"CAMERA_COUNTS"), 0u);
  // The list view still holds the old item, and its record is still readable.
  uint16_t length;
  std::memcpy(&length, itemData(0), 2);
  EXPECT_EQ(length, 94);
  rebuild();
  EXPECT_EQ(count(), 1) << "the rebuild removed the old entry and inserted a new one";
}

TEST_F(PixhookTest, ClosedBrowserFreesEntriesButNotTheRecordTheListStillHolds) {
  openBrowser(LVS_REPORT, 1);
  rebuild();
  ASSERT_EQ(count(), 2);
  // The browser swallows the close, so the windows and the list survive and the item can still be
  // examined.
  SendMessageW(browser.top, WM_CLOSE, 0, 0);
  EXPECT_EQ(browser.closeCount, 1);
  EXPECT_EQ(topProperty(u"CAMERA_DEVICES"), 0u);
  uint32_t kind;
  // Reading the kind at offset 2 shows that the record is still there although the entry is gone.
  // Deleting the item below is the point where the list gives it up.
  std::memcpy(&kind, itemData(1) + 2, 4);
  EXPECT_EQ(kind, 0x1002u);
  EXPECT_TRUE(SendMessageW(browser.list, LVM_DELETEITEM, 1, 0));
}

TEST_F(PixhookTest, DestroyedBrowserGetsItsProceduresBackAndKeepsNoProperties) {
  openBrowser(LVS_REPORT, 0);
  rebuild();
  // The messages are sent by hand instead of calling DestroyWindow, so the handles stay valid and
  // their procedures and properties can be read afterwards. closeBrowser destroys the windows for
  // real.
  HWND top = browser.top;
  HWND panel = browser.panel;
  // Destroying the windows runs the hooks' clean-up; the sanitizer build sees any record left behind.
  SendMessageW(top, WM_DESTROY, 0, 0);
  SendMessageW(panel, WM_DESTROY, 0, 0);
  EXPECT_EQ(GetWindowLongPtrW(top, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(topProc));
  EXPECT_EQ(GetWindowLongPtrW(panel, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(panelProc));
  for (const WCHAR* name : {u"Original CallBack for BHO", u"Original CallBack Function", u"CAMERA_DEVICES", u"CAMERA_COUNTS"})
    EXPECT_EQ(GetPropW(top, name), nullptr);
  EXPECT_EQ(GetPropW(panel, u"Listview Window Handle"), nullptr);
  // The browser was opened without pictures, so an empty list means that the camera item is gone.
  EXPECT_EQ(count(), 0) << "the camera item left the list before the parent lost its hook";
}

struct LanguageRow {
  const char* name;
  uint16_t language;
  const char16_t* entryName;
};
void PrintTo(const LanguageRow& row, std::ostream* out) { *out << row.name; }

class PixhookLanguageTest : public PixhookTest, public testing::WithParamInterface<LanguageRow> {};

// The language is changed after SetUp has reset it and before the helper exists, so the entry is
// created under the new one. Two Portuguese variants with different names show that the whole
// language ID counts, not just its primary part, and Japanese expects the same name as English.
TEST_P(PixhookLanguageTest, EntryIsNamedInTheUiLanguage) {
  platform::DeviceState::instance().setUiLanguage(GetParam().language);
  openBrowser();
  rebuild();
  auto* entry = reinterpret_cast<const pixhook::CameraEntry*>(topProperty(u"CAMERA_DEVICES"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std::u16string(entry->name), GetParam().entryName);
}

INSTANTIATE_TEST_SUITE_P(Languages, PixhookLanguageTest,
                         testing::Values(LanguageRow{"BrazilianPortuguese", 0x0416, u"Câmera"},
                                         LanguageRow{"Portuguese", 0x0816, u"Câmara"},
                                         LanguageRow{"French", 0x040C, u"Caméra"},
                                         LanguageRow{"Italian", 0x0410, u"Fotocamera"},
                                         LanguageRow{"Finnish", 0x040B, u"Kamera"},
                                         LanguageRow{"Japanese", 0x0411, u"Camera"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The current item ----

struct CurrentRow {
  const char* name;
  DWORD view;
  int pictures;
  int selected;  // the one item selected and focused after the insertion
  UINT query;    // how the extension asks for the current item
};
void PrintTo(const CurrentRow& row, std::ostream* out) { *out << row.name; }

class PixhookCurrentItemTest : public PixhookTest, public testing::WithParamInterface<CurrentRow> {};

// The camera entry goes in last, yet the item that was current before it should end up selected.
// With five pictures that is item 0 and the camera at index 5 stays plain; with none, item 0 is
// the camera itself.
TEST_P(PixhookCurrentItemTest, CurrentItemEndsSelectedAndFocused) {
  const CurrentRow& row = GetParam();
  openBrowser(row.view, row.pictures);
  // Opening the browser may already have queried the list, and only the queries made during the
  // rebuild message are counted.
  s_listQueries.clear();
  SendMessageW(browser.panel, 0x469, 0, 0);
  ASSERT_EQ(count(), row.pictures + 1);
  pump();
  for (int i = 0; i < count(); ++i)
    EXPECT_EQ(state(i), i == row.selected ? static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED) : 0u) << "item " << i;
  // Once before the insertion (to clear the current item) and once after (to select it).
  ASSERT_EQ(s_listQueries.size(), 2u);
  for (const ListQuery& query : s_listQueries) {
    EXPECT_EQ(query.message, row.query);
    if (row.query == LVM_FINDITEMW) {
      EXPECT_EQ(query.wParam, static_cast<WPARAM>(-1));
      EXPECT_EQ(query.findFlags, static_cast<UINT>(LVFI_NEARESTXY));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Views, PixhookCurrentItemTest,
                         testing::Values(CurrentRow{"EmptyReportSelectsTheCamera", LVS_REPORT, 0, 0, LVM_GETTOPINDEX},
                                         CurrentRow{"EmptyIconsSelectTheCamera", LVS_ICON, 0, 0, LVM_FINDITEMW},
                                         CurrentRow{"ReportTopItem", LVS_REPORT, 5, 0, LVM_GETTOPINDEX},
                                         CurrentRow{"ListTopItem", LVS_LIST, 5, 0, LVM_GETTOPINDEX},
                                         CurrentRow{"IconsNearestTheCorner", LVS_ICON, 7, 0, LVM_FINDITEMW},
                                         CurrentRow{"SmallIconsNearestTheCorner", LVS_SMALLICON, 3, 0, LVM_FINDITEMW}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PixhookTest, CurrentItemFollowsTheScrollPosition) {
  // Report view: the top index; icon view: the item nearest the top-left corner. This browser keeps its
  // pictures over the rebuild (it only prepares the helper again), so the scroll position stays.
  for (DWORD view : {static_cast<DWORD>(LVS_REPORT), static_cast<DWORD>(LVS_ICON)}) {
    openBrowser(view, 30);
    // In report view 240 pixels are six rows of 40, so item 6 is on top. In icon view they are two
    // rows of 120 with four columns, so it is item 8.
    SendMessageW(browser.list, LVM_SCROLL, 0, 240);
    int expected = static_cast<int>(SendMessageW(browser.list, LVM_GETTOPINDEX, 0, 0));
    // Without a real scroll the expected item would be 0, and the test could pass without showing
    // that the position is followed.
    ASSERT_GT(expected, 0);
    browser.onRebuild = Browser::OnRebuild::PrepareOnly;
    SendMessageW(browser.panel, 0x469, 0, 0);
    ASSERT_EQ(count(), 31);
    EXPECT_EQ(state(expected), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED)) << "view " << view;
    EXPECT_EQ(state(30), 0u);
    // Closing inside the loop resets the browser's state, including onRebuild, so the second view
    // starts from a fresh browser.
    closeBrowser();
  }
}

// ---- Opening the camera entry ----

TEST_F(PixhookTest, OrdinaryBrowserStartsTheCameraProgram) {
  openBrowser();
  browser.ordinary = true;
  std::string journal = platform::journalPath();
  EXPECT_EQ(SendMessageW(browser.top, WM_COMMAND, 4011, 0), 1);
  // The extension first asks with 4, and the answer 1 marks the browser as ordinary; the query
  // with 6 follows on that path.
  EXPECT_EQ(browser.queries, (std::vector<WPARAM>{4, 6}));
  EXPECT_TRUE(browser.queryPointerHeldZero);
  std::ifstream in(journal);
  std::string line, started;
  // The journal is read from its beginning and may hold earlier entries, so the last process line
  // is the one kept.
  while (std::getline(in, line))
    if (line.find("\"process\"") != std::string::npos) started = line;
  // The journal writes each backslash of the path as two, and the C++ literal doubles them again.
  EXPECT_NE(started.find("\\\\Program Files\\\\TaveloCamera\\\\Snapstart.exe"), std::string::npos) << started;
  EXPECT_NE(started.find("started"), std::string::npos) << started;
  EXPECT_EQ(browser.chosenCount, 0);
}

struct ChooserRow {
  const char* name;
  const char* answer;      // what the camera answers, or "hidden" when no camera library is installed
  LRESULT result;          // what the open command returns
  int chosen;              // 4012 commands to the browser
  int closes;              // WM_CLOSE posted to the browser
};
void PrintTo(const ChooserRow& row, std::ostream* out) { *out << row.name; }

class PixhookChooserTest : public PixhookTest, public testing::WithParamInterface<ChooserRow> {};

// With the browser not ordinary, opening the entry asks the camera library for a picture instead
// of starting the program. A capture returns 1 and sends the path to the browser, a cancel returns
// 1 and changes nothing, and a failure or a missing library returns 0 and closes the browser.
TEST_P(PixhookChooserTest, ChooserAsksForOnePicture) {
  const ChooserRow& row = GetParam();
  if (std::string(row.answer) == "hidden")
    platform::DeviceState::instance().setValue("modules.hidden", "TaveloCamera");
  else
    platform::DeviceState::instance().setValue("fakecamera.answer", row.answer);
  // Emptied first, so a request left by an earlier test can't satisfy the comparison below.
  platform::DeviceState::instance().setValue("fakecamera.request", "");
  openBrowser();
  browser.ordinary = false;
  EXPECT_EQ(SendMessageW(browser.top, WM_COMMAND, 4011, 0), row.result);
  // The close is posted rather than sent, so it reaches the browser's count only once the queue is
  // drained.
  pump();
  EXPECT_EQ(browser.chosenCount, row.chosen);
  EXPECT_EQ(browser.closeCount, row.closes);
  if (row.chosen) {
    EXPECT_EQ(browser.chosenPath, u"\\My Documents\\My Pictures\\chosen.jpg");
  }
  // When the library is hidden it is never called, so no request is recorded to compare.
  if (std::string(row.answer) != "hidden") {
    platform::DeviceState& device = platform::DeviceState::instance();
    EXPECT_EQ(device.value("fakecamera.request"), "2 1 640x480 60 0");
    EXPECT_EQ(device.value("fakecamera.size"), std::to_string(kCameraCaptureStandardSize));
    EXPECT_EQ(device.value("fakecamera.owner"), std::to_string(reinterpret_cast<uintptr_t>(browser.top)));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, PixhookChooserTest,
                         testing::Values(ChooserRow{"Captured", "ok", 1, 1, 0},
                                         ChooserRow{"Cancelled", "cancel", 1, 0, 0},
                                         ChooserRow{"Failed", "fail", 0, 0, 1},
                                         ChooserRow{"NoCameraInstalled", "hidden", 0, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
