// Shell: the full-screen switch, change notifications for storage cards, closing other programs, the idle timers,
// message boxes, the display orientation and screen metrics, and starting the device's programs.
#pragma once

#include "platform/types.h"

// ---- Full screen ----
#define SHFS_SHOWTASKBAR 0x0001
#define SHFS_HIDETASKBAR 0x0002
#define SHFS_SHOWSIPBUTTON 0x0004
#define SHFS_HIDESIPBUTTON 0x0008
#define SHFS_SHOWSTARTICON 0x0010
#define SHFS_HIDESTARTICON 0x0020
// Remembers the state per window for the host (platform/screen.h); there is no task bar to hide.
PLATFORM_API BOOL SHFullScreen(HWND window, DWORD state);

// ---- Change notifications ----
#define SHCNE_RENAMEITEM 0x00000001L
#define SHCNE_CREATE 0x00000002L
#define SHCNE_DELETE 0x00000004L
#define SHCNE_MKDIR 0x00000008L
#define SHCNE_RMDIR 0x00000010L
#define SHCNE_MEDIAINSERTED 0x00000020L
#define SHCNE_MEDIAREMOVED 0x00000040L
#define SHCNE_DRIVEREMOVED 0x00000080L
#define SHCNE_DRIVEADD 0x00000100L
#define SHCNE_ATTRIBUTES 0x00000800L
#define SHCNE_UPDATEDIR 0x00001000L
#define SHCNE_UPDATEITEM 0x00002000L
#define SHCNE_ALLEVENTS 0x7FFFFFFFL

#define SHCNF_IDLIST 0x0000
#define SHCNF_PATHW 0x0005
#define SHCNF_PATH SHCNF_PATHW
#define SHCNF_FLUSH 0x1000

#define WM_FILECHANGEINFO (0x8000 + 0x0101)

struct SHCHANGENOTIFYENTRY {
  DWORD dwEventMask;
  LPWSTR pszWatchDir;
  BOOL fRecursive;
};

// dwItem1 and dwItem2 hold pointers (to the paths) and are pointer-sized on this host.
struct FILECHANGEINFO {
  DWORD cbSize;
  LONG wEventId;
  ULONG uFlags;
  DWORD_PTR dwItem1;
  DWORD_PTR dwItem2;
  DWORD dwAttributes;
  FILETIME ftModified;
  ULONG nFileSize;
};
using LPFILECHANGEINFO = FILECHANGEINFO*;

struct FILECHANGENOTIFY {
  DWORD dwRefCount;
  FILECHANGEINFO fci;
};

// Delivers WM_FILECHANGEINFO with lParam = a FILECHANGENOTIFY the platform allocated, for the events in the mask.
// Differs from Win32: only storage-card arrival and removal (SHCNE_DRIVEADD, SHCNE_DRIVEREMOVED) are reported;
// a mask without either is refused with ERROR_NOT_SUPPORTED.
PLATFORM_API BOOL SHChangeNotifyRegister(HWND window, SHCHANGENOTIFYENTRY* entry);
PLATFORM_API BOOL SHChangeNotifyDeregister(HWND window);
// Differs from Win32: a value the platform did not hand out (or already freed) is refused and left alone, with
// ERROR_INVALID_PARAMETER, so a forged WM_FILECHANGEINFO cannot make its receiver free arbitrary memory.
PLATFORM_API void SHChangeNotifyFree(FILECHANGENOTIFY* notify);

// ---- Memory and idle ----
// Posts WM_HIBERNATE to the windows of every other program and answers TRUE; nothing waits for memory to come.
PLATFORM_API BOOL SHCloseApps(DWORD bytesNeeded);
PLATFORM_API void SHIdleTimerReset(void);
PLATFORM_API void SystemIdleTimerReset(void);

// ---- Message boxes ----
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Shows a top-level topmost window of class "Dialog" and waits, handling this thread's messages, until the box
// is answered: by the host (platform/screen.h), by Enter (the default button) or Escape (Cancel, or OK on a box
// without Cancel) while it is in front, or, when a timeout is configured (device value "messagebox.timeout"
// in ms, else $TAVELO_MESSAGEBOX_TIMEOUT, else 10 000 when DEVICE_DISPLAY is "none"), with the default button
// once that many device-clock milliseconds have passed. The box and its answer are journaled.
// Differs from Win32: the owner window is not disabled meanwhile.
PLATFORM_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// ---- Display settings ----
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFLAGS 0x00200000L
#define DM_DISPLAYFREQUENCY 0x00400000L
#define DM_DISPLAYORIENTATION 0x00800000L
#define DM_DISPLAYQUERYORIENTATION 0x01000000L

#define DMDO_0 0
#define DMDO_90 1
#define DMDO_180 2
#define DMDO_270 4

#define CDS_UPDATEREGISTRY 0x00000001
#define CDS_TEST 0x00000002
#define CDS_FULLSCREEN 0x00000004
#define CDS_VIDEOPARAMETERS 0x00000020
#define CDS_RESET 0x40000000

#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_RESTART 1
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
#define DISP_CHANGE_NOTUPDATED (-3)
#define DISP_CHANGE_BADFLAGS (-4)
#define DISP_CHANGE_BADPARAM (-5)

#define ENUM_CURRENT_SETTINGS (static_cast<DWORD>(-1))
#define ENUM_REGISTRY_SETTINGS (static_cast<DWORD>(-2))

// 192 bytes, with the display orientation as the last field.
struct DEVMODEW {
  WCHAR dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  short dmPaperLength;
  short dmPaperWidth;
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  WCHAR dmFormName[32];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
  DWORD dmDisplayOrientation;
};
static_assert(sizeof(DEVMODEW) == 192, "DEVMODEW is 192 bytes");
static_assert(offsetof(DEVMODEW, dmDisplayOrientation) == 188, "the orientation is the last field");
using LPDEVMODEW = DEVMODEW*;

// With DM_DISPLAYORIENTATION: CDS_TEST fills in the orientation in force (the phone's query); otherwise the
// orientation is set. With DM_DISPLAYQUERYORIENTATION and CDS_TEST: the orientations supported, as a mask.
// DMDO_90 and DMDO_270 give the 800 x 480 landscape screen, DMDO_0 and DMDO_180 480 x 800. The device value
// "display.failRotation" = "1" makes every change fail with DISP_CHANGE_FAILED.
// Differs from Win32: only the primary display (device null), no window or video parameters; other fields than
// the orientation answer DISP_CHANGE_BADMODE.
PLATFORM_API LONG ChangeDisplaySettingsExW(LPCWSTR device, LPDEVMODEW mode, HWND window, DWORD flags, LPVOID param);
#define ChangeDisplaySettingsEx ChangeDisplaySettingsExW
// Only ENUM_CURRENT_SETTINGS (and mode 0, the same) of the primary display.
PLATFORM_API BOOL EnumDisplaySettingsW(LPCWSTR device, DWORD modeNumber, LPDEVMODEW mode);

// ---- Metrics ----
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXICON 11
#define SM_CYICON 12
// The screen follows the display orientation. Other metrics answer 0.
PLATFORM_API int GetSystemMetrics(int index);

// ---- Programs ----
struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts one of the device's programs ("\Windows\tmail.exe", "\Program Files\TaveloCamera\Snapstart.exe") as a
// host process of the same device. The command line reaches the program's entry as it was given. Both handles
// are signalled when the program ends.
// Differs from Win32: without an application name the first word of the command line names the program; the
// security attributes, handle inheritance, creation flags, environment and start-up record are not used (the
// program gets this process's environment with the device and image folders).
PLATFORM_API BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                 LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                                 LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                                 LPPROCESS_INFORMATION processInformation);
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400
struct SHELLEXECUTEINFO {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  LPVOID lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
};
using LPSHELLEXECUTEINFO = SHELLEXECUTEINFO*;
// Starts the program lpFile names with lpParameters, as CreateProcessW does; hProcess is filled in with
// SEE_MASK_NOCLOSEPROCESS. Differs from Win32: only programs (no documents opened through file associations:
// those fail with ERROR_NO_ASSOCIATION) and only the verbs "open" or none.
PLATFORM_API BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info);
#ifndef ERROR_NO_ASSOCIATION
#define ERROR_NO_ASSOCIATION 1155L
#endif

// STILL_ACTIVE while the program runs.
PLATFORM_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
