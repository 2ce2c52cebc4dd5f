// Window messages of the application window.
#pragma once

#include <windows.h>

constexpr UINT WM_APP_CLOSE = 0x0401;  // WM_USER + 1: close after the last screen has gone
constexpr UINT WM_APP_SECOND_STAGE_BOOT = 6024;
constexpr UINT WM_APP_LAUNCHER_READY = 6025;
constexpr UINT WM_APP_QUIT = 6026;
constexpr UINT WM_APP_CAPTURE_BOOT = 6124;

// The launcher's record, zero but for the launch mode and the module handle. The handle is pointer-sized on
// this host; where pointers are 4 bytes the record is the launcher's 632 bytes.
struct CustomItemRecord {
  BYTE reserved0[84];
  DWORD launchMode;  // 1: started with "umb"
  BYTE reserved1[520];
  HMODULE moduleHandle;
  BYTE reserved2[20];
};
static_assert(offsetof(CustomItemRecord, launchMode) == 84);
static_assert(offsetof(CustomItemRecord, moduleHandle) == 608);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(CustomItemRecord) == 632);
#endif
