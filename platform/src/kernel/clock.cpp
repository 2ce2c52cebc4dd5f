/*
 * Supplies the time that deadlines are measured against, from a clock that can be swapped: the
 * host's steady clock by default, or a manual one that moves only when told. Deadlines are
 * absolute, so they hold only for the clock they were computed on.
 */
#include "platform/clock.h"

#include <atomic>

namespace platform {
namespace {

class SystemClock final : public Clock {
 public:
  uint64_t nowMs() const override {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  bool isManual() const override { return false; }
};

SystemClock s_systemClock;
std::atomic<Clock*> s_clock{&s_systemClock};

}  // namespace

ManualClock::ManualClock(uint64_t startMs) : m_now(startMs) {}

uint64_t ManualClock::nowMs() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_now;
}

void ManualClock::advance(uint64_t ms) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_now += ms;
}

void ManualClock::set(uint64_t ms) {
  std::lock_guard<std::mutex> guard(m_mutex);
  // An earlier time is ignored so that the clock never runs backwards: at 500, set(300) leaves
  // 500.
  if (ms > m_now) m_now = ms;
}

Clock& deviceClock() { return *s_clock.load(std::memory_order_acquire); }

// The clock is not owned: it must outlive its use here. Null brings the system clock back.
void setDeviceClock(Clock* clock) { s_clock.store(clock ? clock : &s_systemClock, std::memory_order_release); }

uint64_t deadlineAfterMs(uint32_t timeoutMs) {
  // The largest timeout means no deadline. Smaller ones are added in 64 bits, so they do not wrap
  // at 32.
  if (timeoutMs == 0xFFFFFFFFu) return UINT64_MAX;
  return deviceClock().nowMs() + timeoutMs;
}

}  // namespace platform
