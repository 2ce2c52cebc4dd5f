/*
 * Creates COM objects from class IDs. CoCreateInstance first looks in a process-wide table filled
 * by registerComClass, then, if the context allows in-process servers, in the registry, and last
 * in a fixed list of system servers; the latter two load a library and go through its class
 * factory. The same text form of a class ID serves as the table's key and, through
 * StringFromGUID2, as part of the registry path. Initialisation is only counted, separately for
 * each thread.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/com.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/playback.h"
#include "platform/registry.h"

namespace platform {
namespace {

struct ClassTable {
  std::mutex mutex;
  std::map<std::string, ComCreateFunction> classes;
};

// The table is built on first use, so classes can be registered even from static initialisers in
// other source files.
ClassTable& classTable() {
  static ClassTable table;
  return table;
}

// The text is 36 lower-case characters, which with the terminator fits the 40-byte buffer.
// StringFromGUID2 relies on this length.
std::string key(const CLSID& clsid) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", clsid.Data1, clsid.Data2,
                clsid.Data3, clsid.Data4[0], clsid.Data4[1], clsid.Data4[2], clsid.Data4[3], clsid.Data4[4],
                clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
  return text;
}

thread_local int t_initCount = 0;

int hexValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Moves p past the digits it accepts and leaves it on the first bad character. The terminator
// counts as bad, so a short string is not read beyond its end.
bool readHex(const WCHAR*& p, int digits, uint32_t& out) {
  out = 0;
  for (int i = 0; i < digits; ++i) {
    int v = hexValue(*p);
    if (v < 0) return false;
    out = (out << 4) | static_cast<uint32_t>(v);
    ++p;
  }
  return true;
}

using GetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);

// Loads a server's library (kept loaded: there is no unloading of unused servers) and has its class factory
// create the object.
HRESULT createFromServerLibrary(const WCHAR* library, REFCLSID clsid, REFIID iid, void** object) {
  HMODULE module = LoadLibraryW(library);
  if (!module) return CO_E_DLLNOTFOUND;
  auto getClassObject = reinterpret_cast<GetClassObjectFunction>(GetProcAddressW(module, u"DllGetClassObject"));
  if (!getClassObject) {
    FreeLibrary(module);
    return CO_E_ERRORINDLL;
  }
  IClassFactory* factory = nullptr;
  HRESULT result = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  // A success code with a null factory is also treated as a failure and reported as E_NOINTERFACE.
  if (result < 0 || !factory) {
    FreeLibrary(module);
    return result < 0 ? result : E_NOINTERFACE;
  }
  result = factory->CreateInstance(nullptr, iid, object);
  // Only the factory is released. The module stays loaded because the new object's code lives in
  // it.
  factory->Release();
  return result;
}

// An in-process server registered under HKEY_CLASSES_ROOT "CLSID\{...}\InprocServer32".
HRESULT createFromRegisteredServer(REFCLSID clsid, REFIID iid, void** object) {
  WCHAR name[40];
  if (!StringFromGUID2(clsid, name, 40)) return REGDB_E_CLASSNOTREG;
  std::u16string keyName = std::u16string(u"CLSID\\") + name + u"\\InprocServer32";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
  WCHAR path[MAX_PATH + 1] = {};
  DWORD type = 0;
  // One WCHAR is held back, so even a value that fills the rest leaves path[MAX_PATH] for the
  // terminator written below.
  DWORD size = sizeof(path) - sizeof(WCHAR);
  LONG read = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(key);
  // An unusable value counts as not registered, which lets CoCreateInstance go on to the system
  // servers.
  if (read != ERROR_SUCCESS || type != REG_SZ || size < sizeof(WCHAR)) return REGDB_E_CLASSNOTREG;
  path[size / sizeof(WCHAR)] = 0;
  return createFromServerLibrary(path, clsid, iid, object);
}

// The phone's own in-process servers, present on every device without a registration: a module of the
// device's module folders.
struct SystemServer {
  const CLSID* clsid;
  const WCHAR* module;
};
constexpr SystemServer kSystemServers[] = {
    {&CLSID_FilterGraph, u"PlaybackGraph"},
};

HRESULT createFromSystemServer(REFCLSID clsid, REFIID iid, void** object) {
  for (const SystemServer& server : kSystemServers)
    if (*server.clsid == clsid) return createFromServerLibrary(server.module, clsid, iid, object);
  return REGDB_E_CLASSNOTREG;
}

}  // namespace

void registerComClass(const CLSID& clsid, ComCreateFunction create) {
  ClassTable& table = classTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  // Registering the same class ID again replaces the earlier create function.
  table.classes[key(clsid)] = create;
}

}  // namespace platform

PLATFORM_API HRESULT CoInitializeEx(LPVOID, DWORD) {
  // The first call on a thread returns S_OK and nested ones S_FALSE, which is also a success code.
  return ++platform::t_initCount == 1 ? S_OK : S_FALSE;
}

PLATFORM_API HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

PLATFORM_API void CoUninitialize(void) {
  // The count stops at 0, so a surplus call does not upset the next CoInitializeEx.
  if (platform::t_initCount > 0) --platform::t_initCount;
}

PLATFORM_API HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // The function pointer is copied under the lock but called after it is released, so a create
  // function may itself create or register classes without deadlocking.
  platform::ComCreateFunction create = nullptr;
  {
    platform::ClassTable& table = platform::classTable();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.classes.find(platform::key(clsid));
    if (it != table.classes.end()) create = it->second;
  }
  if (create) return create(iid, object);
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  const HRESULT registered = platform::createFromRegisteredServer(clsid, iid, object);
  // Any other result is final: a registered server that fails to load is reported, not replaced by
  // a system server.
  if (registered != REGDB_E_CLASSNOTREG) return registered;
  return platform::createFromSystemServer(clsid, iid, object);
}

PLATFORM_API HRESULT CLSIDFromString(LPCWSTR text, CLSID* clsid) {
  constexpr HRESULT kClassString = static_cast<HRESULT>(0x800401F3u);
  if (!text || !clsid) return E_INVALIDARG;
  const WCHAR* p = text;
  uint32_t d1, d2, d3, b;
  CLSID out{};
  // The checks short-circuit at the first mismatch, so parsing stops at an early terminator. The
  // caller's clsid is written only once the whole text has been accepted.
  if (*p++ != u'{' || !platform::readHex(p, 8, d1) || *p++ != u'-' || !platform::readHex(p, 4, d2) ||
      *p++ != u'-' || !platform::readHex(p, 4, d3) || *p++ != u'-')
    return kClassString;
  out.Data1 = d1;
  out.Data2 = static_cast<uint16_t>(d2);
  out.Data3 = static_cast<uint16_t>(d3);
  for (int i = 0; i < 8; ++i) {
    // The last dash stands after the second byte of Data4: in "0405-060708090A0B" the bytes 04 and
    // 05 come before it.
    if (i == 2 && *p++ != u'-') return kClassString;
    if (!platform::readHex(p, 2, b)) return kClassString;
    out.Data4[i] = static_cast<uint8_t>(b);
  }
  if (*p++ != u'}' || *p != 0) return kClassString;
  *clsid = out;
  return S_OK;
}

PLATFORM_API int StringFromGUID2(REFGUID guid, LPWSTR buffer, int count) {
  // 36 characters, two braces and the terminator make 39, which is also the value returned on
  // success.
  if (!buffer || count < 39) return 0;
  std::string text = "{" + platform::key(guid) + "}";
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<WCHAR>(text[i]);
  buffer[text.size()] = 0;
  return static_cast<int>(text.size() + 1);
}

// A request for 0 bytes still allocates one, so null means only that memory ran out.
PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }
PLATFORM_API void CoTaskMemFree(LPVOID memory) { std::free(memory); }
