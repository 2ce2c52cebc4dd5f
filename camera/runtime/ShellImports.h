// The shell call the memory manager needs when the pool cannot be had. The shell's header declares it once it
// exists; until then the call is declared here, weakly, and skipped when no platform provides it.
#pragma once

#include <windows.h>

#if __has_include("platform/shell.h")
inline BOOL closeOtherApplications(DWORD bytesNeeded) { return SHCloseApps(bytesNeeded); }
#else
extern "C" BOOL SHCloseApps(DWORD bytesNeeded) __attribute__((weak));
inline BOOL closeOtherApplications(DWORD bytesNeeded) { return SHCloseApps ? SHCloseApps(bytesNeeded) : FALSE; }
#endif
