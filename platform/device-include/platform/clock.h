// The device clock behind GetTickCount, Sleep and every timed wait of the platform.
//
// The system clock is a monotonic millisecond counter. A test may install a ManualClock instead; time then only
// moves when the test advances it, and every timed wait of the process measures its timeout against that clock,
// so a 10 s timeout passes as soon as the test advances 10 000 ms and never before.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; never goes back.
  virtual uint64_t nowMs() const = 0;
  // True for a clock that moves only when told to.
  virtual bool isManual() const = 0;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(uint64_t startMs = 0);
  uint64_t nowMs() const override;
  bool isManual() const override { return true; }
  void advance(uint64_t ms);
  void set(uint64_t ms);

 private:
  mutable std::mutex m_mutex;
  uint64_t m_now;
};

// The clock in force for the process.
Clock& deviceClock();
// Installs a clock for the process; nullptr restores the system clock. The caller keeps ownership and must
// restore the system clock before destroying its own.
void setDeviceClock(Clock* clock);

// Waits on `cv` (with `lock` held) until `ready()` holds or the device clock reaches `deadlineMs`.
// Returns ready(). Under a manual clock the wait re-reads the clock at a fine real-time interval, so an
// advance wakes every wait whose time has come and no other.
template <class Ready>
bool waitUntilMs(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint64_t deadlineMs, Ready ready) {
  for (;;) {
    if (ready()) return true;
    Clock& clock = deviceClock();
    uint64_t now = clock.nowMs();
    if (now >= deadlineMs) return ready();
    if (clock.isManual()) {
      cv.wait_for(lock, std::chrono::microseconds(500));
    } else if (deadlineMs == UINT64_MAX) {
      cv.wait(lock);
    } else {
      cv.wait_for(lock, std::chrono::milliseconds(deadlineMs - now));
    }
  }
}

// A deadline `timeoutMs` from now; INFINITE (0xFFFFFFFF) gives a deadline that never comes.
uint64_t deadlineAfterMs(uint32_t timeoutMs);

}  // namespace platform
