#include "kernel/DeadlineWait.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {
std::atomic<uint64_t> s_lastPendingMs{0};
}

namespace {

// How long after a reading a wait still counts its timeout from it (real time).
constexpr std::chrono::milliseconds kReadingFresh{20};

struct Reading {
  uint64_t deviceMs = 0;
  std::chrono::steady_clock::time_point taken{};
  bool valid = false;
};
thread_local Reading t_lastReading;

}  // namespace

uint64_t readTickCount() {
  Clock& clock = deviceClock();
  const uint64_t now = clock.nowMs();
  if (clock.isManual()) t_lastReading = Reading{now, std::chrono::steady_clock::now(), true};
  return now;
}

uint64_t deadlineFromTimeout(uint32_t timeoutMs) {
  if (timeoutMs == 0xFFFFFFFFu) return kNoDeadline;
  Clock& clock = deviceClock();
  const uint64_t now = clock.nowMs();
  if (!clock.isManual() || timeoutMs == 0) return now + timeoutMs;
  Reading& reading = t_lastReading;
  const bool fresh = reading.valid && reading.deviceMs <= now &&
                     std::chrono::steady_clock::now() - reading.taken < kReadingFresh;
  // One wait per reading: a later wait without a new reading counts from the clock as it is then.
  reading.valid = false;
  return (fresh ? reading.deviceMs : now) + timeoutMs;
}

void noteDeadlinePending(uint64_t nowMs) { s_lastPendingMs.store(nowMs, std::memory_order_release); }

void forgetDeadlinePending() { s_lastPendingMs.store(kNoDeadline, std::memory_order_release); }

uint64_t lastDeadlinePendingMs() { return s_lastPendingMs.load(std::memory_order_acquire); }

}  // namespace platform
