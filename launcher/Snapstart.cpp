// The launcher: loads the camera library, creates its window, makes it full screen, sends the start-up messages
// and runs the message loop until the window is gone. With "focus" it starts the camera again ten seconds after
// each exit.
#include <windows.h>

#include <cstdio>

#include "StopRequest.h"

namespace {

using InitializeCustomItemFunction = HWND (*)(void* record, HWND parent);
using ReleaseCustomItemFunction = DWORD (*)(DWORD);

constexpr UINT WM_APP_SECOND_STAGE_BOOT = 6024;
constexpr UINT WM_APP_LAUNCHER_READY = 6025;
constexpr DWORD kRelaunchDelayMs = 10000;

// The record the library reads: zero but for the launch mode (offset 84) and the module handle (offset 608).
struct CustomItemRecord {
  BYTE reserved0[84];
  DWORD launchMode;
  BYTE reserved1[520];
  HMODULE moduleHandle;
  BYTE reserved2[20];
};
// 84 + 4 + 520 = 608, a multiple of 8, so the handle needs no padding before it whether pointers
// have 4 or 8 bytes.
static_assert(offsetof(CustomItemRecord, launchMode) == 84);
static_assert(offsetof(CustomItemRecord, moduleHandle) == 608);

// Compares the beginning only: "focus" with more text after it matches too, and a null command
// line matches nothing.
bool startsWith(LPCWSTR commandLine, const WCHAR* word) {
  return commandLine && w16ncmp(commandLine, word, w16len(word)) == 0;
}

void makeFullScreen(HWND window) {
  SHFullScreen(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON);
  int width = GetSystemMetrics(SM_CXSCREEN);
  int height = GetSystemMetrics(SM_CYSCREEN);
  MoveWindow(window, 0, 0, width, height, TRUE);
  UpdateWindow(window);
  // The low bit set in the handle asks Windows Mobile to bring forward the windows this one owns
  // as well.
  SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(window) | 1));
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  const bool relaunch = startsWith(commandLine, u"focus");
  for (;;) {
    HMODULE library = LoadLibraryW(u"TaveloCamera");
    if (!library) {
      std::printf("Error: %08x\n", GetLastError());
      std::puts("Snapstart: Cannot load library");
      return 0;
    }
    auto initialize =
        reinterpret_cast<InitializeCustomItemFunction>(GetProcAddressW(library, u"InitializeCustomItem"));
    auto options = GetProcAddressW(library, u"CustomItemOptionDlgProc");
    auto release = reinterpret_cast<ReleaseCustomItemFunction>(GetProcAddressW(library, u"ReleaseCustomItem"));
    auto screenshot = GetProcAddressW(library, u"GenerateScreenshot");
    // All four exports must be there, although only the first and the third are called here.
    if (!initialize || !options || !release || !screenshot) {
      std::puts("Snapstart: Cannot load library");
      FreeLibrary(library);
      return 0;
    }

    CustomItemRecord record{};
    record.moduleHandle = library;
    // A command line cannot begin with both words, so this launch mode is not combined with
    // relaunching.
    if (startsWith(commandLine, u"umb")) record.launchMode = 1;

    HWND window = initialize(&record, nullptr);
    if (!window) {
      FreeLibrary(library);
      return 0;
    }
    // Done before the message loop: if a stop was asked for already, this posts the close request,
    // which the loop then picks up.
    launcher::setCameraWindow(window);
    ShowWindow(window, SW_SHOW);
    makeFullScreen(window);
    // Sent, not posted, so the second stage has finished before the ready message goes out.
    SendMessageW(window, WM_APP_SECOND_STAGE_BOOT, 0, 0);
    SendMessageW(window, WM_APP_LAUNCHER_READY, 0, 0);

    // The loop is bound to this window. GetMessageW returns 0 for WM_QUIT and -1 once the handle
    // is no longer valid, so testing for more than 0 ends the loop in both cases.
    MSG message{};
    while (GetMessageW(&message, window, 0, 0) > 0) DispatchMessageW(&message);
    // From here on a stop signal has no window to post to.
    launcher::setCameraWindow(nullptr);

    std::printf("GetLastError() = %d\n", GetLastError());
    std::fflush(stdout);
    // Must come before FreeLibrary, since the function lives in that library.
    release(1);
    FreeLibrary(library);
    if (!relaunch || launcher::stopRequested()) return static_cast<int>(message.wParam);
    // The wait also ends early on a stop, so the request is looked at once more before the next
    // round.
    launcher::waitUnlessStopped(kRelaunchDelayMs);
    if (launcher::stopRequested()) return 0;
  }
}
