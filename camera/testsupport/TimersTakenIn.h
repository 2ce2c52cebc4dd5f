// For tests on the manual clock. A timer set from the test's thread is taken in by the event thread a moment
// later, when it next computes how long to wait; an advance made before that would be measured from the
// advanced time, and the timer would fire late by the whole advance.
#pragma once

#include <chrono>
#include <thread>

#include "kernel/DeadlineWait.h"

namespace testsupport {

// Returns once a thread of the process is in a wait with a deadline, has had time to take in every timer set
// so far, and is in such a wait again after that. False when no timed wait came within ten seconds.
inline bool waitForTimersTakenIn() {
  for (int round = 0; round < 2; ++round) {
    platform::forgetDeadlinePending();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::lastDeadlinePendingMs() == platform::kNoDeadline) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (round == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return true;
}

}  // namespace testsupport
