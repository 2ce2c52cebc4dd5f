/*
 * Checks that a Mutex can be locked again by its owner and passes to another thread after the last
 * release. The second thread signals an event once it has the lock.
 */
#include "runtime/Mutex.h"

#include <gtest/gtest.h>

namespace {

struct Contender {
  Mutex* mutex;
  HANDLE acquired;
};

DWORD WINAPI takeTheLock(LPVOID parameter) {
  auto* contender = static_cast<Contender*>(parameter);
  MutexLock lock(*contender->mutex);
  SetEvent(contender->acquired);
  return 0;
}

TEST(Mutex, OwnerLocksAgainAndOthersWaitForTheLastRelease) {
  Mutex mutex;
  ASSERT_NE(mutex.handle(), nullptr);
  HANDLE acquired = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Contender contender{&mutex, acquired};
  HANDLE thread = nullptr;
  {
    MutexLock outer(mutex);
    {
      MutexLock inner(mutex);
      thread = CreateThread(nullptr, 0, takeTheLock, &contender, 0, nullptr);
      ASSERT_NE(thread, nullptr);
    }
    // One release of two: the mutex is still held.
    EXPECT_EQ(WaitForSingleObject(acquired, 0), WAIT_TIMEOUT);
  }
  EXPECT_EQ(WaitForSingleObject(acquired, INFINITE), WAIT_OBJECT_0);
  // The thread uses the contender and the mutex on this stack, so it must end before they go.
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(acquired);
}

}  // namespace
