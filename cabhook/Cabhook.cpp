// The camera package's setup library: after installation it seeds the names of the camera folders in the
// camera's settings key, the phone-memory folder in the device's language and "DCIM" on the memory card.
#include <windows.h>

#include <cstring>

#include "CameraName.h"
#include "platform/setup.h"

#define CABHOOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const WCHAR* kSettingsKey = u"Software\\Pelmora\\Camera";
constexpr DWORD kQueryBytes = 510;

// Writes `text` as the value `name` when the value is missing or holds another text. A value that does not fit
// the query buffer, or any other failure to read it, leaves it alone.
void seedValue(const WCHAR* name, const WCHAR* text) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, 0, nullptr, &key, &disposition) !=
      ERROR_SUCCESS)
    return;
  // One unit more than the query may fill, so a value stored without its terminator still ends.
  WCHAR current[kQueryBytes / sizeof(WCHAR) + 1];
  std::memset(current, 0, sizeof current);
  DWORD type = 0;
  DWORD size = kQueryBytes;
  LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(current), &size);
  bool write = false;
  if (result == ERROR_FILE_NOT_FOUND) {
    write = true;
  } else if (result == ERROR_SUCCESS) {
    current[(size <= kQueryBytes ? size : kQueryBytes) / sizeof(WCHAR)] = 0;
    write = w16cmp(current, text) != 0;
  }
  if (write) {
    DWORD bytes = static_cast<DWORD>((w16len(text) + 1) * sizeof(WCHAR));
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
  }
  RegCloseKey(key);
}

}  // namespace

// Install_Init, Uninstall_Init and Uninstall_Exit are one function that uses none of its arguments: nothing to
// do, continue (every answer that means so is 0).
CABHOOK_EXPORT int Install_Init(HWND, BOOL, BOOL, LPCWSTR) { return codeINSTALL_INIT_CONTINUE; }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattribute-alias"
CABHOOK_EXPORT int Uninstall_Init(HWND, LPCWSTR) __attribute__((alias("Install_Init")));
CABHOOK_EXPORT int Uninstall_Exit(HWND) __attribute__((alias("Install_Init")));
#pragma GCC diagnostic pop

CABHOOK_EXPORT int Install_Exit(HWND, LPCWSTR, WORD, WORD, WORD, WORD, WORD) {
  seedValue(u"PROPERTY_INTERNAL_CAMERA_DIRECTORY", shellintegration::localizedCameraName(GetSystemDefaultUILanguage()));
  seedValue(u"PROPERTY_EXTERNAL_CAMERA_DIRECTORY", u"DCIM");
  return codeINSTALL_EXIT_DONE;
}
