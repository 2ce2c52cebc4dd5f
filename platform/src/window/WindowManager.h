// Internal: the process's window manager: classes, windows, the z-order of top-level windows, the foreground
// window and the per-thread message queues.
//
// One mutex guards all of it. A window procedure is never called with the mutex held, so a procedure may call
// back into any window or message function; the code re-finds every window after such a call.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "platform/screen.h"
#include "platform/window.h"

namespace platform {

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC procedure = nullptr;
  int windowExtraBytes = 0;
  HINSTANCE instance = nullptr;
  HBRUSH background = nullptr;
  int windowCount = 0;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> windowClass;
  WNDPROC procedure = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  // Screen coordinates for a top-level window, the parent's client coordinates for a child.
  RECT rect{};
  std::u16string title;
  // The parent of a child window, the owner of a top-level one.
  HWND parent = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::vector<uint8_t> extraBytes;
  std::vector<std::pair<std::u16string, HANDLE>> properties;
  DWORD processId = 0;
  DWORD threadId = 0;
  std::shared_ptr<Surface> surface;
  // The update region, kept as its bounding rectangle in client coordinates.
  bool invalid = false;
  bool eraseBackground = false;
  RECT updateRect{};
  bool destroying = false;

  bool isChild() const { return (style & WS_CHILD) != 0; }
  bool visibleFlag() const { return (style & WS_VISIBLE) != 0; }
  bool enabled() const { return (style & WS_DISABLED) == 0; }
  bool topmost() const { return (exStyle & WS_EX_TOPMOST) != 0; }
  int width() const { return rect.right - rect.left; }
  int height() const { return rect.bottom - rect.top; }
};

// A message sent to another thread's window, kept until that thread has handled it.
struct SentMessage {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  struct ThreadQueue* sender = nullptr;  // null: nobody waits (a notification)
  // WM_COPYDATA: the receiver's copy of the record and of its data.
  bool hasCopy = false;
  COPYDATASTRUCT copy{};
  std::vector<uint8_t> copyBytes;
};

struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC callback = nullptr;
  uint64_t dueMs = 0;
};

struct ThreadQueue {
  DWORD threadId = 0;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sends;
  std::vector<Timer> timers;
  bool quitPosted = false;
  int quitCode = 0;
  // Bumped on every change a waiting thread may care about.
  uint64_t generation = 0;
  std::condition_variable changed;
  DWORD lastMessageTime = 0;
  DWORD lastMessagePos = 0;

  void signal() {
    ++generation;
    changed.notify_all();
  }
};

enum class FetchResult { Message, Quit, WindowGone, InvalidWindow, Nothing };

class WindowManager {
 public:
  static WindowManager& instance();

  // Every function below takes the manager's mutex itself unless it says "locked" (the caller holds it).
  std::mutex& mutex() { return m_mutex; }

  // ---- Classes ----
  ATOM registerClass(const WNDCLASSW& windowClass, DWORD& error);
  bool unregisterClass(LPCWSTR name, HINSTANCE instance, DWORD& error);
  int className(HWND window, LPWSTR buffer, int count, DWORD& error);

  // ---- Windows ----
  HWND createWindow(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param, DWORD& error);
  bool destroyWindow(HWND window, DWORD& error);
  bool isWindow(HWND window);
  bool isVisible(HWND window);
  bool isEnabled(HWND window);
  // Returns whether the window was disabled before.
  bool enableWindow(HWND window, bool enable, DWORD& error);
  bool showWindow(HWND window, int command, DWORD& error);
  bool setWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags, DWORD& error);
  bool windowRect(HWND window, RECT& rect, DWORD& error);
  bool clientRect(HWND window, RECT& rect, DWORD& error);
  // The window's client origin in screen coordinates.
  bool clientOrigin(HWND window, POINT& origin, DWORD& error);
  int windowText(HWND window, LPWSTR buffer, int count, DWORD& error);
  int windowTextLength(HWND window, DWORD& error);
  bool setWindowText(HWND window, LPCWSTR text, DWORD& error);
  HWND findWindow(LPCWSTR className, LPCWSTR title);
  HWND relatedWindow(HWND window, UINT relation, DWORD& error);
  HWND parentOf(HWND window, DWORD& error);
  DWORD threadProcessId(HWND window, DWORD* processId, DWORD& error);
  std::vector<HWND> topLevelWindows();

  // ---- Activation ----
  bool setForeground(HWND window, DWORD& error);
  HWND foreground();

  // ---- Window data ----
  LONG_PTR windowLong(HWND window, int index, DWORD& error);
  LONG_PTR setWindowLong(HWND window, int index, LONG_PTR value, DWORD& error);
  bool setProperty(HWND window, LPCWSTR name, HANDLE data, DWORD& error);
  HANDLE property(HWND window, LPCWSTR name, bool remove, DWORD& error);

  // ---- Window procedures ----
  LRESULT defaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Calls the window's current procedure on this thread (null result for no such window).
  LRESULT callWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // ---- Painting ----
  bool invalidate(HWND window, const RECT* rect, bool erase, DWORD& error);
  bool validate(HWND window, const RECT* rect, DWORD& error);
  bool updateRect(HWND window, RECT* rect, DWORD& error);
  bool updateWindow(HWND window, DWORD& error);
  HDC beginPaint(HWND window, PAINTSTRUCT& paint, DWORD& error);
  std::shared_ptr<Surface> surfaceOf(HWND window);
  void surfaceChanged(HWND window);

  // ---- Messages ----
  bool post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD& error);
  bool postThread(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam, DWORD& error);
  void postQuit(int exitCode);
  // Sends and waits (deadline on the device clock; UINT64_MAX for none). `notify`: queue and return at once.
  bool send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, uint64_t deadlineMs, bool notify,
            LRESULT& result, DWORD& error);
  bool inSendMessage();
  // Retrieves the next message of this thread after handling the messages sent to it. `wait`: blocks until one
  // comes, `stop()` (evaluated with the mutex held) turns true, or the deadline passes.
  FetchResult fetch(MSG& message, HWND filter, UINT first, UINT last, UINT removeFlags, bool wait,
                    uint64_t deadlineMs = UINT64_MAX, const std::function<bool()>& stop = {});
  LRESULT dispatch(const MSG& message);
  DWORD lastMessageTime();
  DWORD lastMessagePos();
  UINT registerMessage(LPCWSTR name, DWORD& error);
  // Wakes the thread that owns a queue (after a change a `stop()` predicate reads).
  void wakeThread(DWORD threadId);

  // ---- Timers ----
  UINT_PTR setTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC callback, DWORD& error);
  bool killTimer(HWND window, UINT_PTR id, DWORD& error);
  // Whether SetTimer registered this callback for this timer on the calling thread.
  bool registeredTimerCallback(HWND window, UINT_PTR id, TIMERPROC callback);

  // ---- Capture and input routing ----
  HWND setCapture(HWND window);
  bool releaseCapture();
  HWND capture();
  // The topmost visible, enabled top-level window that contains the screen point.
  HWND windowAtPoint(int x, int y);
  void setLastInputPos(int x, int y);

  // ---- Screen ----
  std::vector<ScreenWindow> screenWindows(bool visibleOnly, bool bottomFirst);
  bool setProcessId(HWND window, DWORD processId);

  // A thread that ends takes its windows with it (no messages: nobody is left to handle them), and the sends
  // waiting for it get 0. Called from the thread's own exit.
  void threadEnded(DWORD threadId);

  // Called (on the destroying thread, without the mutex) for every window being destroyed, after WM_NCDESTROY.
  int addDestroyListener(std::function<void(HWND)> listener);

 private:
  WindowManager() = default;

  Window* findLocked(HWND window);
  bool wasIssued(HWND window) const;
  ThreadQueue& queueLocked(DWORD threadId);
  ThreadQueue& currentQueueLocked();
  // The class of that name registered with that instance, else the first of that name (any module's).
  std::shared_ptr<WindowClass> findClassLocked(LPCWSTR name, HINSTANCE instance = nullptr);
  bool visibleOnScreenLocked(const Window& window);
  HWND pickNextForegroundLocked(HWND excluding);
  void placeInZOrderLocked(HWND window, HWND insertAfter);
  void bringToTopLocked(HWND window);
  void activateLocked(std::unique_lock<std::mutex>& lock, HWND window);
  // Delivers a message on the window's own thread without waiting: a direct call when that is this thread
  // (the mutex is released meanwhile), else a queued notification.
  void notifyLocked(std::unique_lock<std::mutex>& lock, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void handleOneSendLocked(std::unique_lock<std::mutex>& lock, ThreadQueue& queue);
  void destroyTreeLocked(std::unique_lock<std::mutex>& lock, HWND window, std::vector<HWND>& destroyed);
  void resizeSurfaceLocked(Window& window);
  void invalidateAllLocked(Window& window);
  bool messageMatchesLocked(HWND messageWindow, HWND filter);
  bool isDescendantLocked(HWND window, HWND ancestor);
  void fillScreenWindowLocked(const Window& window, ScreenWindow& out);

  std::mutex m_mutex;
  // Keyed by lower-case name and instance: as Win32's local classes, two modules may each have a class of the
  // same name (a program's "Dialog" and the message boxes' one).
  std::map<std::pair<std::u16string, HINSTANCE>, std::shared_ptr<WindowClass>> m_classes;
  ATOM m_nextAtom = 0xC000;
  std::map<uintptr_t, std::unique_ptr<Window>> m_windows;
  uintptr_t m_nextHandle = 0x10000;
  std::vector<HWND> m_zOrder;  // top-level windows, top first
  HWND m_foreground = nullptr;
  HWND m_capture = nullptr;
  std::map<DWORD, std::unique_ptr<ThreadQueue>> m_queues;
  std::map<std::u16string, UINT> m_registeredMessages;
  UINT m_nextRegisteredMessage = 0xC000;
  UINT_PTR m_nextTimerId = 0x7FFF0000;
  DWORD m_lastInputPos = 0;
  std::vector<std::pair<int, std::function<void(HWND)>>> m_destroyListeners;
  int m_nextListenerId = 1;
};

// The lower-case form used for class and message names (compared without case).
std::u16string foldCase(LPCWSTR text);

}  // namespace platform
