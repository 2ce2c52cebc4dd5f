// Power: the system power state of the device, and notifications of its transitions into message queues.
#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/MsgQueue.h"
#include "kernel/Trace.h"
#include "platform/device.h"
#include "platform/kernel.h"
#include "platform/wstring.h"

namespace platform {
namespace {

struct PowerStateName {
  PowerState state;
  DWORD flags;
  const char16_t* name;
};

// One row per state ties the device's value to the flags and name callers see; lookups in both
// directions use this table.
constexpr PowerStateName kPowerStates[] = {
    {PowerState::On, POWER_STATE_ON, u"on"},
    {PowerState::Suspend, POWER_STATE_SUSPEND, u"suspend"},
    {PowerState::Off, POWER_STATE_OFF, u"off"},
};

const PowerStateName& describe(PowerState state) {
  for (const auto& entry : kPowerStates)
    if (entry.state == state) return entry;
  // A state without a row is reported as the first one, on, so callers always get a valid
  // reference.
  return kPowerStates[0];
}

// One registration of RequestPowerNotifications; the handle it answers names this object.
class PowerNotification final : public KernelObject {
 public:
  explicit PowerNotification(std::weak_ptr<MsgQueue> queue) : m_queue(std::move(queue)) {}
  const char* kindName() const override { return "power notification"; }
  std::weak_ptr<MsgQueue> queue() const { return m_queue; }

 private:
  // Weak, so a registration does not keep a queue alive after its ends are closed.
  std::weak_ptr<MsgQueue> m_queue;
};

// Watches the device state once for the process and posts each power transition to every registered queue.
class PowerWatcher {
 public:
  static PowerWatcher& instance() {
    static PowerWatcher* s_watcher = new PowerWatcher;
    return *s_watcher;
  }

  void add(const std::shared_ptr<PowerNotification>& notification) {
    // Comes before the guard because it locks m_mutex itself on the first call.
    startWatching();
    std::lock_guard<std::mutex> guard(m_mutex);
    // Only a weak reference is kept: the handle table owns the registration, so closing its handle
    // also ends the notifications.
    m_notifications.push_back(notification);
  }

  bool remove(const PowerNotification* notification) {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (auto it = m_notifications.begin(); it != m_notifications.end(); ++it) {
      auto held = it->lock();
      // An expired entry locks to null and cannot match, since the caller passes a live object.
      if (held.get() == notification) {
        m_notifications.erase(it);
        return true;
      }
    }
    return false;
  }

 private:
  void startWatching() {
    // One listener serves the whole process, however many queues are registered; a second one
    // would only repeat the work.
    std::call_once(m_started, [this] {
      DeviceState& device = DeviceState::instance();
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The starting state is recorded before listening, so the first call of the listener has
        // something real to compare with.
        m_last = device.power();
      }
      device.addListener([this] { onDeviceChanged(); });
    });
  }

  // Called after any change of the device state, on the thread that made it.
  void onDeviceChanged() {
    const PowerState now = DeviceState::instance().power();
    // Strong references are gathered under m_mutex and posted to after it is released. That keeps
    // the queues alive for the posting and avoids holding m_mutex while postToQueue takes
    // waitLock().
    std::vector<std::shared_ptr<MsgQueue>> queues;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      // The listener also runs for changes that have nothing to do with power. Comparing and
      // updating under one lock means two threads arriving with the same new state post it once.
      if (now == m_last) return;
      m_last = now;
      for (auto it = m_notifications.begin(); it != m_notifications.end();) {
        auto notification = it->lock();
        auto queue = notification ? notification->queue().lock() : nullptr;
        // A registration whose handle was closed is removed here. One that is still open but whose
        // queue has gone is merely skipped.
        if (!notification) {
          it = m_notifications.erase(it);
          continue;
        }
        if (queue) queues.push_back(std::move(queue));
        ++it;
      }
    }
    const PowerStateName& state = describe(now);
    // Counts the terminating zero: "on" takes (2 + 1) * 2 = 6 bytes and "suspend" takes 16.
    const size_t nameBytes = (w16len(state.name) + 1) * sizeof(WCHAR);
    // Sized from the offset of the name rather than the size of the struct, so the record ends
    // exactly where the name does.
    std::vector<uint8_t> record(offsetof(POWER_BROADCAST, SystemPowerState) + nameBytes);
    POWER_BROADCAST header{};
    header.Message = PBT_TRANSITION;
    header.Flags = state.flags;
    // Covers the name alone, not the fields in front of it.
    header.Length = static_cast<DWORD>(nameBytes);
    std::memcpy(record.data(), &header, offsetof(POWER_BROADCAST, SystemPowerState));
    std::memcpy(record.data() + offsetof(POWER_BROADCAST, SystemPowerState), state.name, nameBytes);
    // A full queue loses the notification, as a reader that falls behind would on the phone.
    for (const auto& queue : queues) postToQueue(*queue, record.data(), static_cast<DWORD>(record.size()));
  }

  std::once_flag m_started;
  std::mutex m_mutex;
  PowerState m_last = PowerState::On;
  std::vector<std::weak_ptr<PowerNotification>> m_notifications;
};

}  // namespace
}  // namespace platform

using namespace platform;

HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags) {
  auto end = lookupHandleAs<MsgQueueEnd>(queue);
  if (!end) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Other bits set beside PBT_TRANSITION are accepted, but transitions are all that gets posted.
  if (flags != POWER_NOTIFY_ALL && !(flags & PBT_TRANSITION)) {
    traceUnsupported("RequestPowerNotifications", "notifications other than PBT_TRANSITION");
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto notification = std::make_shared<PowerNotification>(end->sharedQueue());
  // Registered before the handle exists, so a transition in between is not missed; the local
  // pointer keeps the registration alive until the handle table takes it.
  PowerWatcher::instance().add(notification);
  return insertHandle(std::move(notification));
}

BOOL StopPowerNotifications(HANDLE notifications) {
  auto notification = lookupHandleAs<PowerNotification>(notifications);
  if (!notification || !PowerWatcher::instance().remove(notification.get())) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD GetSystemPowerState(LPWSTR name, DWORD nameLength, PDWORD flags) {
  const PowerStateName& state = describe(DeviceState::instance().power());
  if (name) {
    // The length is in characters and must leave room for the terminator: "on" needs 3, and 2 is
    // refused. On refusal neither output is written.
    if (nameLength <= w16len(state.name)) return ERROR_INSUFFICIENT_BUFFER;
    w16cpy(name, state.name);
  }
  if (flags) *flags = state.flags;
  return ERROR_SUCCESS;
}

DWORD SetSystemPowerState(LPCWSTR name, DWORD state, DWORD options) {
  const PowerStateName* wanted = nullptr;
  for (const auto& entry : kPowerStates) {
    // A name, when given, decides alone and `state` is not looked at. Without one, `state` must
    // equal a row's flags exactly; extra bits make it match nothing.
    if (name ? w16icmp(name, entry.name) == 0 : state == entry.flags) wanted = &entry;
  }
  if (!wanted) {
    traceUnsupported("SetSystemPowerState", "power state");
    return ERROR_NOT_SUPPORTED;
  }
  // Registered queues learn of the change through the device listener, so nothing is posted from
  // here directly.
  DeviceState::instance().setPower(wanted->state);
  return ERROR_SUCCESS;
}
