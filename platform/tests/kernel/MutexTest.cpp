/*
 * Checks the ownership rules of mutexes and critical sections and the results of the interlocked
 * operations. Each lock here may be taken again by its owner, so exclusion can only be seen from
 * another thread: the tests start one, let it try the lock and read its answer from an atomic
 * after the join. Mutexes are also tested for failed releases, sharing by name and the abandoned
 * state left by an owner that ends. The last tests count from two threads at once, where a lost
 * update would show in the total.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KernelTestSupport.h"
#include "kernel/KernelErrors.h"
#include "platform/kernel.h"

namespace {

// Set as the last error before a call, or as a result's first value, so that an answer really
// written can be told from one left over.
constexpr DWORD kSentinel = 0xdeadbeef;

TEST(Mutex, OwnerTakesItAgainAndMustReleaseAsOften) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  ASSERT_NE(mutex, nullptr);
  ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  std::atomic<DWORD> other{kSentinel};
  // The probe needs its own thread, because a wait by the owner would just succeed again. A
  // timeout of 0 makes it answer at once instead of blocking.
  auto probe = [&] {
    std::thread t([&] { other = WaitForSingleObject(mutex, 0); });
    t.join();
  };
  // Two waits and one release leave one hold, so the probe still times out. The second release
  // frees the mutex, and a third has nothing to give back.
  EXPECT_TRUE(ReleaseMutex(mutex));
  probe();
  EXPECT_EQ(other.load(), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  SetLastError(kSentinel);
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  // This probe gets the mutex and its thread ends without releasing it, so a later wait here would
  // report it as abandoned.
  probe();
  EXPECT_EQ(other.load(), WAIT_OBJECT_0);
  CloseHandle(mutex);
}

TEST(Mutex, ReleaseByAThreadThatDoesNotOwnItFails) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  std::atomic<BOOL> released{TRUE};
  std::atomic<DWORD> error{0};
  std::thread t([&] {
    // The last error is kept per thread, so it has to be set and read inside the thread that makes
    // the failing call.
    SetLastError(kSentinel);
    released = ReleaseMutex(mutex);
    error = GetLastError();
  });
  t.join();
  EXPECT_FALSE(released.load());
  EXPECT_EQ(error.load(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(Mutex, WaiterGetsItWhenTheOwnerReleases) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  std::atomic<DWORD> result{kSentinel};
  std::thread t([&] {
    result = WaitForSingleObject(mutex, INFINITE);
    ReleaseMutex(mutex);
  });
  // Without this step the next check could pass merely because the thread had not reached its wait
  // yet.
  kerneltest::waitForWaiters(mutex, 1);
  EXPECT_EQ(result.load(), kSentinel);
  ASSERT_TRUE(ReleaseMutex(mutex));
  t.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  CloseHandle(mutex);
}

TEST(Mutex, NamedMutexIsSharedInTheProcess) {
  HANDLE first = CreateMutexW(nullptr, TRUE, u"SharedLock");
  SetLastError(kSentinel);
  HANDLE second = CreateMutexW(nullptr, FALSE, u"SharedLock");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  std::atomic<DWORD> other{kSentinel};
  std::thread t([&] { other = WaitForSingleObject(second, 0); });
  t.join();
  EXPECT_EQ(other.load(), WAIT_TIMEOUT);
  // Ownership was taken through the first handle and is released through the second, which works
  // because both refer to one mutex.
  EXPECT_TRUE(ReleaseMutex(second));
  CloseHandle(first);
  CloseHandle(second);
}

TEST(Mutex, OwnerThatEndsHoldingItLeavesItAbandonedForTheNextWaiter) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE thread = CreateThread(
      nullptr, 0, [](LPVOID m) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(m), INFINITE); }, mutex, 0,
      nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD taken = kSentinel;
  GetExitCodeThread(thread, &taken);
  EXPECT_EQ(taken, WAIT_OBJECT_0);
  // The abandoned result still grants ownership and is reported once. The wait after it is a
  // second hold by this thread, hence the two releases.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
  // Now an ordinary mutex of this thread.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  std::thread([&] { WaitForSingleObject(mutex, INFINITE); }).join();
  HANDLE both[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), mutex};
  // The event at index 0 is not signalled, so only the mutex at index 1 can end the wait, and the
  // result carries that index.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_ABANDONED + 1);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(both[0]);
  CloseHandle(thread);
  CloseHandle(mutex);
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  std::atomic<BOOL> other{TRUE};
  std::thread([&] { other = TryEnterCriticalSection(&section); }).join();
  EXPECT_FALSE(other.load());
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  // The thread that got the section must also leave it, since ownership belongs to the thread.
  std::thread([&] {
    other = TryEnterCriticalSection(&section);
    if (other) LeaveCriticalSection(&section);
  }).join();
  EXPECT_TRUE(other.load());
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, KeepsACounterConsistentAcrossThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  // A plain int on purpose: only the section orders the increments, and 2 threads of 10000 must
  // give exactly 20000.
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      EnterCriticalSection(&section);
      ++counter;
      LeaveCriticalSection(&section);
    }
  };
  std::thread a(work);
  std::thread b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 20000);
  DeleteCriticalSection(&section);
}

TEST(Interlocked, OperationsAnswerAsDocumented) {
  LONG volatile value = 5;
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  // The old value comes back whether or not the exchange happens. Comparing with 4 leaves 9 in
  // place, while comparing with 9 stores 1, and both calls return 9.
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 4), 9);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
  EXPECT_EQ(value, 1);
}

TEST(Interlocked, IncrementsFromManyThreadsAreNotLost) {
  LONG volatile value = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) InterlockedIncrement(&value);
  };
  std::thread a(work);
  std::thread b(work);
  a.join();
  b.join();
  EXPECT_EQ(value, 20000);
}

}  // namespace
