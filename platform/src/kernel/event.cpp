// Events: CreateEventW, EventModify and its shorthands.
#include "kernel/NamedObject.h"
#include "platform/kernel.h"

namespace platform {
namespace {

class EventObject final : public NamedObject {
 public:
  EventObject(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}
  const char* kindName() const override { return "event"; }
  bool isSignalled(DWORD) const override { return m_signalled; }
  bool acquire(DWORD) override {
    // A manual-reset event stays signalled and lets every waiter through. An auto-reset one is
    // cleared by the first wait that takes it, so the next thread to test it goes on waiting.
    if (!m_manualReset) m_signalled = false;
    return false;
  }

  // All three with waitLock() held.
  void set() {
    // Sets do not add up: two in a row before a wait let one thread through an auto-reset event.
    if (m_signalled) return;
    m_signalled = true;
    // Wakes all waiters even for auto reset; each tests again under waitLock(), and those that
    // come too late sleep on.
    wakeWaiters();
  }
  void reset() { m_signalled = false; }
  // Releases the threads waiting now (a manual-reset event) or one of them (auto reset), then resets.
  void pulse() {
    // Zero means no limit. With no thread waiting, the pulse leaves nothing behind for a later
    // wait.
    releaseWaiters(m_manualReset ? 0 : 1);
    m_signalled = false;
  }

 private:
  const bool m_manualReset;
  bool m_signalled;
};

}  // namespace
}  // namespace platform

using namespace platform;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  // When the name already exists the first lambda does not run, so the reset mode and initial
  // state asked for here are ignored.
  NamedOpenResult opened = openOrCreateNamed(
      name, [&] { return std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE); },
      [](const NamedObject& object) { return dynamic_cast<const EventObject*>(&object) != nullptr; });
  SetLastError(opened.error);
  return opened.handle;
}

BOOL EventModify(HANDLE event, DWORD function) {
  // The shared pointer keeps the event alive through the change, even if another thread closes the
  // handle meanwhile.
  auto object = lookupHandleAs<EventObject>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(waitLock());
  switch (function) {
    case EVENT_SET:
      object->set();
      return TRUE;
    case EVENT_RESET:
      object->reset();
      return TRUE;
    case EVENT_PULSE:
      object->pulse();
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL SetEvent(HANDLE event) { return EventModify(event, EVENT_SET); }

BOOL ResetEvent(HANDLE event) { return EventModify(event, EVENT_RESET); }

BOOL PulseEvent(HANDLE event) { return EventModify(event, EVENT_PULSE); }
