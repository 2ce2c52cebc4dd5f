/*
 * Checks the life of threads made by CreateThread: start, suspension, exit code, priority, ids,
 * last error and the hooks run at their start and end. Most tests pass data in through the single
 * pointer parameter and get an answer back as the exit code, read after waiting on the handle.
 * That wait is also what makes results written by the thread ready to read. Events hold a thread
 * at a known point where a test needs it still running. Threads of the standard library stand in
 * for host threads that the kernel layer did not create.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "internal/ThreadHooks.h"
#include "kernel/KernelErrors.h"
#include "kernel/ThreadObject.h"
#include "platform/kernel.h"

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;

// The number travels inside the pointer itself, so nothing has to outlive the call.
DWORD WINAPI returnParameter(LPVOID parameter) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter)); }

// Returns 7 for a wait that succeeded and 8 for one that did not, so the exit code tells how the
// wait ended.
DWORD WINAPI waitForEvent(LPVOID event) { return WaitForSingleObject(static_cast<HANDLE>(event), INFINITE) == WAIT_OBJECT_0 ? 7 : 8; }

TEST(Thread, HandleIsSignalledAtExitWithTheReturnValueAsExitCode) {
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, returnParameter, reinterpret_cast<LPVOID>(uintptr_t{42}), 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = kSentinel;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  // A thread handle stays signalled.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(Thread, ExitCodeIsStillActiveWhileTheThreadRuns) {
  // The thread cannot finish before this event is set, so the checks for a running thread do not
  // depend on timing.
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, waitForEvent, go, 0, nullptr);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(thread);
  CloseHandle(go);
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<int> ran{0};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID flag) -> DWORD {
        static_cast<std::atomic<int>*>(flag)->store(1);
        return 3;
      },
      &ran, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  EXPECT_EQ(ran.load(), 0);
  // ResumeThread returns the suspend count from before the call: 1 for the suspended thread, and 0
  // below, once it has ended.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(ResumeThread(thread), 0u);
  CloseHandle(thread);
}

TEST(Thread, ExitThreadEndsTheThreadWithItsCode) {
  std::atomic<int> after{0};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID flag) -> DWORD {
        // Does not return, so the store below is never reached and the exit code is 11, not 12.
        ExitThread(11);
        static_cast<std::atomic<int>*>(flag)->store(1);
        return 12;
      },
      &after, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 11u);
  EXPECT_EQ(after.load(), 0);
  CloseHandle(thread);
}

TEST(Thread, ThreadOutlivesItsClosedHandle) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The thread reads this array from the test's stack, so the test may not return before the
  // thread has used it. Waiting for the second event ensures that.
  HANDLE pair[2] = {go, done};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* events = static_cast<HANDLE*>(p);
        WaitForSingleObject(events[0], INFINITE);
        SetEvent(events[1]);
        return 0;
      },
      pair, 0, nullptr);
  // The thread cannot get past its first wait yet, so its only handle is closed while it still has
  // work to do.
  ASSERT_TRUE(CloseHandle(thread));
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
  CloseHandle(go);
  CloseHandle(done);
}

TEST(Thread, NullStartRoutineIsRefused) {
  SetLastError(kSentinel);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Thread, PriorityIsKeptAndBadValuesRefused) {
  // Created suspended so that it cannot end while its priority is being changed and read.
  HANDLE thread = CreateThread(nullptr, 0, returnParameter, nullptr, CREATE_SUSPENDED, nullptr);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_BELOW_NORMAL);
  SetLastError(kSentinel);
  EXPECT_FALSE(SetThreadPriority(thread, 8));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Without this the wait below would never end.
  ResumeThread(thread);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  SetLastError(kSentinel);
  // The handle is closed by now. The failure is told by a special return value, since ordinary
  // priorities are numbers too.
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The thread lowers its own priority and reads its nice value before and after. On Linux the value
// belongs to each thread, so it is asked for by thread id. A higher value means a lower priority.
TEST(Thread, BelowNormalRaisesTheHostNiceValue) {
  struct Probe {
    int before = 0;
    int after = 0;
  } probe;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* result = static_cast<Probe*>(p);
        result->before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
        result->after = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        return 0;
      },
      &probe, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  // 19 is the highest nice value, so from there no rise could be seen.
  if (probe.before >= 19) GTEST_SKIP() << "the host thread cannot be lowered further";
  EXPECT_GT(probe.after, probe.before);
}

TEST(Thread, IdsAreSmallDistinctAndStable) {
  const DWORD mine = GetCurrentThreadId();
  EXPECT_EQ(GetCurrentThreadId(), mine);
  // Holds this thread's id and those of four threads that run one after the other. Five distinct
  // ids mean that none was used again, even though each thread had ended and its handle was
  // closed.
  std::set<DWORD> ids{mine};
  for (int i = 0; i < 4; ++i) {
    DWORD reported = 0;
    HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return GetCurrentThreadId(); }, nullptr, 0,
                                 &reported);
    WaitForSingleObject(thread, INFINITE);
    DWORD inside = 0;
    GetExitCodeThread(thread, &inside);
    EXPECT_EQ(inside, reported);
    ids.insert(reported);
    CloseHandle(thread);
  }
  EXPECT_EQ(ids.size(), 5u);
  // The set is ordered, so its last element is the largest id.
  EXPECT_LT(*ids.rbegin(), 100000u);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

TEST(Thread, LastErrorBelongsToEachThread) {
  SetLastError(1234);
  std::atomic<DWORD> seen{kSentinel};
  // A new thread starts with a last error of 0 rather than its creator's 1234, and the 99 it sets
  // does not reach the creator.
  std::thread([&] {
    seen = GetLastError();
    SetLastError(99);
  }).join();
  EXPECT_EQ(seen.load(), 0u);
  EXPECT_EQ(GetLastError(), 1234u);
}

// These are global because the hooks capture nothing, and atomic because the hooks run on other
// threads than the one checking them.
std::atomic<int> s_started{0};
std::atomic<int> s_ended{0};
std::atomic<DWORD> s_startedOn{0};

class ThreadHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    s_started = 0;
    s_ended = 0;
    platform::setThreadHooks([] {
      ++s_started;
      s_startedOn = GetCurrentThreadId();
    }, [] { ++s_ended; });
  }
  // Removes the hooks, which would otherwise still run on the threads of later tests.
  void TearDown() override { platform::setThreadHooks(nullptr, nullptr); }
};

TEST_F(ThreadHooks, RunOnEachCreatedThreadBeforeItStartsAndBeforeItsHandleSignals) {
  DWORD id = 0;
  // The routine returns the count it finds, so an exit code of 1 shows that the start hook had
  // already run. The end count is read straight after the wait, so that hook must finish before
  // the handle signals.
  HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return s_started.load(); }, nullptr, 0, &id);
  WaitForSingleObject(thread, INFINITE);
  DWORD startedBeforeRoutine = 0;
  GetExitCodeThread(thread, &startedBeforeRoutine);
  EXPECT_EQ(startedBeforeRoutine, 1u);
  EXPECT_EQ(s_startedOn.load(), id);
  EXPECT_EQ(s_ended.load(), 1);
  CloseHandle(thread);
}

TEST_F(ThreadHooks, RunOnExitThreadToo) {
  HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
        // Leaves without returning from the routine, and the end hook must still run exactly once.
        ExitThread(5);
        return 0;
      }, nullptr, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  EXPECT_EQ(s_started.load(), 1);
  EXPECT_EQ(s_ended.load(), 1);
  CloseHandle(thread);
}

TEST_F(ThreadHooks, AnAttachedHostThreadGetsBothHooksOnce) {
  std::thread([] {
    platform::attachCurrentThread();
    // The second attach changes nothing. The end hook runs when the thread ends, which is why its
    // count is 0 here and 1 after the join.
    platform::attachCurrentThread();
    EXPECT_EQ(s_started.load(), 1);
    EXPECT_EQ(s_ended.load(), 0);
  }).join();
  EXPECT_EQ(s_ended.load(), 1);
}

TEST_F(ThreadHooks, HostThreadThatIsNotAttachedRunsNoHook) {
  std::thread([] {
    // These calls work on a thread that was never attached, and using them must not attach it by
    // the way.
    GetCurrentThreadId();
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
  }).join();
  EXPECT_EQ(s_started.load(), 0);
  EXPECT_EQ(s_ended.load(), 0);
}

}  // namespace
