// The host's process entry: hands the command line to the program's windowed entry as one UTF-16 string.
#include <windows.h>

#include <string>

#include "StopRequest.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);

int main(int argc, char** argv) {
  // Asked to stop, the camera closes as when the person closes it; installed before anything of the device runs.
  launcher::watchStopSignals();
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  std::u16string wide = platform::utf8ToUtf16(line);
  return WinMain(GetModuleHandleW(nullptr), nullptr, wide.data(), SW_SHOW);
}
