/*
 * Keeps windows, their classes and one message queue per thread in a single object, with m_mutex
 * guarding all of that state. A window belongs to the thread that created it: posts, sends and
 * invalidations go to that thread's queue, and fetch turns them into messages there, which
 * dispatch passes to the window procedure. Methods ending in "Locked" expect the mutex to be held,
 * and the ones that take the lock as a parameter may drop it while a procedure runs, so a Window
 * pointer from before such a call must be looked up again. Procedures, destroy listeners and
 * requestScreenRefresh run with the mutex released, because they may call back in and std::mutex
 * is not recursive. The z-order list holds top-level windows alone, front window first; children
 * are found through their parent field.
 */
#include "window/WindowManager.h"

#include <algorithm>

#include "platform/clock.h"
#include "kernel/Trace.h"
#include "platform/kernel.h"
#include "platform/planes.h"
#include "window/HostHook.h"
#include "window/WindowDc.h"

namespace platform {
namespace {

// Handles run 0x10000, 0x10004, 0x10008 and so on. That keeps them clear of the special values 0,
// 1, -1 and -2, and leaves the two low bits zero, which lets setForeground clear bit 0 without
// changing a real handle.
constexpr uintptr_t kFirstHandle = 0x10000;
constexpr uintptr_t kHandleStep = 4;
// The largest WM_COPYDATA payload copied for a receiver.
constexpr DWORD kMaxCopyDataBytes = 64u * 1024u * 1024u;

// How many messages sent by other threads this thread is handling right now. It is a count and not
// a flag because a procedure can itself send or fetch, and so handle a further message before the
// first one returns.
thread_local int t_sendDepth = 0;

// Tells the window manager when a thread that used it ends.
struct ThreadExitGuard {
  explicit ThreadExitGuard(DWORD id) : threadId(id) {}
  // Runs as the thread's local objects are destroyed, so the thread's windows and queue go with it
  // even when it never destroyed them itself.
  ~ThreadExitGuard() { WindowManager::instance().threadEnded(threadId); }
  DWORD threadId;
};

// The values SetWindowPos takes in place of a window: HWND_TOP (0), HWND_BOTTOM (1), HWND_TOPMOST
// (-1) and HWND_NOTOPMOST (-2). They must be told apart before a look-up, which would not find
// them.
bool isPseudoWindow(HWND window) {
  auto value = reinterpret_cast<intptr_t>(window);
  return value == 0 || value == 1 || value == -1 || value == -2;
}

// Right and bottom edges are exclusive, so rectangles that merely touch do not overlap:
// {0,0,10,10} and {10,0,20,10} give left = right = 10, which is answered as the zero rectangle.
RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return RECT{0, 0, 0, 0};
  return r;
}

bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The bounding box of both. An empty operand is left out, as {0,0,0,0} would otherwise stretch the
// box to the origin: with {50,50,60,60} the answer stays {50,50,60,60}.
RECT unite(const RECT& a, const RECT& b) {
  if (isEmpty(a)) return b;
  if (isEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

bool contains(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// Cut to 32 bits, so the value wraps after 2^32 ms, about 49.7 days of device time. Compare two of
// these by unsigned subtraction, not by size.
DWORD nowMessageTime() { return static_cast<DWORD>(deviceClock().nowMs()); }

// Call this without m_mutex: the procedure is program code that may call any method of the
// manager. A null procedure answers 0, which handleOneSendLocked relies on when the window has
// gone.
LRESULT invoke(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!procedure) return 0;
  return procedure(window, message, wParam, lParam);
}

}  // namespace

// Lowers A to Z only; other letters stay as they are, so names that differ in the case of an
// accented letter are different names. Null gives the empty string.
std::u16string foldCase(LPCWSTR text) {
  std::u16string out;
  if (!text) return out;
  for (; *text; ++text) {
    char16_t c = *text;
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    out.push_back(c);
  }
  return out;
}

// Allocated once and not deleted, so that thread exit guards which run late in the process's
// shutdown still find a live object.
WindowManager& WindowManager::instance() {
  static WindowManager* manager = new WindowManager();
  return *manager;
}

// ---- Look-ups ----

Window* WindowManager::findLocked(HWND window) {
  // Also finds a window that is being destroyed, until its entry is erased. Callers that must
  // refuse such a window test `destroying` themselves.
  auto it = m_windows.find(reinterpret_cast<uintptr_t>(window));
  if (it == m_windows.end()) return nullptr;
  return it->second.get();
}

// Tells a window that once existed from a value that never was a handle. With m_nextHandle at
// 0x10008, 0x10004 was issued, 0x10002 was not (off the step of 4) and 0x10008 was not yet.
bool WindowManager::wasIssued(HWND window) const {
  auto value = reinterpret_cast<uintptr_t>(window);
  return value >= kFirstHandle && value < m_nextHandle && (value - kFirstHandle) % kHandleStep == 0;
}

// Makes the queue on first use, so a message can be left for a thread that has not called the
// manager yet. Each queue sits in its own allocation, so the reference stays good until
// threadEnded erases the queue.
ThreadQueue& WindowManager::queueLocked(DWORD threadId) {
  auto& slot = m_queues[threadId];
  if (!slot) {
    slot = std::make_unique<ThreadQueue>();
    slot->threadId = threadId;
  }
  return *slot;
}

ThreadQueue& WindowManager::currentQueueLocked() {
  DWORD threadId = GetCurrentThreadId();
  // Constructed the first time each thread gets here; its destructor later reports the thread's
  // end. Going through queueLocked directly does not set this up.
  static thread_local ThreadExitGuard guard(threadId);
  return queueLocked(guard.threadId);
}

std::shared_ptr<WindowClass> WindowManager::findClassLocked(LPCWSTR name, HINSTANCE instance) {
  auto value = reinterpret_cast<uintptr_t>(name);
  // A pointer value below 0x10000 is a class atom passed in place of a name, so it must not be
  // read as text.
  if (value != 0 && value < 0x10000) {
    for (auto& [key, windowClass] : m_classes)
      if (windowClass->atom == value) return windowClass;
    return nullptr;
  }
  if (!name) return nullptr;
  std::u16string folded = foldCase(name);
  // A class registered by the same instance wins. Failing that, the name alone decides, and among
  // several the lowest atom is taken, which is the one registered first because atoms are handed
  // out in rising order.
  auto exact = m_classes.find({folded, instance});
  if (exact != m_classes.end()) return exact->second;
  std::shared_ptr<WindowClass> first;
  for (auto& [key, windowClass] : m_classes)
    if (key.first == folded && (!first || windowClass->atom < first->atom)) first = windowClass;
  return first;
}

// Climbs from a child through its parents; each of them must have its visible flag set, up to and
// including the top-level window. A child whose parent can't be found counts as not visible.
bool WindowManager::visibleOnScreenLocked(const Window& window) {
  const Window* current = &window;
  while (current) {
    if (!current->visibleFlag()) return false;
    if (!current->isChild()) return true;
    current = findLocked(current->parent);
  }
  return false;
}

// Follows child links only: a window is not its own descendant, and an owned top-level window is
// not a descendant of its owner.
bool WindowManager::isDescendantLocked(HWND window, HWND ancestor) {
  Window* current = findLocked(window);
  while (current && current->isChild()) {
    if (current->parent == ancestor) return true;
    current = findLocked(current->parent);
  }
  return false;
}

// ---- Classes ----

ATOM WindowManager::registerClass(const WNDCLASSW& windowClass, DWORD& error) {
  if (!windowClass.lpszClassName || !*windowClass.lpszClassName ||
      reinterpret_cast<uintptr_t>(windowClass.lpszClassName) < 0x10000 || windowClass.cbWndExtra < 0 ||
      windowClass.cbWndExtra > 4096 || windowClass.cbClsExtra < 0) {
    error = ERROR_INVALID_PARAMETER;
    return 0;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  // The key joins the folded name and the instance, so two modules can each register "Main", while
  // "Main" and "MAIN" from one module collide.
  std::pair<std::u16string, HINSTANCE> key{foldCase(windowClass.lpszClassName), windowClass.hInstance};
  if (m_classes.count(key)) {
    error = ERROR_CLASS_ALREADY_EXISTS;
    return 0;
  }
  auto entry = std::make_shared<WindowClass>();
  entry->name = windowClass.lpszClassName;
  entry->atom = m_nextAtom++;
  entry->style = windowClass.style;
  entry->procedure = windowClass.lpfnWndProc;
  entry->windowExtraBytes = windowClass.cbWndExtra;
  entry->instance = windowClass.hInstance;
  entry->background = windowClass.hbrBackground;
  m_classes[key] = entry;
  return entry->atom;
}

bool WindowManager::unregisterClass(LPCWSTR name, HINSTANCE instance, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  auto windowClass = findClassLocked(name, instance);
  if (!windowClass) {
    error = ERROR_CLASS_DOES_NOT_EXIST;
    return false;
  }
  // Each living window holds a count on its class, raised in createWindow and lowered in
  // destroyWindow and threadEnded. A path that removes a window without lowering it would make the
  // class impossible to unregister.
  if (windowClass->windowCount > 0) {
    error = ERROR_CLASS_HAS_WINDOWS;
    return false;
  }
  // The key is rebuilt from the class that was found, since `name` may have been an atom and not
  // text.
  m_classes.erase({foldCase(windowClass->name.c_str()), windowClass->instance});
  return true;
}

int WindowManager::className(HWND window, LPWSTR buffer, int count, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* entry = findLocked(window);
  if (!entry) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return 0;
  }
  if (!buffer || count <= 0) {
    error = ERROR_INSUFFICIENT_BUFFER;
    return 0;
  }
  const std::u16string& name = entry->windowClass->name;
  // `count` includes the terminator: for the class "Edit" a count of 3 copies "Ed" plus the zero
  // and answers 2. A count of 1 yields an empty string and 0.
  int length = static_cast<int>(std::min<size_t>(name.size(), static_cast<size_t>(count - 1)));
  std::copy(name.begin(), name.begin() + length, buffer);
  buffer[length] = 0;
  return length;
}

// ---- Windows ----

HWND WindowManager::createWindow(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                                 int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param,
                                 DWORD& error) {
  startHostOnce();
  HWND handle = nullptr;
  CREATESTRUCTW create{};
  {
    // This block builds and registers the window in one step under the lock. The messages come
    // after it, because the procedure will want the lock for its own calls, and by then the handle
    // must already be known.
    std::lock_guard<std::mutex> guard(m_mutex);
    auto windowClass = findClassLocked(className, instance);
    if (!windowClass) {
      error = ERROR_CANNOT_FIND_WND_CLASS;
      return nullptr;
    }
    bool child = (style & WS_CHILD) != 0;
    if (child && !parent) {
      error = ERROR_TLW_WITH_WSCHILD;
      return nullptr;
    }
    // For a child this is the parent, for a top-level window its owner. Both are kept in the same
    // field, and isChild() decides which of the two it means.
    if (parent && !findLocked(parent)) {
      error = ERROR_INVALID_WINDOW_HANDLE;
      return nullptr;
    }
    // Only a child may pass a value here, because for a child the menu parameter carries its
    // control id, stored below in `id`.
    if (!child && menu) {
      traceUnsupported("CreateWindowExW", "menu");
      error = ERROR_NOT_SUPPORTED;
      return nullptr;
    }
    // A default x discards the given y as well, and a default width discards the given height; a
    // default y or height alone affects only itself.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) {
      width = kScreenWidth;
      height = kScreenHeight;
    }
    if (height == CW_USEDEFAULT) height = kScreenHeight;
    // Negative sizes become 0. The upper bound limits the pixel buffer: 8192 x 8192 pixels of 4
    // bytes are 256 MiB.
    width = std::clamp(width, 0, 8192);
    height = std::clamp(height, 0, 8192);

    auto window = std::make_unique<Window>();
    handle = reinterpret_cast<HWND>(m_nextHandle);
    m_nextHandle += kHandleStep;
    window->handle = handle;
    window->windowClass = windowClass;
    // The window gets its own copy of the procedure, so replacing it through setWindowLong changes
    // this one window and not the others of the class.
    window->procedure = windowClass->procedure;
    // The window starts hidden; WS_VISIBLE is applied after WM_CREATE, as ShowWindow would.
    window->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    window->exStyle = exStyle;
    window->rect = RECT{x, y, x + width, y + height};
    window->title = title ? std::u16string(title) : std::u16string();
    window->parent = parent;
    window->instance = instance;
    window->id = child ? reinterpret_cast<LONG_PTR>(menu) : 0;
    window->extraBytes.assign(static_cast<size_t>(windowClass->windowExtraBytes), 0);
    window->processId = GetCurrentProcessId();
    window->threadId = GetCurrentThreadId();
    window->surface = std::make_shared<Surface>(width, height);
    windowClass->windowCount++;
    // Called for its side effect: it makes this thread's queue and sets up the exit guard. Without
    // the guard the window would outlive its thread and sends to it would find nobody to answer.
    currentQueueLocked();
    m_windows[reinterpret_cast<uintptr_t>(handle)] = std::move(window);
    if (!child) placeInZOrderLocked(handle, HWND_TOP);

    // The procedure sees the position and size after defaults and clamping, but the style as the
    // caller gave it, WS_VISIBLE included. The two strings are the caller's own pointers, good
    // only during this call.
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cx = width;
    create.cy = height;
    create.x = x;
    create.y = y;
    create.style = static_cast<LONG>(style);
    create.lpszName = title;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
  }

  // A procedure that answers -1 refuses the window. It is then destroyed the usual way, so it
  // still receives WM_DESTROY and WM_NCDESTROY.
  if (callWindow(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DWORD ignored = 0;
    destroyWindow(handle, ignored);
    error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  // The procedure may have destroyed its own window while handling WM_CREATE without answering -1.
  if (!isWindow(handle)) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return nullptr;
  }
  callWindow(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  callWindow(handle, WM_MOVE, 0, MAKELPARAM(x, y));
  if (style & WS_VISIBLE) {
    DWORD ignored = 0;
    // Children, disabled windows and those with WS_EX_NOACTIVATE appear without taking the
    // foreground from the window that has it.
    bool noActivate = (exStyle & WS_EX_NOACTIVATE) || (style & WS_CHILD) || (style & WS_DISABLED);
    showWindow(handle, noActivate ? SW_SHOWNA : SW_SHOW, ignored);
  }
  // WM_SIZE, WM_MOVE and the messages of showing each ran program code that could have destroyed
  // the window, so the handle is tested once more before it is handed out.
  return isWindow(handle) ? handle : nullptr;
}

void WindowManager::destroyTreeLocked(std::unique_lock<std::mutex>& lock, HWND handle,
                                      std::vector<HWND>& destroyed) {
  // Entered and left with the lock held, but drops it around each procedure call. The entry stays
  // in the window table throughout, so the procedure can still ask about its window; destroyWindow
  // erases the entries afterwards.
  Window* window = findLocked(handle);
  if (!window || window->destroying) return;
  // Set before any message goes out: a procedure that calls destroyWindow again from WM_DESTROY is
  // then refused instead of starting the same work twice.
  window->destroying = true;
  window->style &= ~static_cast<DWORD>(WS_VISIBLE);
  bool wasForeground = (m_foreground == handle);
  if (m_capture == handle) m_capture = nullptr;
  // Done while the window still exists, so that it can receive WM_ACTIVATE with WA_INACTIVE before
  // WM_DESTROY.
  if (wasForeground) activateLocked(lock, pickNextForegroundLocked(handle));

  lock.unlock();
  callWindow(handle, WM_DESTROY, 0, 0);
  lock.lock();

  // Children first-level and owned windows of this thread go with it.
  std::vector<HWND> dependants;
  // The handles are gathered first and destroyed afterwards, because the recursion drops the lock
  // and the table may change meanwhile. An owned window of another thread is not destroyed; it
  // merely loses its owner.
  for (auto& [value, other] : m_windows) {
    if (other->parent != handle || other->destroying) continue;
    if (other->isChild() || other->threadId == GetCurrentThreadId()) {
      dependants.push_back(other->handle);
    } else {
      other->parent = nullptr;
    }
  }
  // For a parent A with a child B the order is: A WM_DESTROY, B WM_DESTROY, B WM_NCDESTROY, A
  // WM_NCDESTROY. `destroyed` then reads B, A, so listeners hear of children before their parent.
  for (HWND dependant : dependants) destroyTreeLocked(lock, dependant, destroyed);

  lock.unlock();
  callWindow(handle, WM_NCDESTROY, 0, 0);
  lock.lock();
  destroyed.push_back(handle);
}

bool WindowManager::destroyWindow(HWND handle, DWORD& error) {
  std::vector<HWND> destroyed;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    Window* window = findLocked(handle);
    if (!window || window->destroying) {
      error = ERROR_INVALID_WINDOW_HANDLE;
      return false;
    }
    // Only the thread that created the window may destroy it.
    if (window->threadId != GetCurrentThreadId()) {
      error = ERROR_ACCESS_DENIED;
      return false;
    }
    destroyTreeLocked(lock, handle, destroyed);
    for (HWND gone : destroyed) {
      Window* entry = findLocked(gone);
      // The lock was dropped while the procedures ran, so each entry is looked up again.
      if (!entry) continue;
      entry->windowClass->windowCount--;
      ThreadQueue& queue = queueLocked(entry->threadId);
      // Nothing in the queue may still name the window once it is gone: posted messages, timers
      // and unanswered sends are all cleared here.
      std::erase_if(queue.posted, [gone](const MSG& m) { return m.hwnd == gone; });
      std::erase_if(queue.timers, [gone](const Timer& t) { return t.window == gone; });
      for (auto it = queue.sends.begin(); it != queue.sends.end();) {
        if ((*it)->window == gone) {
          (*it)->done = true;
          (*it)->result = 0;
          // The sender is waiting on its own queue. It must be woken with the result 0, or a send
          // without a deadline would wait for good.
          if ((*it)->sender) (*it)->sender->signal();
          it = queue.sends.erase(it);
        } else {
          ++it;
        }
      }
      // Wakes a fetch that filters on this window, so that it notices the loss and answers
      // WindowGone.
      queue.signal();
      std::erase(m_zOrder, gone);
      if (m_foreground == gone) m_foreground = nullptr;
      if (m_capture == gone) m_capture = nullptr;
      m_windows.erase(reinterpret_cast<uintptr_t>(gone));
    }
  }
  // The listeners are copied under the lock and called without it, so they may use the manager. By
  // then the entries are erased and isWindow answers false for the handles they get.
  std::vector<std::function<void(HWND)>> listeners;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (auto& [id, listener] : m_destroyListeners) listeners.push_back(listener);
  }
  for (HWND gone : destroyed)
    for (auto& listener : listeners) listener(gone);
  requestScreenRefresh();
  return true;
}

// False from the moment destruction begins, although look-ups such as windowRect still work until
// the entry is erased.
bool WindowManager::isWindow(HWND window) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* entry = findLocked(window);
  return entry && !entry->destroying;
}

bool WindowManager::isVisible(HWND window) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* entry = findLocked(window);
  return entry && visibleOnScreenLocked(*entry);
}

bool WindowManager::isEnabled(HWND window) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* entry = findLocked(window);
  return entry && entry->enabled();
}

// Answers whether the window was disabled before the call, not whether the call worked. False
// therefore also stands for "was enabled" and for an unknown window; only the latter sets `error`.
bool WindowManager::enableWindow(HWND handle, bool enable, DWORD& error) {
  std::unique_lock<std::mutex> lock(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  bool wasDisabled = !window->enabled();
  // Nothing changes when the window already is in the wanted state (disabled and enable = false,
  // or enabled and enable = true), so no WM_ENABLE is sent.
  if (wasDisabled == !enable) return wasDisabled;
  if (enable) {
    window->style &= ~static_cast<DWORD>(WS_DISABLED);
  } else {
    window->style |= WS_DISABLED;
    // A disabled window may keep neither the capture nor the foreground. Activating the next
    // window can drop the lock, which is why `window` is not used after this.
    if (m_capture == handle) m_capture = nullptr;
    if (m_foreground == handle) activateLocked(lock, pickNextForegroundLocked(handle));
  }
  notifyLocked(lock, handle, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

// Answers whether the window was visible before, so false is the normal answer for a first show; a
// failure is told by `error`.
bool WindowManager::showWindow(HWND handle, int command, DWORD& error) {
  bool show = false;
  bool activate = false;
  switch (command) {
    case SW_HIDE: break;
    case SW_SHOWNORMAL:
    case SW_SHOWMAXIMIZED:
    case SW_SHOW:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      show = true;
      activate = true;
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      show = true;
      break;
    default:
      traceUnsupported("ShowWindow", "command (minimising, or an unknown one)");
      error = ERROR_NOT_SUPPORTED;
      return false;
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  Window* window = findLocked(handle);
  if (!window || window->destroying) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  bool wasVisible = window->visibleFlag();
  // These windows are shown all the same, just without being raised or activated.
  if (window->isChild() || (window->exStyle & WS_EX_NOACTIVATE) || !window->enabled()) activate = false;
  if (show && !wasVisible) {
    window->style |= WS_VISIBLE;
    // A window that appears has to be painted whole. fetch skips hidden windows, so this is also
    // what brings the first WM_PAINT after a show.
    invalidateAllLocked(*window);
    notifyLocked(lock, handle, WM_SHOWWINDOW, TRUE, 0);
  } else if (!show && wasVisible) {
    window->style &= ~static_cast<DWORD>(WS_VISIBLE);
    if (m_capture == handle) m_capture = nullptr;
    notifyLocked(lock, handle, WM_SHOWWINDOW, FALSE, 0);
    // The visible flag is already cleared here, and the window is excluded by handle as well, so
    // the foreground goes to another window or to none.
    if (m_foreground == handle) activateLocked(lock, pickNextForegroundLocked(handle));
  }
  // Looked up again because the WM_SHOWWINDOW handler may have destroyed the window. A window that
  // was already visible gets here too, so showing it again still raises and activates it.
  if (show && activate && findLocked(handle)) {
    bringToTopLocked(handle);
    activateLocked(lock, handle);
  }
  lock.unlock();
  requestScreenRefresh();
  return wasVisible;
}

bool WindowManager::setWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags,
                                 DWORD& error) {
  std::unique_lock<std::mutex> lock(m_mutex);
  Window* window = findLocked(handle);
  if (!window || window->destroying) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  // Checked before anything is changed, so a bad `insertAfter` leaves position, size and order as
  // they were.
  if (!(flags & SWP_NOZORDER) && !isPseudoWindow(insertAfter) && !findLocked(insertAfter)) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  RECT old = window->rect;
  RECT now = old;
  // Moving keeps the size and sizing keeps the corner. From {10,10,110,60}, a move to 20,30 gives
  // {20,30,120,80}; a size of 50 x 40 on top of that gives {20,30,70,70}.
  if (!(flags & SWP_NOMOVE)) {
    now.left = x;
    now.top = y;
    now.right = x + (old.right - old.left);
    now.bottom = y + (old.bottom - old.top);
  }
  if (!(flags & SWP_NOSIZE)) {
    now.right = now.left + std::clamp(width, 0, 8192);
    now.bottom = now.top + std::clamp(height, 0, 8192);
  }
  bool moved = now.left != old.left || now.top != old.top;
  bool sized = (now.right - now.left) != (old.right - old.left) || (now.bottom - now.top) != (old.bottom - old.top);
  window->rect = now;
  // The surface has to match the new rectangle before WM_SIZE goes out, since the handler may draw
  // at once.
  if (sized) {
    resizeSurfaceLocked(*window);
    if (!(flags & SWP_NOREDRAW)) invalidateAllLocked(*window);
  }
  if (!window->isChild() && !(flags & SWP_NOZORDER)) placeInZOrderLocked(handle, insertAfter);
  if (sized) notifyLocked(lock, handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(now.right - now.left, now.bottom - now.top));
  if (moved) notifyLocked(lock, handle, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
  // showWindow and the activation below take the mutex themselves, so it must be free by now.
  lock.unlock();
  if (flags & SWP_SHOWWINDOW) {
    DWORD ignored = 0;
    showWindow(handle, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW, ignored);
  } else if (flags & SWP_HIDEWINDOW) {
    DWORD ignored = 0;
    showWindow(handle, SW_HIDE, ignored);
  } else if (!(flags & SWP_NOACTIVATE)) {
    // Without SWP_NOACTIVATE the window is activated, where it stands in the z-order.
    std::unique_lock<std::mutex> relock(m_mutex);
    // The size and move handlers have run since the first look-up, so the window may be gone,
    // hidden or disabled.
    Window* again = findLocked(handle);
    if (again && !again->isChild() && again->visibleFlag() && again->enabled() && !(again->exStyle & WS_EX_NOACTIVATE))
      activateLocked(relock, handle);
  }
  requestScreenRefresh();
  return true;
}

// Takes the surface's mutex while m_mutex is held. Code that locks in the opposite order, calling
// the manager while it holds a surface's mutex, could deadlock with this.
void WindowManager::resizeSurfaceLocked(Window& window) {
  auto& surface = *window.surface;
  std::lock_guard<std::mutex> pixels(surface.mutex);
  int width = window.width();
  int height = window.height();
  std::vector<uint32_t> resized(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
  // Keeps the top-left part both sizes share. From 100 x 50 to 80 x 60, 80 pixels of each of the
  // 50 old rows survive and rows 50 to 59 keep the fill value.
  int keepWidth = std::min(width, surface.width);
  int keepHeight = std::min(height, surface.height);
  for (int row = 0; row < keepHeight; ++row)
    std::copy_n(surface.pixels.begin() + static_cast<ptrdiff_t>(row) * surface.width, keepWidth,
                resized.begin() + static_cast<ptrdiff_t>(row) * width);
  surface.pixels.swap(resized);
  surface.width = width;
  surface.height = height;
  surface.changes.fetch_add(1, std::memory_order_release);
}

bool WindowManager::windowRect(HWND handle, RECT& rect, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  rect = window->rect;
  // A child's rectangle is relative to its parent, so each parent's corner is added up to the
  // top-level window: {5,5,25,15} inside a parent at 100,40 becomes {105,45,125,55}. An owner's
  // position is not added, as owned windows already use screen coordinates.
  for (Window* parent = window->isChild() ? findLocked(window->parent) : nullptr; parent;
       parent = parent->isChild() ? findLocked(parent->parent) : nullptr) {
    rect.left += parent->rect.left;
    rect.right += parent->rect.left;
    rect.top += parent->rect.top;
    rect.bottom += parent->rect.top;
  }
  return true;
}

bool WindowManager::clientRect(HWND handle, RECT& rect, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  // Windows have no frame here: the client area is the whole window, and clientOrigin is simply
  // its top-left corner on the screen.
  rect = RECT{0, 0, window->width(), window->height()};
  return true;
}

bool WindowManager::clientOrigin(HWND handle, POINT& origin, DWORD& error) {
  RECT rect{};
  if (!windowRect(handle, rect, error)) return false;
  origin = POINT{rect.left, rect.top};
  return true;
}

int WindowManager::windowText(HWND handle, LPWSTR buffer, int count, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return 0;
  }
  if (!buffer || count <= 0) return 0;
  // As with className, `count` includes the terminator, so at most count - 1 characters are copied
  // and longer titles are cut.
  int length = static_cast<int>(std::min<size_t>(window->title.size(), static_cast<size_t>(count - 1)));
  std::copy(window->title.begin(), window->title.begin() + length, buffer);
  buffer[length] = 0;
  return length;
}

int WindowManager::windowTextLength(HWND handle, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return 0;
  }
  return static_cast<int>(window->title.size());
}

bool WindowManager::setWindowText(HWND handle, LPCWSTR text, DWORD& error) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    Window* window = findLocked(handle);
    if (!window) {
      error = ERROR_INVALID_WINDOW_HANDLE;
      return false;
    }
    // Null clears the title. The window is not sent WM_SETTEXT; that message arrives here through
    // defaultProcedure, so sending it from here would loop.
    window->title = text ? std::u16string(text) : std::u16string();
  }
  requestScreenRefresh();
  return true;
}

// Searches top-level windows from the front. The class may be given as an atom and is compared by
// folded name, so windows of every instance's class of that name match; the title must match
// exactly, case included.
HWND WindowManager::findWindow(LPCWSTR className, LPCWSTR title) {
  std::lock_guard<std::mutex> guard(m_mutex);
  std::u16string wanted;
  if (className) {
    auto windowClass = findClassLocked(className);
    if (!windowClass) return nullptr;
    wanted = foldCase(windowClass->name.c_str());
  }
  for (HWND handle : m_zOrder) {
    Window* window = findLocked(handle);
    if (!window || window->destroying) continue;
    if (className && foldCase(window->windowClass->name.c_str()) != wanted) continue;
    if (title && window->title != title) continue;
    return handle;
  }
  return nullptr;
}

HWND WindowManager::relatedWindow(HWND handle, UINT relation, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return nullptr;
  }
  // One field serves as parent and owner, so a child has no owner to answer and null is returned
  // without an error.
  if (relation == GW_OWNER) return window->isChild() ? nullptr : window->parent;
  if (relation == GW_CHILD) {
    for (auto& [value, other] : m_windows)
      if (other->isChild() && other->parent == handle) return other->handle;
    return nullptr;
  }
  if (window->isChild()) {
    // Siblings are kept in creation order.
    std::vector<HWND> siblings;
    for (auto& [value, other] : m_windows)
      if (other->isChild() && other->parent == window->parent) siblings.push_back(other->handle);
    auto it = std::find(siblings.begin(), siblings.end(), handle);
    // Reaching the end of the siblings answers null and leaves `error` alone. The list can't be
    // empty, since it contains the window itself.
    switch (relation) {
      case GW_HWNDFIRST: return siblings.front();
      case GW_HWNDLAST: return siblings.back();
      case GW_HWNDNEXT: return (it + 1 != siblings.end()) ? *(it + 1) : nullptr;
      case GW_HWNDPREV: return it != siblings.begin() ? *(it - 1) : nullptr;
      default:
        traceUnsupported("GetWindow", "relation");
        error = ERROR_NOT_SUPPORTED;
        return nullptr;
    }
  }
  auto it = std::find(m_zOrder.begin(), m_zOrder.end(), handle);
  if (it == m_zOrder.end()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST: return m_zOrder.front();
    case GW_HWNDLAST: return m_zOrder.back();
    case GW_HWNDNEXT: return (it + 1 != m_zOrder.end()) ? *(it + 1) : nullptr;
    case GW_HWNDPREV: return it != m_zOrder.begin() ? *(it - 1) : nullptr;
    default: error = ERROR_NOT_SUPPORTED; return nullptr;
  }
}

HWND WindowManager::parentOf(HWND handle, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return nullptr;
  }
  // The parent of a child or the owner of a top-level window. Null without an error means there is
  // none.
  return window->parent;
}

DWORD WindowManager::threadProcessId(HWND handle, DWORD* processId, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return 0;
  }
  if (processId) *processId = window->processId;
  return window->threadId;
}

// A copy, so callers can walk it without the lock; by then some of the handles may no longer name
// windows.
std::vector<HWND> WindowManager::topLevelWindows() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_zOrder;
}

// ---- Z-order and activation ----

void WindowManager::placeInZOrderLocked(HWND handle, HWND insertAfter) {
  Window* window = findLocked(handle);
  if (!window) return;
  // Taken out first, so the positions computed below are those of a list without this window.
  std::erase(m_zOrder, handle);
  // The topmost flag is settled before the bands are worked out, because topmost() then decides
  // which band the window goes into.
  if (insertAfter == HWND_TOPMOST) window->exStyle |= WS_EX_TOPMOST;
  if (insertAfter == HWND_NOTOPMOST || insertAfter == HWND_BOTTOM) window->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
  // The topmost band comes first; `bandBegin`..`bandEnd` is where this window may go.
  size_t firstNormal = 0;
  while (firstNormal < m_zOrder.size()) {
    Window* other = findLocked(m_zOrder[firstNormal]);
    if (!other || !other->topmost()) break;
    ++firstNormal;
  }
  // With the order T1, T2, A, B (T topmost), firstNormal is 2. A normal window may go to positions
  // 2 to 4: after T1 would be 1 and is raised to 2, after A is 3. A topmost one may go to 0 to 2:
  // after B would be 4 and is lowered to 2.
  size_t bandBegin = window->topmost() ? 0 : firstNormal;
  size_t bandEnd = window->topmost() ? firstNormal : m_zOrder.size();
  size_t position = bandBegin;
  if (insertAfter == HWND_BOTTOM) {
    position = bandEnd;
  } else if (!isPseudoWindow(insertAfter)) {
    auto it = std::find(m_zOrder.begin(), m_zOrder.end(), insertAfter);
    if (it != m_zOrder.end()) position = std::clamp(static_cast<size_t>(it - m_zOrder.begin()) + 1, bandBegin, bandEnd);
  }
  m_zOrder.insert(m_zOrder.begin() + static_cast<ptrdiff_t>(position), handle);
}

void WindowManager::bringToTopLocked(HWND handle) {
  placeInZOrderLocked(handle, HWND_TOP);
  // Owned windows stay above their owner.
  std::vector<HWND> owned;
  // Gathered from the back, so raising them one by one keeps their order. With X and Y owned by O
  // and the order O, X, Y, first Y and then X is raised, which gives X, Y, O.
  for (auto it = m_zOrder.rbegin(); it != m_zOrder.rend(); ++it) {
    Window* other = findLocked(*it);
    if (other && other->parent == handle && !other->isChild()) owned.push_back(*it);
  }
  for (HWND window : owned) placeInZOrderLocked(window, HWND_TOP);
}

// The frontmost window that is visible, enabled and willing to be activated. Null when there is
// none, and activateLocked then leaves the screen without a foreground window.
HWND WindowManager::pickNextForegroundLocked(HWND excluding) {
  for (HWND handle : m_zOrder) {
    if (handle == excluding) continue;
    Window* window = findLocked(handle);
    if (!window || window->destroying || !window->visibleFlag() || !window->enabled()) continue;
    if (window->exStyle & WS_EX_NOACTIVATE) continue;
    return handle;
  }
  return nullptr;
}

void WindowManager::activateLocked(std::unique_lock<std::mutex>& lock, HWND handle) {
  HWND previous = m_foreground;
  if (previous == handle) return;
  // Stored before any message goes out, so handlers that ask for the foreground already see the
  // new one, and a handler that activates the same window again ends at the test above.
  m_foreground = handle;
  if (previous && findLocked(previous))
    notifyLocked(lock, previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(handle));
  // The WA_INACTIVE handler may have destroyed the new window or activated another; then WA_ACTIVE
  // would be false news and is not sent.
  if (handle && findLocked(handle) && m_foreground == handle)
    notifyLocked(lock, handle, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(previous));
}

void WindowManager::notifyLocked(std::unique_lock<std::mutex>& lock, HWND handle, UINT message, WPARAM wParam,
                                 LPARAM lParam) {
  Window* window = findLocked(handle);
  if (!window) return;
  // On the window's own thread the procedure runs before this returns, with the lock dropped
  // meanwhile. The procedure pointer is read first because `window` may not survive the unlock.
  if (window->threadId == GetCurrentThreadId()) {
    WNDPROC procedure = window->procedure;
    lock.unlock();
    invoke(procedure, handle, message, wParam, lParam);
    lock.lock();
    return;
  }
  // For another thread the message is queued with no sender set: nobody waits for it and its
  // result is dropped. Waiting here could deadlock two threads that notify each other.
  auto sent = std::make_shared<SentMessage>();
  sent->window = handle;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  ThreadQueue& queue = queueLocked(window->threadId);
  queue.sends.push_back(std::move(sent));
  queue.signal();
}

bool WindowManager::setForeground(HWND handle, DWORD& error) {
  // The phone's convention: bit 0 set asks for the owned windows to come along, which they always do here.
  handle = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(handle) & ~static_cast<uintptr_t>(1));
  std::unique_lock<std::mutex> lock(m_mutex);
  Window* window = findLocked(handle);
  if (!window || window->destroying) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  // A child can't be the foreground window, so its top-level window is raised and activated
  // instead.
  while (window->isChild()) {
    handle = window->parent;
    window = findLocked(handle);
    if (!window) {
      error = ERROR_INVALID_WINDOW_HANDLE;
      return false;
    }
  }
  bringToTopLocked(handle);
  activateLocked(lock, handle);
  lock.unlock();
  requestScreenRefresh();
  return true;
}

HWND WindowManager::foreground() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_foreground;
}

// ---- Window data ----

LONG_PTR WindowManager::windowLong(HWND handle, int index, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(window->procedure);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(window->instance);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(window->parent);
    case GWL_ID: return window->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(window->exStyle);
    case GWL_USERDATA: return window->userData;
    default: break;
  }
  // An index from 0 up is a byte offset into the extra bytes the class asked for. With 8 of them,
  // an 8-byte LONG_PTR and a 4-byte LONG, index 0 reads all 8 and index 4 reads the last 4. The
  // bytes are copied because the offset need not be aligned.
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= window->extraBytes.size()) {
    LONG_PTR value = 0;
    std::copy_n(window->extraBytes.begin() + index, sizeof value, reinterpret_cast<uint8_t*>(&value));
    return value;
  }
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= window->extraBytes.size()) {
    LONG value = 0;
    std::copy_n(window->extraBytes.begin() + index, sizeof value, reinterpret_cast<uint8_t*>(&value));
    return value;
  }
  error = ERROR_INVALID_PARAMETER;
  return 0;
}

LONG_PTR WindowManager::setWindowLong(HWND handle, int index, LONG_PTR value, DWORD& error) {
  LONG_PTR previous = 0;
  bool screenChanged = false;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    Window* window = findLocked(handle);
    if (!window) {
      error = ERROR_INVALID_WINDOW_HANDLE;
      return 0;
    }
    switch (index) {
      case GWL_WNDPROC:
        previous = reinterpret_cast<LONG_PTR>(window->procedure);
        window->procedure = reinterpret_cast<WNDPROC>(value);
        return previous;
      case GWL_ID:
        previous = window->id;
        window->id = value;
        return previous;
      case GWL_USERDATA:
        previous = window->userData;
        window->userData = value;
        return previous;
      case GWL_STYLE:
        previous = static_cast<LONG_PTR>(window->style);
        // The whole style word is replaced, WS_VISIBLE included, and no message tells the window.
        // Only the screen is refreshed, after the lock is released.
        window->style = static_cast<DWORD>(value);
        screenChanged = true;
        break;
      case GWL_EXSTYLE:
        previous = static_cast<LONG_PTR>(window->exStyle);
        // Must be stored before the window is placed anew: placeInZOrderLocked reads the topmost
        // flag from it to choose the band.
        window->exStyle = static_cast<DWORD>(value);
        // A window that joins or leaves the topmost band moves to the top of its new band.
        if (!window->isChild() && ((previous ^ value) & WS_EX_TOPMOST)) placeInZOrderLocked(handle, HWND_TOP);
        screenChanged = true;
        break;
      case GWL_HINSTANCE:
      case GWL_HWNDPARENT:
        traceUnsupported("SetWindowLongW", "index (GWL_HINSTANCE, GWL_HWNDPARENT)");
        error = ERROR_NOT_SUPPORTED;
        return 0;
      default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= window->extraBytes.size()) {
          std::copy_n(window->extraBytes.begin() + index, sizeof previous, reinterpret_cast<uint8_t*>(&previous));
          std::copy_n(reinterpret_cast<const uint8_t*>(&value), sizeof value, window->extraBytes.begin() + index);
          return previous;
        }
        error = ERROR_INVALID_PARAMETER;
        return 0;
    }
  }
  if (screenChanged) requestScreenRefresh();
  return previous;
}

bool WindowManager::setProperty(HWND handle, LPCWSTR name, HANDLE data, DWORD& error) {
  if (!name) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  std::u16string key = foldCase(name);
  // An existing value is replaced, so a name appears at most once and property() may stop at the
  // first match. Names ignore the case of A to Z.
  for (auto& [existing, value] : window->properties) {
    if (existing == key) {
      value = data;
      return true;
    }
  }
  window->properties.emplace_back(std::move(key), data);
  return true;
}

HANDLE WindowManager::property(HWND handle, LPCWSTR name, bool remove, DWORD& error) {
  if (!name) {
    error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return nullptr;
  }
  std::u16string key = foldCase(name);
  for (auto it = window->properties.begin(); it != window->properties.end(); ++it) {
    if (it->first != key) continue;
    HANDLE value = it->second;
    if (remove) window->properties.erase(it);
    return value;
  }
  // A name that was not set answers null and leaves `error` alone, just like a name stored with a
  // null value.
  return nullptr;
}

// ---- Window procedures ----

LRESULT WindowManager::callWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  // Runs the procedure on the calling thread, whichever thread owns the window; send is the way
  // that goes through the owner's queue. An unknown window answers 0.
  WNDPROC procedure = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    Window* window = findLocked(handle);
    if (!window) return 0;
    procedure = window->procedure;
  }
  return invoke(procedure, handle, message, wParam, lParam);
}

LRESULT WindowManager::defaultProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD ignored = 0;
  switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: destroyWindow(handle, ignored); return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      // beginPaint is what clears the update area. Without it fetch would find the window invalid
      // again and hand out WM_PAINT endlessly.
      beginPaint(handle, paint, ignored);
      releaseWindowDc(handle, paint.hdc);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = nullptr;
      RECT client{};
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        Window* window = findLocked(handle);
        if (!window) return 0;
        // The brush and the size are copied under the lock and the fill happens outside it.
        // Answering 0 means "not erased", which beginPaint turns into fErase = TRUE for the
        // painter.
        brush = window->windowClass->background;
        client = RECT{0, 0, window->width(), window->height()};
      }
      if (!brush || !wParam) return 0;
      return fillWithBrush(reinterpret_cast<HDC>(wParam), client, brush) ? 1 : 0;
    }
    case WM_SETTEXT: return setWindowText(handle, reinterpret_cast<LPCWSTR>(lParam), ignored) ? TRUE : FALSE;
    case WM_GETTEXT:
      // Capped at the largest int, since a bigger wParam would turn negative in the cast and read
      // as no room at all.
      return windowText(handle, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)),
                        ignored);
    case WM_GETTEXTLENGTH: return windowTextLength(handle, ignored);
    default: return 0;
  }
}

// ---- Painting ----

void WindowManager::invalidateAllLocked(Window& window) {
  // Replaces any smaller update area with the whole window and wakes its thread, so that a waiting
  // fetch looks for paint work again.
  window.invalid = true;
  window.eraseBackground = true;
  window.updateRect = RECT{0, 0, window.width(), window.height()};
  queueLocked(window.threadId).signal();
}

bool WindowManager::invalidate(HWND handle, const RECT* rect, bool erase, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  std::vector<Window*> targets;
  // A null handle invalidates every window, with `rect` taken in each window's own coordinates.
  if (!handle) {
    for (auto& [value, window] : m_windows) targets.push_back(window.get());
  } else {
    Window* window = findLocked(handle);
    if (!window) {
      error = ERROR_INVALID_WINDOW_HANDLE;
      return false;
    }
    targets.push_back(window);
  }
  for (Window* window : targets) {
    RECT client{0, 0, window->width(), window->height()};
    RECT area = rect ? intersect(*rect, client) : client;
    if (isEmpty(area)) continue;
    // One bounding box is kept, not a list of areas: {0,0,10,10} followed by {50,50,60,60} gives
    // {0,0,60,60}. An area wholly outside the window is skipped above, and the call still
    // succeeds.
    window->updateRect = window->invalid ? unite(window->updateRect, area) : area;
    window->invalid = true;
    // Once asked for, the erase stays due until beginPaint or a full validate clears it, even if
    // later calls don't ask for it.
    window->eraseBackground = window->eraseBackground || erase;
    queueLocked(window->threadId).signal();
  }
  return true;
}

bool WindowManager::validate(HWND handle, const RECT* rect, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  // Nothing is cut away from the box: with {0,0,60,60} pending, validating {0,0,60,30} changes
  // nothing, and only a rectangle that covers it all clears it.
  if (!rect || contains(*rect, window->updateRect)) {
    window->invalid = false;
    window->eraseBackground = false;
    window->updateRect = RECT{0, 0, 0, 0};
  }
  return true;
}

bool WindowManager::updateRect(HWND handle, RECT* rect, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  if (rect) *rect = window->invalid ? window->updateRect : RECT{0, 0, 0, 0};
  return window->invalid;
}

bool WindowManager::updateWindow(HWND handle, DWORD& error) {
  std::unique_lock<std::mutex> lock(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  // Goes straight to the procedure and not by way of the posted messages, so on the window's own
  // thread it has been painted when this returns. Another thread's window is merely told.
  if (window->invalid && visibleOnScreenLocked(*window)) notifyLocked(lock, handle, WM_PAINT, 0, 0);
  return true;
}

HDC WindowManager::beginPaint(HWND handle, PAINTSTRUCT& paint, DWORD& error) {
  paint = PAINTSTRUCT{};
  bool erase = false;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    Window* window = findLocked(handle);
    if (!window) {
      error = ERROR_INVALID_WINDOW_HANDLE;
      return nullptr;
    }
    // The pending area is taken and cleared before any drawing, so whatever is invalidated during
    // the erase or the paint counts as new work and brings another WM_PAINT.
    paint.rcPaint = window->invalid ? window->updateRect : RECT{0, 0, 0, 0};
    erase = window->invalid && window->eraseBackground;
    window->invalid = false;
    window->eraseBackground = false;
    window->updateRect = RECT{0, 0, 0, 0};
  }
  paint.hdc = createWindowDc(handle);
  // Called without the lock, as callWindow takes it. fErase is TRUE when the procedure answered 0,
  // meaning the background is still to be drawn.
  if (erase && paint.hdc) paint.fErase = callWindow(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint.hdc), 0) ? FALSE : TRUE;
  return paint.hdc;
}

std::shared_ptr<Surface> WindowManager::surfaceOf(HWND handle) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* window = findLocked(handle);
  // The shared pointer keeps the pixels alive for the caller even if the window is destroyed
  // meanwhile.
  return window ? window->surface : nullptr;
}

void WindowManager::surfaceChanged(HWND handle) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    Window* window = findLocked(handle);
    if (!window) return;
    // Counted for hidden windows too, so that a reader comparing counts doesn't miss the change;
    // the screen is refreshed only when the window can be seen.
    if (window->surface) window->surface->changes.fetch_add(1, std::memory_order_release);
    if (!visibleOnScreenLocked(*window)) return;
  }
  requestScreenRefresh();
}

// ---- Messages ----

bool WindowManager::post(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  MSG entry{handle, message, wParam, lParam, nowMessageTime(), POINT{LOWORD(m_lastInputPos), HIWORD(m_lastInputPos)}};
  // Without a window the message goes to the calling thread's own queue.
  if (!handle) {
    ThreadQueue& queue = currentQueueLocked();
    queue.posted.push_back(entry);
    queue.signal();
    return true;
  }
  if (handle == HWND_BROADCAST) {
    // One copy for each top-level window, with its own handle filled in. Children don't get
    // broadcasts.
    for (HWND target : m_zOrder) {
      Window* window = findLocked(target);
      if (!window || window->destroying) continue;
      ThreadQueue& queue = queueLocked(window->threadId);
      entry.hwnd = target;
      queue.posted.push_back(entry);
      queue.signal();
    }
    return true;
  }
  Window* window = findLocked(handle);
  if (!window || window->destroying) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  ThreadQueue& queue = queueLocked(window->threadId);
  queue.posted.push_back(entry);
  queue.signal();
  return true;
}

bool WindowManager::postThread(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam, DWORD& error) {
  if (threadId == 0) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  // Makes the queue if need be, so a message posted before the thread's first call to the manager
  // waits there for it.
  ThreadQueue& queue = queueLocked(threadId);
  queue.posted.push_back(MSG{nullptr, message, wParam, lParam, nowMessageTime(), POINT{0, 0}});
  queue.signal();
  return true;
}

void WindowManager::postQuit(int exitCode) {
  std::lock_guard<std::mutex> guard(m_mutex);
  ThreadQueue& queue = currentQueueLocked();
  // A flag and not a queued message: fetch turns it into WM_QUIT once no posted message matches,
  // so work posted before or after it still gets through first. A second call just replaces the
  // code.
  queue.quitPosted = true;
  queue.quitCode = exitCode;
  queue.signal();
}

// Call it on the queue's own thread, with the lock held and `sends` not empty. The lock is dropped
// while the procedure runs.
void WindowManager::handleOneSendLocked(std::unique_lock<std::mutex>& lock, ThreadQueue& queue) {
  std::shared_ptr<SentMessage> sent = queue.sends.front();
  // Removed before the procedure runs, so a nested fetch or send doesn't handle it twice. The
  // shared pointer keeps the record and its copied data alive even if the sender gives up
  // meanwhile.
  queue.sends.pop_front();
  Window* window = findLocked(sent->window);
  WNDPROC procedure = window ? window->procedure : nullptr;
  LPARAM lParam = sent->hasCopy ? reinterpret_cast<LPARAM>(&sent->copy) : sent->lParam;
  lock.unlock();
  ++t_sendDepth;
  LRESULT result = invoke(procedure, sent->window, sent->message, sent->wParam, lParam);
  --t_sendDepth;
  lock.lock();
  // Written under the lock, which the waiting sender also holds when it reads them. `sender` is
  // null for notifications and after a timeout, and then nobody is woken.
  sent->result = result;
  sent->done = true;
  if (sent->sender) sent->sender->signal();
}

// Delivers directly when the window belongs to this thread; otherwise queues the message with its
// owner and waits for the answer, or returns at once with `notify`. `deadlineMs` is a point on the
// device clock, not a duration, and UINT64_MAX means no limit.
bool WindowManager::send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, uint64_t deadlineMs,
                         bool notify, LRESULT& result, DWORD& error) {
  result = 0;
  if (handle == HWND_BROADCAST) {
    // The targets are served one after another and share the one deadline. Their results and
    // failures are dropped, and the broadcast itself succeeds.
    for (HWND target : topLevelWindows()) {
      LRESULT ignored = 0;
      DWORD ignoredError = 0;
      send(target, message, wParam, lParam, flags, deadlineMs, notify, ignored, ignoredError);
    }
    return true;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->window = handle;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  if (message == WM_COPYDATA && lParam) {
    // The receiver gets its own copy of the record and of the data, valid while it handles the message.
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // Null data is accepted with a length of 0; the receiver then gets a null pointer too.
    if (record->cbData > kMaxCopyDataBytes || (record->cbData > 0 && !record->lpData)) {
      error = ERROR_INVALID_PARAMETER;
      return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(record->lpData);
    sent->copyBytes.assign(bytes, bytes + record->cbData);
    sent->copy.dwData = record->dwData;
    sent->copy.cbData = record->cbData;
    sent->copy.lpData = record->cbData ? sent->copyBytes.data() : nullptr;
    sent->hasCopy = true;
  }

  std::unique_lock<std::mutex> lock(m_mutex);
  Window* window = findLocked(handle);
  if (!window) {
    error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  // Must not be queued: this thread would then wait for itself. inSendMessage doesn't count such
  // direct calls.
  if (window->threadId == GetCurrentThreadId()) {
    WNDPROC procedure = window->procedure;
    lock.unlock();
    result = invoke(procedure, handle, message, wParam, sent->hasCopy ? reinterpret_cast<LPARAM>(&sent->copy) : lParam);
    return true;
  }
  ThreadQueue& target = queueLocked(window->threadId);
  ThreadQueue& self = currentQueueLocked();
  if (!notify) sent->sender = &self;
  target.sends.push_back(sent);
  target.signal();
  if (notify) return true;

  while (!sent->done) {
    // Serves sends to this thread while it waits. If A sends to B and B's procedure sends back to
    // A, both would otherwise wait for each other; SMTO_BLOCK asks for exactly that strictness.
    if (!(flags & SMTO_BLOCK) && !self.sends.empty()) {
      handleOneSendLocked(lock, self);
      continue;
    }
    // Noted under the lock, before waiting: any signal that comes after this changes the number,
    // so a new send or the answer can't slip by unnoticed.
    uint64_t generation = self.generation;
    auto ready = [&] { return sent->done || self.generation != generation; };
    if (deadlineMs == UINT64_MAX) {
      self.changed.wait(lock, ready);
    } else if (!waitUntilMs(self.changed, lock, deadlineMs, ready)) {
      // If the receiver hasn't begun, the message is withdrawn. If it is already handling it, the
      // entry has left the queue, and clearing `sender` keeps it from signalling a queue that may
      // no longer exist when it finishes.
      std::erase(target.sends, sent);
      sent->sender = nullptr;
      error = ERROR_TIMEOUT;
      return false;
    }
  }
  result = sent->result;
  return true;
}

bool WindowManager::inSendMessage() { return t_sendDepth > 0; }

bool WindowManager::messageMatchesLocked(HWND messageWindow, HWND filter) {
  if (!filter) return true;
  // A filter also lets its descendants' messages through. Messages without a window match only
  // when there is no filter.
  return messageWindow == filter || isDescendantLocked(messageWindow, filter);
}

// Looks for work in a fixed order: sent messages, posted ones, quit, painting, timers. Sent
// messages are handled inside and not returned. With `wait` it sleeps until a signal, the next
// timer or the deadline, then starts over from the top.
FetchResult WindowManager::fetch(MSG& out, HWND filter, UINT first, UINT last, UINT removeFlags, bool wait,
                                 uint64_t deadlineMs, const std::function<bool()>& stop) {
  std::unique_lock<std::mutex> lock(m_mutex);
  ThreadQueue& queue = currentQueueLocked();
  DWORD self = queue.threadId;
  if (filter && !findLocked(filter)) return wasIssued(filter) ? FetchResult::WindowGone : FetchResult::InvalidWindow;
  bool remove = (removeFlags & PM_REMOVE) != 0;
  // A range of 0 to 0 means every message.
  auto inRange = [&](UINT message) { return (first == 0 && last == 0) || (message >= first && message <= last); };
  for (;;) {
    if (!queue.sends.empty()) {
      handleOneSendLocked(lock, queue);
      // Starts over because the lock was dropped: the queue may have changed, and the next lines
      // must see whether the filter window survived.
      continue;
    }
    if (filter && !findLocked(filter)) return FetchResult::WindowGone;
    // Called with m_mutex held, so it must not call into the manager. wakeThread makes a sleeping
    // fetch ask it again.
    if (stop && stop()) return FetchResult::Nothing;

    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
      if (!inRange(it->message) || !messageMatchesLocked(it->hwnd, filter)) continue;
      out = *it;
      if (remove) queue.posted.erase(it);
      // Also set when the message is only peeked at. Messages made up below (quit, paint, timer)
      // leave both values as they were.
      queue.lastMessageTime = out.time;
      queue.lastMessagePos = static_cast<DWORD>(MAKELONG(out.pt.x, out.pt.y));
      return FetchResult::Message;
    }
    // Neither the filter nor the range holds back WM_QUIT.
    if (queue.quitPosted) {
      out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, nowMessageTime(), POINT{0, 0}};
      if (remove) queue.quitPosted = false;
      return FetchResult::Quit;
    }
    if (inRange(WM_PAINT)) {
      // WM_PAINT is made up on the spot from the window's invalid flag and isn't stored, so
      // PM_REMOVE has no effect on it: it comes back until beginPaint or validate clears the flag.
      for (auto& [value, window] : m_windows) {
        if (window->threadId != self || !window->invalid || window->destroying) continue;
        if (!visibleOnScreenLocked(*window) || !messageMatchesLocked(window->handle, filter)) continue;
        out = MSG{window->handle, WM_PAINT, 0, 0, nowMessageTime(), POINT{0, 0}};
        return FetchResult::Message;
      }
    }
    uint64_t now = deviceClock().nowMs();
    uint64_t nextTimer = UINT64_MAX;
    if (inRange(WM_TIMER)) {
      for (Timer& timer : queue.timers) {
        if (!messageMatchesLocked(timer.window, filter)) continue;
        if (timer.dueMs <= now) {
          out = MSG{timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.callback),
                    static_cast<DWORD>(now), POINT{0, 0}};
          // Counted from now and not from the due time, so missed periods melt into one message: a
          // 100 ms timer due at 1000 and fetched at 1350 fires once and is next due at 1450. The
          // minimum of 1 keeps a zero interval from being due again at once.
          if (remove) timer.dueMs = now + std::max<UINT>(timer.elapse, 1);
          return FetchResult::Message;
        }
        nextTimer = std::min(nextTimer, timer.dueMs);
      }
    }
    if (!wait) return FetchResult::Nothing;
    uint64_t wake = std::min(deadlineMs, nextTimer);
    uint64_t generation = queue.generation;
    auto changed = [&] { return queue.generation != generation; };
    if (wake == UINT64_MAX) {
      queue.changed.wait(lock, changed);
    } else {
      // Tested only after the queue has been searched, so a message that is already there is
      // returned even when the deadline has passed.
      if (now >= deadlineMs) return FetchResult::Nothing;
      waitUntilMs(queue.changed, lock, wake, changed);
    }
  }
}

LRESULT WindowManager::dispatch(const MSG& message) {
  if (message.message == WM_TIMER && message.lParam) {
    // Only a callback SetTimer registered on this thread for this timer is called: a WM_TIMER another program
    // posted must not choose where this one jumps.
    auto callback = reinterpret_cast<TIMERPROC>(message.lParam);
    if (!registeredTimerCallback(message.hwnd, message.wParam, callback)) return 0;
    callback(message.hwnd, WM_TIMER, message.wParam, static_cast<DWORD>(deviceClock().nowMs()));
    return 0;
  }
  // Messages posted to a thread have no window and so no procedure; the program's own loop has to
  // handle them.
  if (!message.hwnd) return 0;
  return callWindow(message.hwnd, message.message, message.wParam, message.lParam);
}

DWORD WindowManager::lastMessageTime() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return currentQueueLocked().lastMessageTime;
}

DWORD WindowManager::lastMessagePos() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return currentQueueLocked().lastMessagePos;
}

UINT WindowManager::registerMessage(LPCWSTR name, DWORD& error) {
  if (!name || !*name) {
    error = ERROR_INVALID_PARAMETER;
    return 0;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  std::u16string key = foldCase(name);
  auto it = m_registeredMessages.find(key);
  // The same name, in any case of A to Z, gets the same number each time.
  if (it != m_registeredMessages.end()) return it->second;
  if (m_nextRegisteredMessage > 0xFFFF) {
    error = ERROR_NOT_ENOUGH_MEMORY;
    return 0;
  }
  UINT value = m_nextRegisteredMessage++;
  m_registeredMessages.emplace(std::move(key), value);
  return value;
}

void WindowManager::wakeThread(DWORD threadId) {
  std::lock_guard<std::mutex> guard(m_mutex);
  // Makes a thread asleep in fetch run through its loop once more, mainly to ask its `stop`
  // function again.
  queueLocked(threadId).signal();
}

// ---- Timers ----

UINT_PTR WindowManager::setTimer(HWND handle, UINT_PTR id, UINT elapse, TIMERPROC callback, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  DWORD threadId = GetCurrentThreadId();
  if (handle) {
    Window* window = findLocked(handle);
    if (!window) {
      error = ERROR_INVALID_WINDOW_HANDLE;
      return 0;
    }
    // Timers live in the queue of the calling thread, so a window can only be given one by the
    // thread that owns it.
    if (window->threadId != threadId) {
      error = ERROR_ACCESS_DENIED;
      return 0;
    }
  } else {
    // Without a window the caller's id is ignored and a fresh one is given out, so such a call
    // adds a timer and doesn't reset an earlier one.
    id = m_nextTimerId++;
  }
  ThreadQueue& queue = queueLocked(threadId);
  Timer timer{handle, id, elapse, callback, deviceClock().nowMs() + std::max<UINT>(elapse, 1)};
  for (Timer& existing : queue.timers) {
    if (existing.window == handle && existing.id == id) {
      // The same window and id restart the existing timer with the new interval and callback.
      // Window id 0 is answered as 1, because 0 means failure; the stored id stays 0.
      existing = timer;
      queue.signal();
      return handle ? (id ? id : 1) : id;
    }
  }
  queue.timers.push_back(timer);
  queue.signal();
  return handle ? (id ? id : 1) : id;
}

// Looks at this thread's timers as they are now, so a timer killed between fetch and dispatch no
// longer gets its callback run.
bool WindowManager::registeredTimerCallback(HWND handle, UINT_PTR id, TIMERPROC callback) {
  std::lock_guard<std::mutex> guard(m_mutex);
  for (const Timer& timer : currentQueueLocked().timers) {
    if (timer.window == handle && timer.id == id && timer.callback == callback) return true;
  }
  return false;
}

bool WindowManager::killTimer(HWND handle, UINT_PTR id, DWORD& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  ThreadQueue& queue = currentQueueLocked();
  size_t removed = std::erase_if(queue.timers, [&](const Timer& t) { return t.window == handle && t.id == id; });
  // Due timers are made up by fetch and aren't stored, so this removes WM_TIMER messages that were
  // posted explicitly. Only the calling thread's queue is searched, for timers and messages alike.
  std::erase_if(queue.posted, [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == handle && m.wParam == id; });
  if (!removed) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  return true;
}

// ---- Capture and input routing ----

HWND WindowManager::setCapture(HWND handle) {
  std::lock_guard<std::mutex> guard(m_mutex);
  HWND previous = m_capture;
  // An unknown or null handle leaves the capture where it is; releaseCapture is what clears it.
  if (findLocked(handle)) m_capture = handle;
  return previous;
}

bool WindowManager::releaseCapture() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_capture = nullptr;
  return true;
}

HWND WindowManager::capture() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_capture;
}

HWND WindowManager::windowAtPoint(int x, int y) {
  std::lock_guard<std::mutex> guard(m_mutex);
  for (HWND handle : m_zOrder) {
    Window* window = findLocked(handle);
    if (!window || window->destroying || !window->visibleFlag()) continue;
    const RECT& r = window->rect;
    // The frontmost visible window at the point decides. If it is disabled the answer is null, not
    // the window behind it, so input doesn't fall through. Right and bottom are exclusive:
    // {0,0,100,50} holds x = 99 but not x = 100.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return window->enabled() ? handle : nullptr;
  }
  return nullptr;
}

void WindowManager::setLastInputPos(int x, int y) {
  std::lock_guard<std::mutex> guard(m_mutex);
  // Packed as 16 bits each, x in the low word: 5,10 becomes 0x000A0005. post() unpacks it to stamp
  // its messages.
  m_lastInputPos = static_cast<DWORD>(MAKELONG(x, y));
}

// ---- Screen ----

void WindowManager::fillScreenWindowLocked(const Window& window, ScreenWindow& out) {
  out.window = window.handle;
  out.rect = window.rect;
  out.className = window.windowClass->name;
  out.title = window.title;
  out.processId = window.processId;
  out.threadId = window.threadId;
  out.style = window.style;
  out.exStyle = window.exStyle;
  out.visible = window.visibleFlag();
  // The surface is shared and not copied: the names and rectangle are a snapshot, while the pixels
  // go on changing and need the surface's own mutex.
  out.surface = window.surface;
}

std::vector<ScreenWindow> WindowManager::screenWindows(bool visibleOnly, bool bottomFirst) {
  std::lock_guard<std::mutex> guard(m_mutex);
  std::vector<ScreenWindow> out;
  for (HWND handle : m_zOrder) {
    Window* window = findLocked(handle);
    if (!window || window->destroying) continue;
    if (visibleOnly && !window->visibleFlag()) continue;
    fillScreenWindowLocked(*window, out.emplace_back());
  }
  // The z-order runs front to back, so reversing it gives the order in which windows cover one
  // another.
  if (bottomFirst) std::reverse(out.begin(), out.end());
  return out;
}

bool WindowManager::setProcessId(HWND handle, DWORD processId) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Window* window = findLocked(handle);
  if (!window) return false;
  window->processId = processId;
  return true;
}

// Called by the exit guard on the ending thread. The windows are removed without WM_DESTROY or
// WM_NCDESTROY, so the destroy listeners are the ones who hear of it.
void WindowManager::threadEnded(DWORD threadId) {
  std::vector<HWND> gone;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (auto& [value, window] : m_windows)
      if (window->threadId == threadId) gone.push_back(window->handle);
    bool lostForeground = false;
    for (HWND handle : gone) {
      // Needs no null test: the lock has been held since the handles were gathered, so the entries
      // are still there.
      Window* window = findLocked(handle);
      window->windowClass->windowCount--;
      std::erase(m_zOrder, handle);
      if (m_capture == handle) m_capture = nullptr;
      if (m_foreground == handle) {
        m_foreground = nullptr;
        lostForeground = true;
      }
      m_windows.erase(reinterpret_cast<uintptr_t>(handle));
    }
    auto it = m_queues.find(threadId);
    if (it != m_queues.end()) {
      ThreadQueue& queue = *it->second;
      // Nobody will handle these any more; their senders are released with the result 0.
      for (auto& sent : queue.sends) {
        sent->done = true;
        sent->result = 0;
        if (sent->sender) sent->sender->signal();
      }
      // Nobody refers to the queue any more: the thread's own sends ended before it did.
      m_queues.erase(it);
    }
    // Runs last, when the thread's windows and queue are gone, so the window picked belongs to
    // another thread and its WM_ACTIVATE is queued there.
    if (lostForeground) activateLocked(lock, pickNextForegroundLocked(nullptr));
  }
  if (gone.empty()) return;
  std::vector<std::function<void(HWND)>> listeners;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (auto& [id, listener] : m_destroyListeners) listeners.push_back(listener);
  }
  for (HWND handle : gone)
    for (auto& listener : listeners) listener(handle);
  requestScreenRefresh();
}

// The listener is called once for each window that is gone, on the thread that destroyed it or is
// ending, with a handle that is no longer valid. It may call the manager, since the lock is free
// then.
int WindowManager::addDestroyListener(std::function<void(HWND)> listener) {
  std::lock_guard<std::mutex> guard(m_mutex);
  int id = m_nextListenerId++;
  m_destroyListeners.emplace_back(id, std::move(listener));
  return id;
}

// ---- The surface interface of the other areas ----

std::shared_ptr<Surface> windowSurface(HWND window) { return WindowManager::instance().surfaceOf(window); }

void windowSurfaceChanged(HWND window, const RECT* area) {
  (void)area;
  // The area is not used: the window counts as changed as a whole.
  WindowManager::instance().surfaceChanged(window);
}

}  // namespace platform
