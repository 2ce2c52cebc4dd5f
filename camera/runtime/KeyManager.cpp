/*
 * Moves input from the window thread to the event thread. The post calls turn presses and touches
 * into InputEvent records, put them on m_queue and signal m_inputEvent; onEvent then takes one
 * record per wake-up and dispatchInput offers it to the listeners. The timers arrive through
 * onEvent as well. Separate mutexes cover the queue, the listener lists and the held-key slots.
 * Removing a listener only marks its record, and onEvent deletes marked records at its end, when
 * its walks over the list are over.
 */
#include "KeyManager.h"

#include <cstdio>
#include <new>

#include "Log.h"

KeyManager* KeyManager::s_instance = nullptr;

namespace {
constexpr UINT kKeyVolumeUp = 0x75;
constexpr UINT kKeyHeldSuppressor = 0x5C;
constexpr int kCornerColumnX = 720;
constexpr int kTopCornerBottomY = 80;
constexpr int kBottomCornerTopY = 400;
}  // namespace

void KeyManager::create() {
  if (!s_instance) s_instance = new (std::nothrow) KeyManager();
}

void KeyManager::destroy() {
  delete s_instance;
  s_instance = nullptr;
}

KeyManager* KeyManager::instance() { return s_instance; }

// The EventManager must exist before this object. Without it the handles stay null, so nothing is
// dispatched and neither the inactivity nor the keep-alive timer runs.
KeyManager::KeyManager() {
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", 0, 0, &m_rotationKey) == ERROR_SUCCESS) {
    DWORD active = 1;
    RegSetValueExW(m_rotationKey, u"CamAppActive", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&active),
                   sizeof active);
  } else {
    m_rotationKey = nullptr;
  }
  if (EventManager* events = EventManager::instance()) {
    m_inputEvent = events->registerListener(this);
    m_inactivityTimer = events->registerTimer(this, kInactivityMs, FALSE);
    m_keepAliveTimer = events->registerTimer(this, kKeepAliveMs, TRUE);
  }
}

KeyManager::~KeyManager() {
  // Unregister first, since onEvent works on the lists and the queue that are emptied next.
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  {
    MutexLock lock(m_listenerMutex);
    for (ListenerRecord* record : m_active) delete record;
    for (ListenerRecord* record : m_pending) delete record;
    m_active.clear();
    m_pending.clear();
  }
  {
    MutexLock lock(m_queueMutex);
    for (InputEvent* event : m_queue) delete event;
    m_queue.clear();
  }
  if (m_rotationKey) {
    DWORD active = 0;
    RegSetValueExW(m_rotationKey, u"CamAppActive", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&active),
                   sizeof active);
    RegCloseKey(m_rotationKey);
    m_rotationKey = nullptr;
  }
  if (s_instance == this) s_instance = nullptr;
}

// The caller holds m_listenerMutex. A record marked as removed does not count, so a listener that
// was removed and is added again before the sweep gets a fresh record.
bool KeyManager::isListed(InputListener* listener) const {
  for (const std::list<ListenerRecord*>* list : {&m_active, &m_pending})
    for (const ListenerRecord* record : *list)
      if (record->listener == listener && !record->removed) return true;
  return false;
}

// The listener waits in m_pending until the next onEvent or setCornerButtons moves it to the end
// of m_active, so it is not offered input before then. Null and already listed listeners are
// ignored.
void KeyManager::addInputListener(InputListener* listener) {
  if (!listener) return;
  MutexLock lock(m_listenerMutex);
  if (isListed(listener)) return;
  if (auto* record = new (std::nothrow) ListenerRecord{listener, FALSE}) m_pending.push_back(record);
}

// Skips the waiting list. Appending to a std::list leaves iterators valid, so a walk in progress
// goes on and reaches the new record too.
void KeyManager::addInputListenerNow(InputListener* listener) {
  if (!listener) return;
  MutexLock lock(m_listenerMutex);
  if (isListed(listener)) return;
  if (auto* record = new (std::nothrow) ListenerRecord{listener, FALSE}) m_active.push_back(record);
}

// The record stays in its list, because unlinking it here could break a walk that is standing on
// it. From the mark on, offer and callAll pass over it; freeRemoved deletes it later.
void KeyManager::removeInputListener(InputListener* listener) {
  MutexLock lock(m_listenerMutex);
  for (std::list<ListenerRecord*>* list : {&m_active, &m_pending})
    for (ListenerRecord* record : *list)
      if (record->listener == listener) record->removed = TRUE;
}

// A kind of 0 switches that corner off: dispatchInput then drops its presses.
void KeyManager::setCornerButtons(UINT topKind, UINT bottomKind) {
  MutexLock lock(m_listenerMutex);
  m_topKind = topKind;
  m_bottomKind = bottomKind;
  m_topEnabled = topKind != 0;
  m_bottomEnabled = bottomKind != 0;
  // A listener added since the last dispatch (the corner buttons of a screen just shown) hears the change too.
  m_active.splice(m_active.end(), m_pending);
  callAll([](InputListener* listener) { listener->onCornerButtonsChanged(); });
}

void KeyManager::getCornerButtons(UINT* topKind, UINT* bottomKind) {
  if (topKind) *topKind = m_topKind;
  if (bottomKind) *bottomKind = m_bottomKind;
}

UINT KeyManager::isCornerButtonEnabled(UINT which) {
  if (which == 1) return m_topEnabled ? 1 : 0;
  if (which == 2) return m_bottomEnabled ? 1 : 0;
  return 0;
}

void KeyManager::setInputEnabled(BOOL enabled) { m_inputEnabled = enabled ? TRUE : FALSE; }

// A null handle means the timer is stopped, and restartInactivityTimer leaves it so. The handle is
// also null once the timer has fired; input does not start it again then, but a call with TRUE
// does.
void KeyManager::setInactivityTimer(BOOL run) {
  EventManager* events = EventManager::instance();
  if (!events) return;
  if (!run) {
    if (m_inactivityTimer) {
      events->cancelTimer(this, m_inactivityTimer);
      m_inactivityTimer = nullptr;
    }
  } else if (!m_inactivityTimer) {
    m_inactivityTimer = events->registerTimer(this, kInactivityMs, FALSE);
  }
}

// Frees the first occupied slot and queues a KeyUp as if the key had been let go. When the real
// release comes, removeHeldKey no longer finds the key, so listeners do not get a second KeyUp.
void KeyManager::releaseHeldKey() {
  MutexLock lock(m_heldKeyMutex);
  for (HeldKey& held : m_heldKeys) {
    if (held.key) {
      queue(KeyUp, held.key, 0);
      held.key = 0;
      held.repeatCount = 0;
      break;
    }
  }
}

void KeyManager::queue(UINT kind, UINT a, UINT b) {
  {
    MutexLock lock(m_queueMutex);
    auto* event = new (std::nothrow) InputEvent{kind, a, b};
    if (!event) return;
    m_queue.push_back(event);
  }
  // Signalled after the queue lock is released, so the woken thread does not run straight into it.
  if (m_inputEvent) SetEvent(m_inputEvent);
}

// Answers whether the press should be reported. A key that already has a slot is an automatic
// repeat from the window and is refused, since repeats come from m_repeatTimer instead. Volume up
// is refused while the suppressor key is held.
bool KeyManager::addHeldKey(UINT key) {
  {
    MutexLock lock(m_heldKeyMutex);
    bool suppressorHeld = false;
    for (const HeldKey& held : m_heldKeys) {
      if (held.key == key) return false;
      if (held.key == kKeyHeldSuppressor) suppressorHeld = true;
    }
    if (key == kKeyVolumeUp && suppressorHeld) return false;
    for (HeldKey& held : m_heldKeys) {
      if (!held.key) {
        held.key = key;
        held.repeatCount = 0;
        break;
      }
    }
  }
  if (!m_repeatTimer) {
    if (EventManager* events = EventManager::instance())
      m_repeatTimer = events->registerTimer(this, kRepeatPeriodMs, TRUE);
  }
  return true;
}

// Answers whether a KeyUp should be reported, which needs a slot holding the key. Volume up gives
// up its slot but goes unreported while the suppressor is held. The repeat timer is cancelled once
// the last slot is empty.
bool KeyManager::removeHeldKey(UINT key) {
  bool wasHeld = false;
  bool anyLeft = false;
  {
    MutexLock lock(m_heldKeyMutex);
    bool suppressorHeld = false;
    for (const HeldKey& held : m_heldKeys)
      if (held.key == kKeyHeldSuppressor) suppressorHeld = true;
    for (HeldKey& held : m_heldKeys) {
      if (held.key == key) {
        held.key = 0;
        held.repeatCount = 0;
        wasHeld = true;
      }
    }
    if (key == kKeyVolumeUp && suppressorHeld) wasHeld = false;
    for (const HeldKey& held : m_heldKeys)
      if (held.key) anyLeft = true;
  }
  if (!anyLeft && m_repeatTimer) {
    if (EventManager* events = EventManager::instance()) events->cancelTimer(this, m_repeatTimer);
    m_repeatTimer = nullptr;
  }
  return wasHeld;
}

void KeyManager::postKeyDown(UINT key) {
  // This key comes from the keep-alive timer, not from the user. If it were queued every 10
  // seconds, it would restart the 60 second inactivity timer each time and inactivity would not be
  // reported.
  if (key == kKeyKeepAlive) return;
  if (addHeldKey(key) && m_inputEnabled) queue(KeyDown, key, 0);
}

void KeyManager::postKeyUp(UINT key) {
  if (!m_inputEnabled || key == kKeyKeepAlive) return;
  if (removeHeldKey(key)) queue(KeyUp, key, 0);
}

// Splits touches by position with strict comparisons: (750, 420) becomes the bottom corner key,
// while (720, 420) is still an ordinary touch. Moves inside a corner are dropped, as a key has no
// counterpart for them.
void KeyManager::postTouch(UINT kind, int x, int y) {
  if (!m_inputEnabled) return;
  UINT cornerKey = 0;
  if (x > kCornerColumnX && y > kBottomCornerTopY) {
    cornerKey = kKeyBottomCorner;
  } else if (x > kCornerColumnX && y < kTopCornerBottomY) {
    cornerKey = kKeyTopCorner;
  }
  if (!cornerKey) {
    queue(kind, static_cast<UINT>(x), static_cast<UINT>(y));
  } else if (kind == TouchDown) {
    queue(KeyDown, cornerKey, 0);
  } else if (kind == TouchUp) {
    queue(KeyUp, cornerKey, 0);
  }
}

void KeyManager::movePending() {
  MutexLock lock(m_listenerMutex);
  m_active.splice(m_active.end(), m_pending);
}

void KeyManager::restartInactivityTimer() {
  EventManager* events = EventManager::instance();
  if (!events || !m_inactivityTimer) return;
  events->cancelTimer(this, m_inactivityTimer);
  m_inactivityTimer = events->registerTimer(this, kInactivityMs, FALSE);
}

template <class Call>
void KeyManager::offer(Call call) {
  // The caller holds m_listenerMutex. The mark is read afresh at each record, so a listener
  // removed by an earlier one during this walk is not called.
  for (ListenerRecord* record : m_active)
    if (!record->removed && call(record->listener) != 0) return;
}

template <class Call>
void KeyManager::callAll(Call call) {
  for (ListenerRecord* record : m_active)
    if (!record->removed) call(record->listener);
}

// Fields a and b hold a key code or a coordinate pair, depending on the kind. m_cornerLatch
// remembers the corner pressed last, 1 for top and 2 for bottom, until it is released or the
// finger lifts elsewhere.
void KeyManager::dispatchInput(const InputEvent& event) {
  const UINT key = event.a;
  const int x = static_cast<int>(event.a);
  const int y = static_cast<int>(event.b);
  MutexLock lock(m_listenerMutex);
  switch (event.kind) {
    case KeyDown:
      if (key == kKeyTopCorner) {
        if (!m_topEnabled) return;
        m_cornerLatch = 1;
        callAll([](InputListener* listener) { listener->onTopCornerButton(1); });
      } else if (key == kKeyBottomCorner) {
        if (!m_bottomEnabled) return;
        m_cornerLatch = 2;
        callAll([](InputListener* listener) { listener->onBottomCornerButton(1); });
      }
      // An enabled corner press is also offered as a normal key, after the corner callbacks.
      offer([key](InputListener* listener) { return listener->onKeyDown(key); });
      break;
    case KeyUp:
      if (key == kKeyTopCorner || key == kKeyBottomCorner) {
        bool enabled = key == kKeyTopCorner ? m_topEnabled : m_bottomEnabled;
        if (enabled) offer([key](InputListener* listener) { return listener->onKeyUp(key); });
        // Cleared even if the corner was disabled during the press; otherwise later touches would
        // stay blocked.
        m_cornerLatch = 0;
      } else {
        offer([key](InputListener* listener) { return listener->onKeyUp(key); });
      }
      break;
    case TouchDown:
      // A touch belonging to a corner press is kept from the listeners, even when the finger
      // slides out into the picture.
      if (m_cornerLatch) return;
      offer([x, y](InputListener* listener) { return listener->onTouchDown(x, y); });
      break;
    case TouchMove:
      if (m_cornerLatch) return;
      offer([x, y](InputListener* listener) { return listener->onTouchMove(x, y); });
      break;
    case TouchUp:
      if (m_cornerLatch == 0) {
        offer([x, y](InputListener* listener) { return listener->onTouchUp(x, y); });
      } else if (m_cornerLatch == 1 && (x <= kCornerColumnX || y >= kTopCornerBottomY)) {
        m_cornerLatch = 0;
        callAll([](InputListener* listener) { listener->onTopCornerButton(0); });
      } else if (m_cornerLatch == 2 && (x <= kCornerColumnX || y <= kBottomCornerTopY)) {
        m_cornerLatch = 0;
        callAll([](InputListener* listener) { listener->onBottomCornerButton(0); });
      }
      break;
    default:
      std::puts("WARNING: Unknown key event!");
      break;
  }
}

// Sweeps m_active only; a marked record still in m_pending is deleted after movePending has
// brought it over.
void KeyManager::freeRemoved() {
  MutexLock lock(m_listenerMutex);
  for (auto it = m_active.begin(); it != m_active.end();) {
    if ((*it)->removed) {
      delete *it;
      it = m_active.erase(it);
    } else {
      ++it;
    }
  }
}

void KeyManager::onEvent(HANDLE handle) {
  movePending();
  // Cancelled timers have null handles, so the null test keeps a null argument from matching one
  // of them.
  if (handle && handle == m_inputEvent) {
    InputEvent* event = nullptr;
    bool more = false;
    {
      MutexLock lock(m_queueMutex);
      if (!m_queue.empty()) {
        event = m_queue.front();
        m_queue.pop_front();
        more = !m_queue.empty();
      }
    }
    if (event) {
      movePending();
      restartInactivityTimer();
      dispatchInput(*event);
      delete event;
      // Several SetEvent calls can collapse into a single wake-up, so the event is set again while
      // records remain.
      if (more) SetEvent(m_inputEvent);
    }
  } else if (handle && handle == m_inactivityTimer) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Inactivity!");
    // Forgotten before the listeners are called, so that one of them can start a new timer with
    // setInactivityTimer(TRUE), which registers only when the handle is null.
    m_inactivityTimer = nullptr;
    MutexLock lock(m_listenerMutex);
    callAll([](InputListener* listener) { listener->onInactivity(); });
  } else if (handle && handle == m_keepAliveTimer) {
    SHIdleTimerReset();
    SystemIdleTimerReset();
    keybd_event(static_cast<BYTE>(kKeyKeepAlive), 0, KEYEVENTF_SILENT, 0);
  } else if (handle && handle == m_repeatTimer) {
    // Copy the keys due for a repeat first: a listener may release a key from inside its call.
    UINT due[kHeldKeySlots];
    int dueCount = 0;
    {
      MutexLock lock(m_heldKeyMutex);
      for (HeldKey& held : m_heldKeys) {
        if (!held.key) continue;
        // Delays the first repeat. For a key that started the timer, three ticks raise the count
        // from 0 to 3, and the fourth, about 800 ms after the press, offers the first repeat;
        // later ones follow every 200 ms.
        if (held.repeatCount == 3) {
          due[dueCount++] = held.key;
        } else {
          ++held.repeatCount;
        }
      }
    }
    MutexLock lock(m_listenerMutex);
    for (int i = 0; i < dueCount; ++i) {
      UINT key = due[i];
      offer([key](InputListener* listener) { return listener->onKeyRepeat(key); });
    }
  }
  freeRemoved();
}
