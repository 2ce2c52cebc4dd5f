#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KernelTestSupport.h"
#include "platform/kernel.h"

namespace {

using Time = kerneltest::ManualClockTest;

TEST_F(Time, TickCountFollowsTheDeviceClock) {
  const DWORD before = GetTickCount();
  EXPECT_EQ(before, static_cast<DWORD>(kStart));
  m_clock.advance(650);
  EXPECT_EQ(GetTickCount() - before, 650u);
}

TEST(TickCount, WrapsAt32BitsAndDifferencesStayRight) {
  platform::ManualClock clock(0xFFFFFFFFull - 9);
  platform::setDeviceClock(&clock);
  const DWORD before = GetTickCount();
  EXPECT_EQ(before, 0xFFFFFFF6u);
  clock.advance(20);
  const DWORD after = GetTickCount();
  EXPECT_EQ(after, 10u);
  EXPECT_EQ(after - before, 20u);
  platform::setDeviceClock(nullptr);
}

TEST_F(Time, SleepEndsWhenTheClockReachesItsEnd) {
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    Sleep(1000);
    woke = true;
  });
  kerneltest::waitForPendingWaitAt(kStart);
  m_clock.advance(999);
  kerneltest::waitForPendingWaitAt(kStart + 999);
  EXPECT_FALSE(woke.load());
  m_clock.advance(1);
  sleeper.join();
  EXPECT_TRUE(woke.load());
}

}  // namespace
