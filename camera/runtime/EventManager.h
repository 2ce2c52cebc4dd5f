// The one thread on which nearly all of the application's work runs.
//
// A component registers itself and gets a kernel event of its own; whoever wants it to act stores the reason in
// the component and sets that event, from any thread, and the event thread calls the component's onEvent. Timers
// and the platform's power transitions arrive on the same thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <list>

class EventListener {
 public:
  virtual ~EventListener() = default;
  // `handle` is the registration's event, or the timer record for a timer.
  virtual void onEvent(HANDLE handle) = 0;
};

class WindowEventListener {
 public:
  virtual ~WindowEventListener() = default;
  // Non-zero when the message was handled.
  virtual LRESULT onWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

class EventManager {
 public:
  static void create();
  static EventManager* instance();
  static void destroy();

  // A new manual-reset event for `listener`, or null (null listener, no event, or the wait array is full).
  HANDLE registerListener(EventListener* listener);
  // A timer record (passed to onEvent when it fires), or null for a null listener or a zero period.
  HANDLE registerTimer(EventListener* listener, DWORD periodMs, BOOL repeat);
  bool cancelTimer(EventListener* listener, HANDLE timer);
  bool unregisterListener(EventListener* listener, HANDLE handle);
  bool unregisterAll(EventListener* listener);

  bool addWindowListener(WindowEventListener* listener);
  bool removeWindowListener(WindowEventListener* listener);
  // Offers a message to the window listeners in slot order; true once one of them handled it.
  bool dispatchWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);

  bool isPowerOn();

  // What a transition out of the "on" state does (hide the window, unload the camera driver, remove every
  // state). The application object supplies it, since it knows which of those managers exist.
  using PowerOffAction = void (*)();
  void setPowerOffAction(PowerOffAction action) { m_powerOffAction = action; }

  static constexpr int kWindowListenerSlots = 5;
  // The master event and the power queue take two of the platform's 64 wait slots.
  static constexpr int kMaxEventRegistrations = MAXIMUM_WAIT_OBJECTS - 2;

 private:
  struct Registration {
    EventListener* listener = nullptr;
    HANDLE event = nullptr;
    DWORD period = 0;
    DWORD lastFire = 0;
    DWORD repeat = 0;
    DWORD removed = 0;
  };

  EventManager();
  ~EventManager();
  static DWORD WINAPI threadProc(LPVOID parameter);
  void loop();
  void runTimers(DWORD now);
  void dispatch(HANDLE handle);
  void handlePowerMsg();
  void deleteRegistration(Registration* registration);
  int liveEventCount() const;

  static EventManager* s_instance;

  std::list<Registration*> m_active;
  std::list<Registration*> m_pending;
  HANDLE m_masterEvent = nullptr;
  HANDLE m_powerQueue = nullptr;
  HANDLE m_powerNotifications = nullptr;
  CRITICAL_SECTION m_lock;
  HANDLE m_thread = nullptr;
  std::atomic<bool> m_quit{false};
  // The window thread offers messages while the event thread adds and removes listeners, so the slots have a
  // lock of their own, held during a dispatch: a removal waits for a dispatch in progress.
  CRITICAL_SECTION m_windowListenerLock;
  WindowEventListener* m_pWindowEventListner[kWindowListenerSlots] = {};
  int m_windowListenerCount = 0;
  PowerOffAction m_powerOffAction = nullptr;
};
