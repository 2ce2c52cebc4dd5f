/*
 * Exercises waits on events: which handle a multi-handle wait answers, what it consumes, how it
 * fails, when a timed wait ends and whom a pulse releases. The blocking tests share one pattern: a
 * thread stores its wait result in an atomic, the test holds until kerneltest reports that thread
 * as a waiter, and only then does it set the event or move the clock. Acting earlier would test
 * the path where the wait never blocks. The timeout tests take their time from m_clock, so
 * deadlines are checked to the millisecond without real delays.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <thread>
#include <vector>

#include "KernelTestSupport.h"
#include "platform/kernel.h"

namespace {

// Preset for results and for the last error. It differs from the wait answers and error codes
// expected here, so finding it again means that nothing was stored.
constexpr DWORD kSentinel = 0xdeadbeef;

// A few events, closed at the end of the test.
class Events {
 public:
  Events(int count, BOOL manualReset) {
    // Unnamed, so the events are separate objects, and created unsignalled.
    for (int i = 0; i < count; ++i) m_handles.push_back(CreateEventW(nullptr, manualReset, FALSE, nullptr));
  }
  ~Events() {
    // The handles are owned here, so a thread that waits on them must be joined before the object
    // leaves scope.
    for (HANDLE handle : m_handles) CloseHandle(handle);
  }
  HANDLE operator[](size_t i) const { return m_handles[i]; }
  const HANDLE* data() const { return m_handles.data(); }
  DWORD count() const { return static_cast<DWORD>(m_handles.size()); }

 private:
  std::vector<HANDLE> m_handles;
};

TEST(WaitForMultipleObjects, AnswersTheLowestSignalledIndexAndConsumesOnlyIt) {
  Events events(4, FALSE);
  // Set from the higher index down, so that answering the first one set would give 3 instead of 1.
  ASSERT_TRUE(SetEvent(events[3]));
  ASSERT_TRUE(SetEvent(events[1]));
  EXPECT_EQ(WaitForMultipleObjects(events.count(), events.data(), FALSE, 0), WAIT_OBJECT_0 + 1);
  // Event 3 kept its signal; event 1 gave it up.
  EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(events.count(), events.data(), FALSE, 0), WAIT_OBJECT_0 + 3);
  // Both auto-reset signals are used up by now.
  EXPECT_EQ(WaitForMultipleObjects(events.count(), events.data(), FALSE, 0), WAIT_TIMEOUT);
}

TEST(WaitForMultipleObjects, ManualEventStaysSignalledAfterTheWait) {
  Events events(2, TRUE);
  ASSERT_TRUE(SetEvent(events[1]));
  EXPECT_EQ(WaitForMultipleObjects(events.count(), events.data(), FALSE, 0), WAIT_OBJECT_0 + 1);
  // The same answer again, because a wait does not reset a manual event.
  EXPECT_EQ(WaitForMultipleObjects(events.count(), events.data(), FALSE, 0), WAIT_OBJECT_0 + 1);
}

TEST(WaitForMultipleObjects, BlockedWaitEndsOnASetFromAnotherThread) {
  Events events(3, FALSE);
  std::atomic<DWORD> result{kSentinel};
  std::thread waiter([&] { result = WaitForMultipleObjects(events.count(), events.data(), FALSE, INFINITE); });
  kerneltest::waitForWaiters(events[2], 1);
  // The thread is registered as a waiter but nothing is set, so no result may have been stored
  // yet.
  EXPECT_EQ(result.load(), kSentinel);
  ASSERT_TRUE(SetEvent(events[2]));
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0 + 2);
  // The woken thread took the auto-reset signal with it.
  EXPECT_EQ(WaitForSingleObject(events[2], 0), WAIT_TIMEOUT);
}

struct FailureCase {
  const char* name;
  DWORD count;
  // Puts an already closed handle in slot 0.
  bool badHandle;
  DWORD error;
};

// Tests are listed by the row name.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class WaitFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WaitFailure, AnswersWaitFailedWithTheReason) {
  const FailureCase& c = GetParam();
  // This event and the ones below are created signalled, so a wait that skipped its checks would
  // succeed instead of merely timing out.
  HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  std::vector<HANDLE> handles;
  for (DWORD i = 0; i < c.count; ++i) handles.push_back(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  if (c.badHandle) handles[0] = closed;
  SetLastError(kSentinel);
  EXPECT_EQ(WaitForMultipleObjects(c.count, handles.data(), FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), c.error);
  for (size_t i = c.badHandle ? 1 : 0; i < handles.size(); ++i) CloseHandle(handles[i]);
}

// 65 is one past the accepted count; SixtyFourHandlesAreAccepted holds the other side of that
// limit.
INSTANTIATE_TEST_SUITE_P(Cases, WaitFailure,
                         ::testing::Values(FailureCase{"ClosedHandle", 2, true, ERROR_INVALID_HANDLE},
                                           FailureCase{"NoHandles", 0, false, ERROR_INVALID_PARAMETER},
                                           FailureCase{"MoreThan64", 65, false, ERROR_INVALID_PARAMETER}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaitForMultipleObjects, SixtyFourHandlesAreAccepted) {
  Events events(64, FALSE);
  // Only the last slot is signalled, which proves that the wait looks at all 64.
  ASSERT_TRUE(SetEvent(events[63]));
  EXPECT_EQ(WaitForMultipleObjects(events.count(), events.data(), FALSE, 0), WAIT_OBJECT_0 + 63);
}

TEST(WaitForMultipleObjects, WaitForAllIsNotSupported) {
  Events events(2, TRUE);
  SetLastError(kSentinel);
  // Neither event is set and the timeout is 0, so a working wait for all would answer WAIT_TIMEOUT
  // here, not WAIT_FAILED.
  EXPECT_EQ(WaitForMultipleObjects(events.count(), events.data(), TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(WaitForSingleObject, BadHandleFailsWithInvalidHandle) {
  SetLastError(kSentinel);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x7ffc), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

using WaitTimeout = kerneltest::ManualClockTest;

TEST_F(WaitTimeout, TimedWaitEndsAtItsDeadlineAndNotBefore) {
  Events events(2, FALSE);
  std::atomic<DWORD> result{kSentinel};
  std::thread waiter([&] { result = WaitForMultipleObjects(events.count(), events.data(), FALSE, 650); });
  // The deadline counts from the start of the wait. Were the clock moved first, the wait would end
  // at kStart + 649 + 650 and the join below would hang.
  kerneltest::waitForWaiters(events[0], 1);
  m_clock.advance(649);
  // One millisecond short of the deadline at kStart + 650, so the wait must still be pending.
  kerneltest::waitForPendingWaitAt(kStart + 649);
  EXPECT_EQ(result.load(), kSentinel);
  m_clock.advance(1);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
}

TEST_F(WaitTimeout, AdvanceEndsOnlyTheWaitsWhoseTimeHasCome) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> shortWait{kSentinel};
  std::atomic<DWORD> longWait{kSentinel};
  std::thread shortWaiter([&] { shortWait = WaitForSingleObject(event, 100); });
  std::thread longWaiter([&] { longWait = WaitForSingleObject(event, 10000); });
  kerneltest::waitForWaiters(event, 2);
  m_clock.advance(100);
  shortWaiter.join();
  EXPECT_EQ(shortWait.load(), WAIT_TIMEOUT);
  // The clock stands at 100 of the long wait's 10000 ms, so that wait must have outlived the
  // advance.
  kerneltest::waitForPendingWaitAt(kStart + 100);
  EXPECT_EQ(longWait.load(), kSentinel);
  // The clock moves no further, so only this signal can end the long wait and let the join return.
  ASSERT_TRUE(SetEvent(event));
  longWaiter.join();
  EXPECT_EQ(longWait.load(), WAIT_OBJECT_0);
  CloseHandle(event);
}

struct PulseCase {
  const char* name;
  BOOL manualReset;
  int released;  // of the two waiting threads
};

// Tests are listed by the row name.
void PrintTo(const PulseCase& c, std::ostream* out) { *out << c.name; }

class Pulse : public ::testing::TestWithParam<PulseCase> {};

TEST_P(Pulse, ReleasesTheWaitingThreadsAndLeavesTheEventReset) {
  const PulseCase& c = GetParam();
  HANDLE event = CreateEventW(nullptr, c.manualReset, FALSE, nullptr);
  std::atomic<int> released{0};
  auto wait = [&] {
    if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++released;
  };
  std::thread a(wait);
  std::thread b(wait);
  // A pulse reaches only threads that are already waiting. One that arrived late would miss it and
  // stay in its INFINITE wait.
  kerneltest::waitForWaiters(event, 2);
  ASSERT_TRUE(PulseEvent(event));
  while (released.load() < c.released) std::this_thread::yield();
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  // The loop above stops at the expected count or beyond it; this catches a thread released in
  // excess.
  EXPECT_EQ(released.load(), c.released);
  // Let the threads still waiting go.
  ASSERT_TRUE(EventModify(event, c.manualReset ? EVENT_PULSE : EVENT_SET));
  // In the auto-reset row the EVENT_SET has freed the thread that the pulse passed over. In the
  // manual row both had gone already and the second pulse finds nobody.
  a.join();
  b.join();
  EXPECT_EQ(released.load(), 2);
  CloseHandle(event);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Pulse,
                         ::testing::Values(PulseCase{"ManualReleasesAll", TRUE, 2},
                                           PulseCase{"AutoReleasesOne", FALSE, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
