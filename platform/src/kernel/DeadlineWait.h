// The timed wait behind every blocking call of the kernel: Sleep, the waits, the message-queue reads.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace platform {

inline constexpr uint64_t kNoDeadline = UINT64_MAX;


// Records that a timed wait read the device clock at `nowMs` and found its deadline still to come.
void noteDeadlinePending(uint64_t nowMs);
// For tests on the manual clock: the device time of the latest such reading in the process, so a test can
// tell that a waiting thread has seen an advance and gone back to sleep.
uint64_t lastDeadlinePendingMs();
// For tests: forgets the latest reading, so lastDeadlinePendingMs() answers kNoDeadline until the next one.
void forgetDeadlinePending();

// Waits on `cv` (with `lock` held) until `ready()` holds or the device clock reaches `deadlineMs`
// (kNoDeadline: never). Returns ready(). Under a manual clock the clock is read again at a fine real-time
// interval, so an advance ends every wait whose time has come and no other.
template <class Ready>
bool waitUntilDeadline(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint64_t deadlineMs,
                       Ready ready) {
  for (;;) {
    if (ready()) return true;
    Clock& clock = deviceClock();
    const uint64_t now = clock.nowMs();
    if (now >= deadlineMs) return false;
    if (deadlineMs == kNoDeadline) {
      // No clock ends this wait, so there is nothing to read again.
      cv.wait(lock);
      continue;
    }
    noteDeadlinePending(now);
    if (clock.isManual()) {
      cv.wait_for(lock, std::chrono::microseconds(500));
    } else {
      // Bounded so that a far deadline never overflows the host's clock arithmetic.
      const uint64_t rest = std::min<uint64_t>(deadlineMs - now, 24ull * 3600 * 1000);
      cv.wait_for(lock, std::chrono::milliseconds(rest));
    }
  }
}

// GetTickCount's reading of the device clock. Under a manual clock the calling thread remembers it (see below).
uint64_t readTickCount();

// The deadline of a timeout given in milliseconds from now; INFINITE gives kNoDeadline.
//
// Under a manual clock "now" is the calling thread's own last GetTickCount reading when that was taken a moment
// ago in real time: a thread that reads the clock, works out how long to wait and waits has its timeout
// counted from its reading, as it would be on a running clock, even when a test advanced the clock in between.
// Otherwise a timer set just before an advance would fire late by the whole advance.
uint64_t deadlineFromTimeout(uint32_t timeoutMs);

}  // namespace platform
