// Sleep and GetTickCount, both on the device clock.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kernel/DeadlineWait.h"
#include "platform/kernel.h"

using namespace platform;

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  // Nothing wakes a sleeper but its deadline, so the lock and the condition are its own.
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock<std::mutex> lock(mutex);
  waitUntilDeadline(never, lock, deadlineFromTimeout(milliseconds), [] { return false; });
}

DWORD GetTickCount(void) { return static_cast<DWORD>(readTickCount()); }
