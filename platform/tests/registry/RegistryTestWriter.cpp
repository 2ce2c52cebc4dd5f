// A second process of the device for the registry tests.
//   registry_test_writer DIR set NAME VALUE   writes HKLM\Test\Notify NAME = VALUE (REG_DWORD) and exits
//   registry_test_writer DIR stream           writes HKLM\Test\Crash "vN" = N for N = 0, 1, 2 ... and prints N
//                                             after each write has returned, until it is killed
//   registry_test_writer DIR many PREFIX COUNT writes HKLM\Test\Many PREFIXn = n for n < COUNT and exits
//   registry_test_writer DIR batches          writes HKLM\Test\Batch "bN_0" ... "bN_9" = N in one RegSetValuesW
//                                             for N = 0, 1, 2 ... and prints N after each call has returned, until
//                                             it is killed
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal/Device.h"
#include "platform/registry.h"
#include "platform/wstring.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  platform::setDeviceRootForTesting(argv[1]);
  std::string mode = argv[2];
  HKEY key = nullptr;
  if (mode == "set" && argc == 5) {
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Test\\Notify", 0, nullptr, 0, 0, nullptr, &key, nullptr)) return 1;
    std::u16string name = platform::utf8ToUtf16(argv[3]);
    DWORD value = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 0));
    LONG rc = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    return rc == ERROR_SUCCESS ? 0 : 1;
  }
  if (mode == "many" && argc == 5) {
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Test\\Many", 0, nullptr, 0, 0, nullptr, &key, nullptr)) return 1;
    DWORD count = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 0));
    for (DWORD n = 0; n < count; ++n) {
      std::u16string name = platform::utf8ToUtf16(argv[3] + std::to_string(n));
      if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4) != ERROR_SUCCESS)
        return 1;
    }
    return 0;
  }
  if (mode == "batches") {
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Test\\Batch", 0, nullptr, 0, 0, nullptr, &key, nullptr)) return 1;
    for (DWORD n = 0;; ++n) {
      std::u16string names[10];
      REGVALUEENTRYW entries[10];
      for (int i = 0; i < 10; ++i) {
        names[i] = u"b" + platform::utf8ToUtf16(std::to_string(n) + "_" + std::to_string(i));
        entries[i] = {names[i].c_str(), REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4};
      }
      if (RegSetValuesW(key, entries, 10) != ERROR_SUCCESS) return 1;
      std::printf("%u\n", n);
      std::fflush(stdout);
    }
  }
  if (mode == "stream") {
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Test\\Crash", 0, nullptr, 0, 0, nullptr, &key, nullptr)) return 1;
    for (DWORD n = 0;; ++n) {
      std::u16string name = u"v" + platform::utf8ToUtf16(std::to_string(n));
      if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4) != ERROR_SUCCESS)
        return 1;
      std::printf("%u\n", n);
      std::fflush(stdout);
    }
  }
  return 2;
}
