// Input: virtual keys, key injection and key state, GX input and the input panel.
//
// Keys reach the foreground window's thread as WM_KEYDOWN / WM_KEYUP; the stylus arrives as mouse messages
// (see platform/screen.h for how the host injects both).
#pragma once

#include "platform/types.h"

// ---- Virtual keys ----
#define VK_LBUTTON 0x01
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F23 0x86
// The phone's names for the keys it maps onto the codes above.
#define VK_TSOFT1 VK_F1
#define VK_TSOFT2 VK_F2
#define VK_TTALK VK_F3
#define VK_TEND VK_F4
#define VK_THOME VK_LWIN
#define VK_TVOLUMEUP VK_F6
#define VK_TVOLUMEDOWN VK_F7
#define VK_TACTION VK_RETURN
// The camera key: full press and half press; the two corner buttons; the keep-alive key.
#define VK_CAMERA_FULL 0xC1
#define VK_CORNER_BOTTOM 0xC2
#define VK_CORNER_TOP 0xC3
#define VK_KEEPALIVE 0xC4
#define VK_CAMERA_HALF 0xC5

// ---- Key injection ----
#define KEYEVENTF_EXTENDEDKEY 0x0001
#define KEYEVENTF_KEYUP 0x0002
#define KEYEVENTF_SILENT 0x0004

// Differs from Win32: without a foreground window the key is only journaled; KEYEVENTF_SILENT (no key click)
// changes nothing here.
PLATFORM_API void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, ULONG_PTR extraInfo);

using KEY_STATE_FLAGS = UINT;
#define KeyStateDownFlag 0x0080
#define KeyStatePrevDownFlag 0x0040
// Posts a key to `window`, or to the foreground window when it is (HWND)-1. The character buffers are not
// used (no WM_CHAR is produced).
PLATFORM_API BOOL PostKeybdMessage(HWND window, UINT virtualKey, KEY_STATE_FLAGS flags, UINT characterCount,
                                   UINT* shiftStates, UINT* characters);

// High bit: the key is down; low bit: it was pressed since the previous call.
// Differs from Win32: both read the state the injected keys left, not the thread's message state.
PLATFORM_API SHORT GetAsyncKeyState(int virtualKey);
// High bit: down; low bit: toggled (every press toggles).
PLATFORM_API SHORT GetKeyState(int virtualKey);

// ---- GX input ----
struct GXKeyList {
  short vkUp;
  POINT ptUp;
  short vkDown;
  POINT ptDown;
  short vkLeft;
  POINT ptLeft;
  short vkRight;
  POINT ptRight;
  short vkA;
  POINT ptA;
  short vkB;
  POINT ptB;
  short vkC;
  POINT ptC;
  short vkStart;
  POINT ptStart;
};
#define GX_NORMALKEYS 0x02
#define GX_LANDSCAPEKEYS 0x03
// Every hardware key already reaches the foreground window; these remember whether GX input is open.
PLATFORM_API int GXOpenInput(void);
PLATFORM_API int GXCloseInput(void);
PLATFORM_API GXKeyList GXGetDefaultKeys(int options);

// ---- Input panel ----
#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001
#define SIPF_DOCKED 0x00000002
#define SIPF_LOCKED 0x00000004
struct SIPINFO {
  DWORD cbSize;
  DWORD fdwFlags;
  RECT rcVisibleDesktop;
  RECT rcSipRect;
  DWORD dwImDataSize;
  void* pvImData;
};
// The input panel is never drawn; its state and input method are remembered for the next caller.
PLATFORM_API BOOL SipGetCurrentIM(CLSID* inputMethod);
PLATFORM_API BOOL SipSetCurrentIM(CLSID* inputMethod);
// cbSize must be sizeof(SIPINFO). Differs from Win32: the input method's own data (pvImData) is not kept.
PLATFORM_API BOOL SipGetInfo(SIPINFO* info);
PLATFORM_API BOOL SipSetInfo(SIPINFO* info);
PLATFORM_API BOOL SipShowIM(DWORD flags);
