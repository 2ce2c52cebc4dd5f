// Exports: window classes, windows, the z-order, activation and window data.
#include "platform/kernel.h"
#include "platform/window.h"
#include "window/WindowManager.h"

using platform::WindowManager;

namespace {

WindowManager& manager() { return WindowManager::instance(); }

// Passes a manager result through and stores its error code. Any nonzero code is stored, whatever
// the result is, and zero leaves the thread's last error alone. The code is taken by value and the
// order in which arguments are evaluated is not fixed, so callers run the manager call in a
// statement of its own before calling this; nested in the first argument, it could set the error
// too late to be seen.
template <class T>
T finish(T result, DWORD error) {
  if (error) SetLastError(error);
  return result;
}

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  DWORD error = 0;
  // The type is spelled out because a plain 0 would make the template deduce int.
  if (!windowClass) return finish<ATOM>(0, ERROR_INVALID_PARAMETER);
  ATOM atom = manager().registerClass(*windowClass, error);
  return finish(atom, error);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  DWORD error = 0;
  bool done = manager().unregisterClass(className, instance, error);
  return finish<BOOL>(done, error);
}

int GetClassNameW(HWND window, LPWSTR buffer, int count) {
  DWORD error = 0;
  int length = manager().className(window, buffer, count, error);
  return finish(length, error);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  DWORD error = 0;
  HWND window = manager().createWindow(exStyle, className, windowName, style, x, y, width, height, parent, menu,
                                       instance, param, error);
  // A code left behind by a creation that succeeded is dropped, so the last error changes only
  // when the handle is null.
  return finish(window, window ? 0 : error);
}

HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height,
                   HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

BOOL DestroyWindow(HWND window) {
  DWORD error = 0;
  bool done = manager().destroyWindow(window, error);
  return finish<BOOL>(done, error);
}

BOOL IsWindow(HWND window) { return manager().isWindow(window); }
BOOL IsWindowVisible(HWND window) { return manager().isVisible(window); }
BOOL IsWindowEnabled(HWND window) { return manager().isEnabled(window); }

BOOL EnableWindow(HWND window, BOOL enable) {
  DWORD error = 0;
  // The result tells the state before the call, not success: TRUE means the window had been
  // disabled. FALSE covers both a window that was enabled and a failure, and only the last error
  // tells them apart.
  bool wasDisabled = manager().enableWindow(window, enable != FALSE, error);
  return finish<BOOL>(wasDisabled, error);
}

BOOL ShowWindow(HWND window, int command) {
  DWORD error = 0;
  // As with EnableWindow, this is the earlier state, so showing a hidden window returns FALSE
  // although it worked.
  bool wasVisible = manager().showWindow(window, command, error);
  return finish<BOOL>(wasVisible, error);
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  DWORD error = 0;
  bool done = manager().setWindowPos(window, insertAfter, x, y, width, height, flags, error);
  return finish<BOOL>(done, error);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  // SWP_NOZORDER is what makes the null insertAfter below harmless: without it null means
  // HWND_TOP, and a move would also raise the window.
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW);
  return SetWindowPos(window, nullptr, x, y, width, height, flags);
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  if (!rect) return finish<BOOL>(FALSE, ERROR_INVALID_PARAMETER);
  DWORD error = 0;
  // The manager fills the rectangle through a reference, hence the null check before anything
  // else.
  bool done = manager().windowRect(window, *rect, error);
  return finish<BOOL>(done, error);
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  if (!rect) return finish<BOOL>(FALSE, ERROR_INVALID_PARAMETER);
  DWORD error = 0;
  bool done = manager().clientRect(window, *rect, error);
  return finish<BOOL>(done, error);
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  if (!point) return finish<BOOL>(FALSE, ERROR_INVALID_PARAMETER);
  DWORD error = 0;
  POINT origin{};
  // The point is changed only after the origin is known, so a failed call leaves it untouched.
  // With a client origin of (10, 26), the client point (5, 5) becomes (15, 31).
  if (!manager().clientOrigin(window, origin, error)) return finish<BOOL>(FALSE, error);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  if (!point) return finish<BOOL>(FALSE, ERROR_INVALID_PARAMETER);
  DWORD error = 0;
  POINT origin{};
  // The inverse of ClientToScreen, using the same origin: (15, 31) with an origin of (10, 26) goes
  // back to (5, 5).
  if (!manager().clientOrigin(window, origin, error)) return finish<BOOL>(FALSE, error);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int count) {
  DWORD error = 0;
  // A length of 0 can mean an empty text or a failure. Callers that need to know clear the last
  // error first and read it afterwards.
  int length = manager().windowText(window, buffer, count, error);
  return finish(length, error);
}

int GetWindowTextLengthW(HWND window) {
  DWORD error = 0;
  int length = manager().windowTextLength(window, error);
  return finish(length, error);
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  DWORD error = 0;
  bool done = manager().setWindowText(window, text, error);
  return finish<BOOL>(done, error);
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) { return manager().findWindow(className, windowName); }

HWND GetWindow(HWND window, UINT relation) {
  DWORD error = 0;
  // Null with no error code means that there is no such related window, and the last error then
  // stays as it was.
  HWND related = manager().relatedWindow(window, relation, error);
  return finish(related, error);
}

HWND GetParent(HWND window) {
  DWORD error = 0;
  HWND parent = manager().parentOf(window, error);
  return finish(parent, error);
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  DWORD error = 0;
  DWORD threadId = manager().threadProcessId(window, processId, error);
  return finish(threadId, error);
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam) {
  if (!callback) return finish<BOOL>(FALSE, ERROR_INVALID_PARAMETER);
  for (HWND window : manager().topLevelWindows()) {
    // The callback is free to destroy windows, including ones later in the list, so each handle is
    // tested again right before its turn.
    if (!manager().isWindow(window)) continue;
    if (!callback(window, lParam)) break;
  }
  return TRUE;
}

BOOL SetForegroundWindow(HWND window) {
  DWORD error = 0;
  bool done = manager().setForeground(window, error);
  return finish<BOOL>(done, error);
}

HWND GetForegroundWindow(void) { return manager().foreground(); }

HWND GetActiveWindow(void) {
  HWND foreground = manager().foreground();
  DWORD error = 0;
  // The manager's foreground window can belong to any thread, but it counts as active only for the
  // thread that owns it. The process id is not wanted, hence the null, and the local error is
  // dropped so that a plain query does not disturb the last error.
  if (foreground && manager().threadProcessId(foreground, nullptr, error) == GetCurrentThreadId()) return foreground;
  return nullptr;
}

HWND SetActiveWindow(HWND window) {
  // Has to be read before setForeground changes the answer. It can be null on success too, when
  // the foreground window was not this thread's.
  HWND previous = GetActiveWindow();
  DWORD error = 0;
  if (!manager().setForeground(window, error)) return finish<HWND>(nullptr, error);
  return previous;
}

HWND SetFocus(HWND window) {
  // Focus is not tracked apart from the foreground window, so setting it brings the window to the
  // foreground. Unlike SetActiveWindow, the previous window is returned whichever thread owns it.
  HWND previous = manager().foreground();
  if (!window) return previous;
  DWORD error = 0;
  if (!manager().setForeground(window, error)) return finish<HWND>(nullptr, error);
  return previous;
}

HWND GetFocus(void) { return GetActiveWindow(); }

// The value is LONG_PTR wide even in this variant, so pointers survive and the LongPtr pair below
// can simply forward. A result of 0 may be the stored value or a failure; the last error decides.
LONG_PTR GetWindowLongW(HWND window, int index) {
  DWORD error = 0;
  LONG_PTR value = manager().windowLong(window, index, error);
  return finish(value, error);
}

LONG_PTR SetWindowLongW(HWND window, int index, LONG_PTR value) {
  DWORD error = 0;
  LONG_PTR previous = manager().setWindowLong(window, index, value, error);
  return finish(previous, error);
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) { return GetWindowLongW(window, index); }
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) { return SetWindowLongW(window, index, value); }

BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data) {
  DWORD error = 0;
  bool done = manager().setProperty(window, name, data, error);
  return finish<BOOL>(done, error);
}

HANDLE GetPropW(HWND window, LPCWSTR name) {
  DWORD error = 0;
  // GetPropW and RemovePropW share one manager call; the flag says whether the entry is also taken
  // out.
  HANDLE value = manager().property(window, name, false, error);
  return finish(value, error);
}

HANDLE RemovePropW(HWND window, LPCWSTR name) {
  DWORD error = 0;
  HANDLE value = manager().property(window, name, true, error);
  return finish(value, error);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return manager().defaultProcedure(window, message, wParam, lParam);
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!procedure) return 0;
  return procedure(window, message, wParam, lParam);
}

// The capture calls have no error channel, so these three wrappers never set the last error
// themselves.
HWND SetCapture(HWND window) { return manager().setCapture(window); }
BOOL ReleaseCapture(void) { return manager().releaseCapture(); }
HWND GetCapture(void) { return manager().capture(); }
