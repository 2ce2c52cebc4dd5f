// Helper process of the kernel tests: creates the named event given as its argument in the device folder of
// $DEVICE_ROOT, reports the last error of the create on standard output, and holds the name until it is
// killed or its standard input closes.
#include <cstdio>
#include <string>

#include "platform/kernel.h"
#include "platform/wstring.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::u16string name = platform::utf8ToUtf16(argv[1]);
  SetLastError(0xdeadbeef);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
  std::printf("%s %lu\n", event ? "created" : "failed", static_cast<unsigned long>(GetLastError()));
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  CloseHandle(event);
  return 0;
}
