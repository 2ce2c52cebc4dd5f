// Exports: posting, sending and retrieving messages, and timers.
#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "kernel/Trace.h"
#include "window/WindowManager.h"

using platform::FetchResult;
using platform::WindowManager;

namespace {

WindowManager& manager() { return WindowManager::instance(); }

// WM_FILECHANGEINFO carries a record the shell hands out for a window's change registration, and its receiver
// reads and frees it; only the platform's own change notifications may deliver it, so a forged one from another
// program never reaches a window.
bool platformOnly(UINT message) {
  if (message != WM_FILECHANGEINFO) return false;
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

// System messages whose wParam or lParam is a pointer the receiver reads or writes. Posted, the pointer would be
// followed after the poster's data is gone, or chosen by another program to make the receiver read or write where
// it likes: they are only sent, never posted (as on the phone: ERROR_MESSAGE_SYNC_ONLY).
constexpr UINT kPointerMessages[] = {
    WM_CREATE,  // CREATESTRUCT
    WM_SETTEXT, WM_GETTEXT,
    0x001A,  // WM_SETTINGCHANGE: the name of the changed setting
    0x0024,  // WM_GETMINMAXINFO
    0x002B,  // WM_DRAWITEM
    0x002C,  // WM_MEASUREITEM
    0x002D,  // WM_DELETEITEM
    0x0039,  // WM_COMPAREITEM
    0x0046,  // WM_WINDOWPOSCHANGING
    WM_WINDOWPOSCHANGED, WM_COPYDATA,
    0x004E,  // WM_NOTIFY
    0x0053,  // WM_HELP
    0x007C,  // WM_STYLECHANGING
    0x007D,  // WM_STYLECHANGED
    WM_NCCREATE,
    0x0083,  // WM_NCCALCSIZE
};

bool sendOnly(UINT message) {
  for (UINT pointerMessage : kPointerMessages) {
    if (message == pointerMessage) {
      SetLastError(ERROR_MESSAGE_SYNC_ONLY);
      return true;
    }
  }
  return false;
}

// The error is read by reference, after the call in the first argument has set it.
BOOL finishBool(bool done, const DWORD& error) {
  if (!done && error) SetLastError(error);
  return done ? TRUE : FALSE;
}

}  // namespace

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (platformOnly(message) || sendOnly(message)) return FALSE;
  DWORD error = 0;
  return finishBool(manager().post(window, message, wParam, lParam, error), error);
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (platformOnly(message) || sendOnly(message)) return FALSE;
  DWORD error = 0;
  return finishBool(manager().postThread(threadId, message, wParam, lParam, error), error);
}

void PostQuitMessage(int exitCode) { manager().postQuit(exitCode); }

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (platformOnly(message)) return 0;
  DWORD error = 0;
  LRESULT result = 0;
  if (!manager().send(window, message, wParam, lParam, SMTO_NORMAL, UINT64_MAX, false, result, error)) {
    SetLastError(error);
    return 0;
  }
  return result;
}

LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result) {
  if (platformOnly(message)) return 0;
  constexpr UINT known = SMTO_NORMAL | SMTO_BLOCK | SMTO_ABORTIFHUNG | SMTO_NOTIMEOUTIFNOTHUNG;
  if (flags & ~known) {
    platform::traceUnsupported("SendMessageTimeoutW", "flags");
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  uint64_t deadline = (flags & SMTO_NOTIMEOUTIFNOTHUNG) ? UINT64_MAX : platform::deviceClock().nowMs() + timeout;
  DWORD error = 0;
  LRESULT answer = 0;
  if (!manager().send(window, message, wParam, lParam, flags, deadline, false, answer, error)) {
    SetLastError(error);
    return 0;
  }
  if (result) *result = static_cast<DWORD_PTR>(answer);
  return 1;
}

BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (platformOnly(message)) return FALSE;
  if (message == WM_COPYDATA) {
    // The sender's data would be gone before the receiver looks at it.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD error = 0;
  LRESULT ignored = 0;
  return finishBool(manager().send(window, message, wParam, lParam, SMTO_NORMAL, UINT64_MAX, true, ignored, error),
                    error);
}

BOOL InSendMessage(void) { return manager().inSendMessage(); }

BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last) {
  if (!message) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  switch (manager().fetch(*message, window, first, last, PM_REMOVE, true)) {
    case FetchResult::Message: return TRUE;
    case FetchResult::Quit: return FALSE;
    case FetchResult::WindowGone:
      // The record keeps the last message retrieved: a loop that ends here may still read its wParam.
      return FALSE;
    case FetchResult::InvalidWindow: SetLastError(ERROR_INVALID_WINDOW_HANDLE); return -1;
    case FetchResult::Nothing: break;
  }
  return FALSE;
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT removeFlags) {
  if (!message) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (manager().fetch(*message, window, first, last, removeFlags, false)) {
    case FetchResult::Message:
    case FetchResult::Quit: return TRUE;
    case FetchResult::InvalidWindow: SetLastError(ERROR_INVALID_WINDOW_HANDLE); return FALSE;
    case FetchResult::WindowGone:
    case FetchResult::Nothing: break;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG* message) {
  if (!message) return FALSE;
  return message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST;
}

LRESULT DispatchMessageW(const MSG* message) {
  if (!message) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return manager().dispatch(*message);
}

LONG GetMessageTime(void) { return static_cast<LONG>(manager().lastMessageTime()); }

DWORD GetMessagePos(void) { return manager().lastMessagePos(); }

UINT RegisterWindowMessageW(LPCWSTR name) {
  DWORD error = 0;
  UINT value = manager().registerMessage(name, error);
  if (!value) SetLastError(error);
  return value;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC callback) {
  DWORD error = 0;
  UINT_PTR value = manager().setTimer(window, id, elapse, callback, error);
  if (!value && error) SetLastError(error);
  return value;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  DWORD error = 0;
  return finishBool(manager().killTimer(window, id, error), error);
}
