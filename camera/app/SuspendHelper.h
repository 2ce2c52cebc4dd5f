// Lets go of the camera driver while another program's window has the foreground and takes it back when the
// camera window returns. While the driver is suspended it checks once a second whether the camera window can
// still be seen; once the windows above it cover the screen the application closes itself.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "runtime/EventManager.h"

class SuspendHelper : public EventListener {
 public:
  enum State : DWORD { STATE_SUSPENDED = 0, STATE_RUNNING = 1, STATE_INITIAL = 2 };
  static constexpr DWORD kCheckPeriodMs = 1000;
  static constexpr DWORD kUnmuteSettleMs = 250;
  static constexpr int kMaxWindowsAbove = 100;

  // The driver operations the helper calls: the camera manager's, unless a test gives its own.
  class Driver {
   public:
    virtual ~Driver() = default;
    // False when there is no camera manager.
    virtual bool present() = 0;
    virtual uint32_t suspend() = 0;
    virtual uint32_t resume() = 0;
  };

  explicit SuspendHelper(Driver* driver = nullptr);
  ~SuspendHelper() override;

  bool setWindow(HWND window);
  bool isSuspended() const { return m_state.load() == STATE_SUSPENDED; }
  DWORD state() const { return m_state.load(); }
  // 0 suspends, 1 resumes; other values answer false and change nothing. The result says whether the driver
  // did what was asked.
  bool setState(DWORD state);
  bool timerRunning() const { return m_timer.load() != nullptr; }

  void onEvent(HANDLE handle) override;

  // Whether the camera window can still be seen: it is in front, or the windows above it do not together span
  // more than 780 x 460 pixels of the screen.
  bool isCamWinVisible();

 private:
  bool suspendCamDriver();
  bool resumeCamDriver();
  bool countsAsCover(HWND window);
  // Puts `timer` (or none) in place of the running check, which is cancelled.
  void replaceTimer(HANDLE timer);

  Driver* m_driver;
  std::atomic<HWND> m_window{nullptr};
  // The window thread (activation) and the event thread (boot end, the check itself) both start and stop the
  // check: whoever takes the handle out cancels it, so it is cancelled once. No lock is held while the event
  // manager is called, which holds its own while it runs onEvent.
  std::atomic<HANDLE> m_timer{nullptr};
  std::atomic<DWORD> m_state{STATE_INITIAL};
};
