#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

// A thread that reads the clock, works out a timeout and waits has the timeout counted from its reading, even
// when the clock was advanced in between; a reading older than a moment of real time no longer counts.
struct ReadingCase {
  const char* name;
  int pauseMs;         // real time between the reading and the wait
  uint64_t endsAtMs;   // device time (after kStart) at which the 1000 ms wait ends
};

class TimeoutFromReading : public kerneltest::ManualClockTest, public testing::WithParamInterface<ReadingCase> {};

TEST_P(TimeoutFromReading, CountsFromAFreshReadingOnly) {
  std::mutex mutex;
  std::condition_variable changed;
  bool read = false, go = false;
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    GetTickCount();
    {
      std::unique_lock<std::mutex> lock(mutex);
      read = true;
      changed.notify_all();
      changed.wait(lock, [&] { return go; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().pauseMs));
    Sleep(1000);
    woke = true;
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return read; });
    m_clock.advance(500);
    go = true;
    changed.notify_all();
  }
  kerneltest::waitForPendingWaitAt(kStart + 500);
  m_clock.advance(GetParam().endsAtMs - 500 - 1);
  kerneltest::waitForPendingWaitAt(kStart + GetParam().endsAtMs - 1);
  EXPECT_FALSE(woke.load());
  m_clock.advance(1);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!woke.load() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  const bool ended = woke.load();
  if (!ended) m_clock.advance(100000);  // lets the waiter go
  waiter.join();
  EXPECT_TRUE(ended) << "the wait did not end at " << GetParam().endsAtMs << " ms";
}

INSTANTIATE_TEST_SUITE_P(Readings, TimeoutFromReading,
                         testing::Values(ReadingCase{"Fresh", 0, 1000}, ReadingCase{"Stale", 60, 1500}),
                         [](const testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

}  // namespace
