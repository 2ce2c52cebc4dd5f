// Shared pieces of the kernel tests: a manual clock fixture and a way to see a waiting thread go back to sleep.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/types.h"

namespace kerneltest {

// Installs a manual clock for the test and restores the system clock afterwards.
class ManualClockTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kStart = 1000;
  void SetUp() override;
  void TearDown() override { platform::setDeviceClock(nullptr); }
  platform::ManualClock m_clock{kStart};
};

// Returns once `count` waits are in progress on the object `handle` names.
void waitForWaiters(HANDLE handle, size_t count);

// Returns once a timed wait of the process has read the device clock at `nowMs` and gone back to sleep, so
// the test knows that wait has seen the time and not ended.
void waitForPendingWaitAt(uint64_t nowMs);

}  // namespace kerneltest
