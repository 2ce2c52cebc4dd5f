// Exports: update regions, painting and window device contexts.
#include "platform/kernel.h"
#include "platform/window.h"
#include "window/WindowDc.h"
#include "window/WindowManager.h"

using platform::WindowManager;

namespace {

// The error is read by reference, after the call in the first argument has set it.
BOOL finishBool(bool done, const DWORD& error) {
  // A success, or a failure that came without a code, leaves the thread's last error as the caller
  // had it.
  if (!done && error) SetLastError(error);
  return done ? TRUE : FALSE;
}

}  // namespace

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  DWORD error = 0;
  return finishBool(WindowManager::instance().invalidate(window, rect, erase != FALSE, error), error);
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  DWORD error = 0;
  return finishBool(WindowManager::instance().validate(window, rect, error), error);
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
  DWORD error = 0;
  // FALSE is an ordinary answer here, so the code is tested on its own and is stored even when the
  // result is true, which finishBool would not do.
  bool invalid = WindowManager::instance().updateRect(window, rect, error);
  if (error) SetLastError(error);
  return invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  DWORD error = 0;
  return finishBool(WindowManager::instance().updateWindow(window, error), error);
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  if (!paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD error = 0;
  // The structure is handed over by reference, so the null check above has to come before this
  // call.
  HDC dc = WindowManager::instance().beginPaint(window, *paint, error);
  if (!dc && error) SetLastError(error);
  return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (!paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The context to give back is read from the structure, so callers must pass the one that
  // BeginPaint filled in.
  platform::releaseWindowDc(window, paint->hdc);
  return TRUE;
}

HDC GetDC(HWND window) {
  HDC dc = platform::createWindowDc(window);
  // createWindowDc has no error argument, so a null context for whatever cause is reported as a
  // bad window handle.
  if (!dc) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return dc;
}

HDC GetWindowDC(HWND window) { return GetDC(window); }

int ReleaseDC(HWND window, HDC dc) { return platform::releaseWindowDc(window, dc) ? 1 : 0; }
