// Windows on threads of their own for the media index's tests: the camera's window, whose messages go to the
// event manager's window listeners as the application's do, and a media panel of another program that keeps
// its records in a shared block, answers list requests as told and records delete requests.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/programmemory.h"
#include "platform/screen.h"
#include "runtime/EventManager.h"
#include "storage/GalReply.h"

// Runs test windows on threads with message loops of their own and passes their messages to a
// handler. The constructor returns once the window exists; the window procedure finds its object
// through the window's user data, and what the handler declines goes to DefWindowProcW.
// PanelDouble builds on this: the test thread writes records and sets an answer, and the panel's
// thread answers list requests with WM_COPYDATA and notes the delete requests it receives the same
// way. The two threads share the answer and the deleted paths under m_lock.
class WindowThread {
 public:
  using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;

  WindowThread(const char16_t* className, Handler handler, DWORD processId = 0) : m_handler(std::move(handler)) {
    registerClass(className);
    std::mutex lock;
    std::condition_variable ready;
    bool made = false;
    m_thread = std::thread([&, className] {
      HWND window = CreateWindowExW(0, className, u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      // Messages sent while CreateWindowExW still runs find no object here, so procedure gives
      // them to DefWindowProcW.
      SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
      // Set before `made`, so whoever constructs the object never sees the window without its
      // process id.
      if (processId) platform::setWindowProcessId(window, processId);
      {
        // Told under the lock: the constructor's locals end as soon as it sees `made`.
        std::lock_guard<std::mutex> guard(lock);
        m_window = window;
        made = true;
        ready.notify_all();
      }
      // WM_CLOSE destroys the window without posting WM_QUIT; GetMessageW then returns -1 for the
      // dead handle, and "> 0" ends the loop.
      MSG message;
      while (GetMessageW(&message, window, 0, 0) > 0) DispatchMessageW(&message);
    });
    std::unique_lock<std::mutex> guard(lock);
    ready.wait(guard, [&] { return made; });
  }
  ~WindowThread() {
    // Posted rather than destroyed here, because only the thread that created a window may destroy
    // it. The join then keeps the handler alive until the last message is done.
    PostMessageW(m_window, WM_CLOSE, 0, 0);
    m_thread.join();
  }
  HWND window() const { return m_window; }

 private:
  static void registerClass(const char16_t* className) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &WindowThread::procedure;
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);  // a second registration of the name fails harmlessly
  }
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
      DestroyWindow(window);
      return 0;
    }
    auto* self = reinterpret_cast<WindowThread*>(GetWindowLongPtrW(window, GWL_USERDATA));
    LRESULT result = 0;
    if (self && self->m_handler && self->m_handler(window, message, wParam, lParam, &result)) return result;
    return DefWindowProcW(window, message, wParam, lParam);
  }

  Handler m_handler;
  HWND m_window = nullptr;
  std::thread m_thread;
};

// The camera's window: what the application's window procedure does not handle goes to the window listeners.
inline WindowThread::Handler cameraWindowHandler() {
  return [](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    EventManager* events = EventManager::instance();
    *result = 0;
    // False, also when there is no event manager, sends the message on to DefWindowProcW.
    return events && events->dispatchWindowMessage(message, wParam, lParam);
  };
}

class PanelDouble {
 public:
  static constexpr DWORD kProcessId = 4711;
  static constexpr uint32_t kBase = 0x20000000;
  static constexpr size_t kRecords = 16;

  PanelDouble()
      : m_arena(kGalRecordSize * kRecords),
        m_window(kGalWindowClass, [this](HWND w, UINT m, WPARAM wp, LPARAM lp, LRESULT* r) {
          return handle(w, m, wp, lp, r);
        }, kProcessId) {
    // The destructor's body runs before the members go, so the block is withdrawn while m_arena
    // still exists.
    platform::shareProgramMemory(kProcessId, kBase, m_arena.data(), m_arena.size());
  }
  ~PanelDouble() { platform::unshareProgramMemory(kProcessId, kBase); }

  HWND window() const { return m_window.window(); }

  // Writes record `slot` and answers its address.
  uint32_t setRecord(size_t slot, const std::u16string& path, uint32_t type, uint32_t hash) {
    // Starts as zeros, so a shorter path is followed by terminators and a rewritten slot keeps
    // nothing of its old path. Characters beyond kGalRecordPathChars are dropped, which keeps the
    // path out of the fields after it.
    std::vector<uint8_t> bytes(kGalRecordSize, 0);
    for (size_t i = 0; i < path.size() && i < kGalRecordPathChars; ++i) {
      bytes[2 * i] = static_cast<uint8_t>(path[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<uint8_t>(path[i] >> 8);
    }
    putU32(bytes.data() + kGalRecordTypeOffset, type);
    putU32(bytes.data() + kGalRecordHashOffset, hash);
    uint32_t offset = static_cast<uint32_t>(slot * kGalRecordSize);
    platform::updateProgramMemory(kProcessId, kBase, offset, bytes.data(), bytes.size());
    return kBase + offset;
  }

  // What the panel answers a list request with; silent while unset.
  void answerWith(std::vector<GalListEntry> entries) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_answer = std::move(entries);
    m_answers = true;
  }
  int requests() const { return m_requests.load(); }
  std::vector<std::u16string> deleted() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_deleted;
  }

  static std::vector<uint8_t> replyBytes(const std::vector<GalListEntry>& entries) {
    std::vector<uint8_t> bytes(entries.size() * kGalEntrySize);
    for (size_t i = 0; i < entries.size(); ++i) {
      putU32(bytes.data() + 8 * i, entries[i].hash);
      putU32(bytes.data() + 8 * i + 4, entries[i].address);
    }
    return bytes;
  }
  static void putU32(uint8_t* at, uint32_t value) {
    // Low byte first: 0x20000000 is stored as 00 00 00 20.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
  }

 private:
  bool handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    if (message == WM_GAL_DB_REQUEST_MIXED) {
      // Counted before the check for an answer, so requests() also shows the ones left unanswered.
      ++m_requests;
      std::vector<uint8_t> bytes;
      {
        // The lock covers only the copy. SendMessageW waits for the receiver, and holding the lock
        // that long would block answerWith() and deleted() on other threads.
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_answers) return true;
        bytes = replyBytes(m_answer);
      }
      // An empty list is still an answer: zero bytes and a null pointer. The local buffer
      // suffices, as SendMessageW returns only after the receiver has handled it.
      COPYDATASTRUCT reply{kGalListReplyTag, static_cast<DWORD>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
      SendMessageW(reinterpret_cast<HWND>(wParam), WM_COPYDATA, reinterpret_cast<WPARAM>(window),
                   reinterpret_cast<LPARAM>(&reply));
      return true;
    }
    if (message == WM_COPYDATA) {
      const auto* request = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (request && request->dwData == kGalDeleteRequestTag && request->cbData >= 2) {
        // cbData counts bytes including the terminator: 10 bytes give 10 / 2 - 1 = 4 characters.
        // The check for at least 2 keeps the subtraction from wrapping.
        std::u16string path(static_cast<const char16_t*>(request->lpData), request->cbData / 2 - 1);
        std::lock_guard<std::mutex> guard(m_lock);
        m_deleted.push_back(path);
      }
      *result = 1;
      return true;
    }
    return false;
  }

  std::vector<uint8_t> m_arena;
  std::mutex m_lock;
  std::vector<GalListEntry> m_answer;
  bool m_answers = false;
  std::atomic<int> m_requests{0};
  std::vector<std::u16string> m_deleted;
  // Declared last so that it is built after the state its handler uses and destroyed, with its
  // thread joined, before that state.
  WindowThread m_window;
};
