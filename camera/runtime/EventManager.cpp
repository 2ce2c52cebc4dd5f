/*
 * Runs one thread that waits on a master event, the power queue and the registrations' events, and
 * calls the listeners from there. Other threads add registrations or mark them removed under
 * m_lock, then set the master event so that the loop rebuilds its wait list. Each pass takes in
 * pending timers, frees marked records, waits until the earliest timer is due, fires timers and
 * then dispatches the signalled events. Window messages go another way: they reach their listeners
 * on the caller's thread, under a separate lock.
 */
#include "EventManager.h"

#include <cstdio>
#include <new>
#include <vector>

#include "Log.h"

EventManager* EventManager::s_instance = nullptr;

namespace {

// Sets both the queue's largest message and the size of the read buffer, so one read has room for
// whatever the queue accepts.
constexpr DWORD kPowerQueueMessageSize = 536;

// A critical section held for a scope.
class SectionLock {
 public:
  // A critical section can be entered again by the thread that holds it. Callbacks depend on this:
  // they run with m_lock held and may still register, cancel or unregister.
  explicit SectionLock(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
  ~SectionLock() { LeaveCriticalSection(&m_section); }
  SectionLock(const SectionLock&) = delete;
  SectionLock& operator=(const SectionLock&) = delete;

 private:
  CRITICAL_SECTION& m_section;
};

}  // namespace

void EventManager::create() {
  // If the allocation fails the instance stays null, so callers of instance() have to test it.
  if (!s_instance) s_instance = new (std::nothrow) EventManager();
}

EventManager* EventManager::instance() { return s_instance; }

void EventManager::destroy() {
  delete s_instance;
  s_instance = nullptr;
}

EventManager::EventManager() {
  InitializeCriticalSection(&m_lock);
  InitializeCriticalSection(&m_windowListenerLock);
  // A private wake-up: unnamed, so no other program's event of the same name can disturb the loop.
  m_masterEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD threadId = 0;
  // The thread may enter loop() before this constructor returns, so both locks and the master
  // event have to exist by now.
  m_thread = CreateThread(nullptr, 0, threadProc, this, 0, &threadId);
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD] EventManager created (0x%08x)\n", threadId);
}

EventManager::~EventManager() {
  Trace(__FILE__, __LINE__, LOG_INFO, "EventManager shutting down!");
  // Set before the event: if the order were reversed, the loop could wake, still read false and go
  // back to an endless wait. The destructor must not run on the event thread, where it would wait
  // for itself.
  m_quit = true;
  SetEvent(m_masterEvent);
  Trace(__FILE__, __LINE__, LOG_INFO, "Waiting for EventManager thread to die!");
  if (m_thread) {
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "Cleaning remaining events we didn't process!");
  for (Registration* registration : m_active) deleteRegistration(registration);
  for (Registration* registration : m_pending) deleteRegistration(registration);
  m_active.clear();
  m_pending.clear();
  if (m_windowListenerCount != 0)
    Trace(__FILE__, __LINE__, LOG_WARNING, "!!!!! EventManager: m_pWindowEventListner is not EMPTY !!!!!");
  Trace(__FILE__, __LINE__, LOG_INFO, "Removing critical section");
  DeleteCriticalSection(&m_windowListenerLock);
  DeleteCriticalSection(&m_lock);
  if (s_instance == this) s_instance = nullptr;
}

void EventManager::deleteRegistration(Registration* registration) {
  // Timers have no event. For the others, the handle that registerListener gave out becomes
  // invalid here.
  if (registration->event) CloseHandle(registration->event);
  delete registration;
}

// The caller holds m_lock. Timers take no wait slot and are not counted, nor are marked records,
// because the loop frees those before it builds the next wait list.
int EventManager::liveEventCount() const {
  int count = 0;
  for (const Registration* registration : m_active)
    if (registration->event && !registration->removed) ++count;
  for (const Registration* registration : m_pending)
    if (registration->event && !registration->removed) ++count;
  return count;
}

HANDLE EventManager::registerListener(EventListener* listener) {
  if (!listener) return nullptr;
  SectionLock lock(m_lock);
  // One wait holds the master event, the power queue and at most 62 registrations; a 63rd would make every
  // wait fail, so it is refused.
  if (liveEventCount() >= kMaxEventRegistrations) {
    Log(__FILE__, __LINE__, LOG_ERROR, "EventManager: too many event registrations\n");
    return nullptr;
  }
  Registration* registration = new (std::nothrow) Registration();
  if (!registration) return nullptr;
  registration->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!registration->event) {
    delete registration;
    return nullptr;
  }
  registration->listener = listener;
  m_active.push_back(registration);
  // The loop may be waiting on a list without the new event; this makes it build another.
  SetEvent(m_masterEvent);
  return registration->event;
}

HANDLE EventManager::registerTimer(EventListener* listener, DWORD periodMs, BOOL repeat) {
  if (!listener || periodMs == 0) return nullptr;
  Registration* registration = new (std::nothrow) Registration();
  if (!registration) return nullptr;
  registration->listener = listener;
  registration->period = periodMs;
  registration->lastFire = GetTickCount();
  registration->repeat = repeat ? 1 : 0;
  SectionLock lock(m_lock);
  // New timers stay out of m_active until the next pass. runTimers compares with a tick count
  // taken before its callbacks, and a timer started in one of them could have a later lastFire:
  // 1000 - 1005 wraps to 4294967291 and the timer would fire at once.
  m_pending.push_back(registration);
  SetEvent(m_masterEvent);
  // The handle is the record's address, not a kernel object: it cannot be waited on or closed.
  return static_cast<HANDLE>(registration);
}

bool EventManager::cancelTimer(EventListener* listener, HANDLE timer) {
  if (!listener || !timer) return false;
  SectionLock lock(m_lock);
  for (std::list<Registration*>* list : {&m_active, &m_pending}) {
    for (Registration* registration : *list) {
      if (registration == timer && registration->period != 0 && !registration->removed) {
        // Marked, not erased, because the caller may be a callback inside a walk over this list. A
        // one-shot timer that has fired is already marked, so cancelling it returns false.
        registration->removed = 1;
        SetEvent(m_masterEvent);
        return true;
      }
    }
  }
  return false;
}

bool EventManager::unregisterListener(EventListener* listener, HANDLE handle) {
  if (!listener || !handle) return false;
  SectionLock lock(m_lock);
  for (std::list<Registration*>* list : {&m_active, &m_pending}) {
    for (Registration* registration : *list) {
      if (registration->listener == listener && registration->event == handle) {
        registration->removed = 1;
        SetEvent(m_masterEvent);
      }
    }
  }
  // True even when nothing matched; false is for null arguments.
  return true;
}

bool EventManager::unregisterAll(EventListener* listener) {
  if (!listener) return false;
  // dispatch and runTimers hold this lock during callbacks and skip marked records. When another
  // thread returns from here, no callback to the listener is running and its existing
  // registrations start no more, so it may then be destroyed.
  SectionLock lock(m_lock);
  for (std::list<Registration*>* list : {&m_active, &m_pending})
    for (Registration* registration : *list)
      if (registration->listener == listener) registration->removed = 1;
  SetEvent(m_masterEvent);
  return true;
}

bool EventManager::addWindowListener(WindowEventListener* listener) {
  if (!listener) return false;
  SectionLock lock(m_windowListenerLock);
  // Adding a listener twice succeeds without taking a second slot, so a single removal is enough.
  for (WindowEventListener* slot : m_pWindowEventListner)
    if (slot == listener) return true;
  for (WindowEventListener*& slot : m_pWindowEventListner) {
    if (!slot) {
      slot = listener;
      ++m_windowListenerCount;
      return true;
    }
  }
  return false;
}

bool EventManager::removeWindowListener(WindowEventListener* listener) {
  SectionLock lock(m_windowListenerLock);
  for (WindowEventListener*& slot : m_pWindowEventListner) {
    if (listener && slot == listener) {
      slot = nullptr;
      --m_windowListenerCount;
      return true;
    }
  }
  return false;
}

bool EventManager::dispatchWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  SectionLock lock(m_windowListenerLock);
  if (m_windowListenerCount == 0) return false;
  for (WindowEventListener* slot : m_pWindowEventListner)
    if (slot && slot->onWindowMessage(message, wParam, lParam) != 0) return true;
  return false;
}

bool EventManager::isPowerOn() {
  WCHAR name[256] = {};
  DWORD flags = 0;
  // A failed query counts as power on.
  if (GetSystemPowerState(name, 256, &flags) == ERROR_SUCCESS && !(flags & POWER_STATE_ON)) {
    Log(__FILE__, __LINE__, LOG_INFO, "[POWER] We are turned off (state = 0x%08x)!\n", flags);
    return false;
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "[POWER] We are turned on!");
  return true;
}

DWORD WINAPI EventManager::threadProc(LPVOID parameter) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  static_cast<EventManager*>(parameter)->loop();
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD] EventManager quit with %d\n", 0);
  CoUninitialize();
  return 0;
}

void EventManager::loop() {
  MSGQUEUEOPTIONS options{};
  options.dwSize = 20;
  options.dwFlags = MSGQUEUE_NOPRECOMMIT;
  options.dwMaxMessages = 4;
  options.cbMaxMessage = kPowerQueueMessageSize;
  options.bReadAccess = TRUE;
  m_powerQueue = CreateMsgQueue(nullptr, &options);
  if (m_powerQueue) m_powerNotifications = RequestPowerNotifications(m_powerQueue, PBT_TRANSITION);
  Trace(__FILE__, __LINE__, LOG_INFO, "Main event loop entered");

  std::vector<HANDLE> handles;
  handles.reserve(MAXIMUM_WAIT_OBJECTS);
  while (!m_quit) {
    DWORD timeout = INFINITE;
    {
      SectionLock lock(m_lock);
      m_active.splice(m_active.end(), m_pending);
      handles.clear();
      handles.push_back(m_masterEvent);
      // A missing power queue still takes slot 1, so the positions stay as the dispatch expects; the master
      // event stands in for it and is only ever reset.
      handles.push_back(m_powerQueue ? m_powerQueue : m_masterEvent);
      DWORD now = GetTickCount();
      for (auto it = m_active.begin(); it != m_active.end();) {
        Registration* registration = *it;
        // Marked records are freed here while the loop runs. The callback walks happen on this
        // same thread later in the pass, so none is under way, and the handles copied below stay
        // open until the next pass.
        if (registration->removed) {
          deleteRegistration(registration);
          it = m_active.erase(it);
          continue;
        }
        if (registration->event && handles.size() < MAXIMUM_WAIT_OBJECTS) handles.push_back(registration->event);
        if (registration->period) {
          // Unsigned arithmetic carries this over the wrap of the tick count: with lastFire
          // 0xFFFFFF00, period 1000 and now 0x100, elapsed is 512 and remaining 488.
          DWORD elapsed = now - registration->lastFire;
          DWORD remaining = elapsed < registration->period ? registration->lastFire + registration->period - now : 0;
          if (remaining < timeout) timeout = remaining;
        }
        ++it;
      }
    }

    // m_lock is free during the wait, or no other thread could register or unregister.
    DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
    runTimers(GetTickCount());
    if (result < WAIT_OBJECT_0 + handles.size()) {
      // The wait reports the lowest signalled position only. The later ones are polled as well, so
      // a busy early event cannot starve them; a timeout result lies beyond the array and skips
      // this block.
      for (size_t position = result - WAIT_OBJECT_0; position < handles.size(); ++position) {
        HANDLE handle = handles[position];
        if (position == 1 && handle == m_powerQueue) {
          if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) handlePowerMsg();
          continue;
        }
        if (WaitForSingleObject(handle, 0) != WAIT_OBJECT_0) continue;
        // Reset before the callback: if the event is set again while the listener works, it stays
        // signalled and the next pass delivers it.
        ResetEvent(handle);
        if (position > 1) dispatch(handle);
      }
    }
  }

  Trace(__FILE__, __LINE__, LOG_INFO, "Main event loop exited");
  Trace(__FILE__, __LINE__, LOG_INFO, "Stopping power notifications");
  if (m_powerNotifications) StopPowerNotifications(m_powerNotifications);
  Trace(__FILE__, __LINE__, LOG_INFO, "Deleting power notification queue");
  if (m_powerQueue) CloseMsgQueue(m_powerQueue);
  Trace(__FILE__, __LINE__, LOG_INFO, "Closing power notifications handle");
  m_powerNotifications = nullptr;
  m_powerQueue = nullptr;
  Trace(__FILE__, __LINE__, LOG_INFO, "Freeing the master event");
  // The member stays as it is: the destructor may be setting the event while the loop ends.
  CloseHandle(m_masterEvent);
}

void EventManager::dispatch(HANDLE handle) {
  // The lock stays held during onEvent, so a callback must not wait for a thread that needs
  // m_lock.
  SectionLock lock(m_lock);
  // A callback may register (appended to the list) or unregister (only marked), so the walk stays valid.
  for (Registration* registration : m_active)
    if (registration->event == handle && !registration->removed) registration->listener->onEvent(handle);
}

void EventManager::runTimers(DWORD now) {
  SectionLock lock(m_lock);
  for (Registration* registration : m_active) {
    if (registration->removed || registration->period == 0) continue;
    // With period 100, lastFire 1000 and now 1350, three passes fire and move lastFire to 1100,
    // 1200 and 1300; the next wait is then 50 ms.
    if (now - registration->lastFire < registration->period) continue;
    if (registration->repeat) {
      // One period per firing, so the cadence never drifts; a timer that fell behind catches up one firing
      // per pass with a zero timeout.
      registration->lastFire += registration->period;
    } else {
      registration->removed = 1;
    }
    registration->listener->onEvent(static_cast<HANDLE>(registration));
  }
}

void EventManager::handlePowerMsg() {
  Trace(__FILE__, __LINE__, LOG_INFO, "handlePowerMsg() enter");
  alignas(8) BYTE buffer[kPowerQueueMessageSize];
  DWORD read = 0;
  DWORD flags = 0;
  // The zero timeout ends the loop once the queue is empty, which also clears its signalled state.
  while (ReadMsgQueue(m_powerQueue, buffer, sizeof buffer, &read, 0, &flags)) {
    // Message and Flags, the two fields read below, fill the first 8 bytes.
    if (read < 8) continue;
    const auto* message = reinterpret_cast<const POWER_BROADCAST*>(buffer);
    if (message->Message == PBT_TRANSITION && !(message->Flags & POWER_STATE_ON)) {
      // Runs on the event thread without m_lock, once for each such transition in the queue.
      if (m_powerOffAction) m_powerOffAction();
    }
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "handlePowerMsg() exit");
}
