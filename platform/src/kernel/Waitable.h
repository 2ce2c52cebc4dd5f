// Objects a thread can wait on with WaitForSingleObject and WaitForMultipleObjects.
//
// One lock, waitLock(), guards the signal state of every waitable object of the process. A wait on several
// objects therefore tests them, and takes the signal of the one it answers, in one step: no other thread can
// take an auto-reset event's signal between the test and the take. Any area may derive an object from
// Waitable (a process, a file change notification): keep its signal state under waitLock() and call
// wakeWaiters() after every change that may signal it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "internal/KernelObject.h"

namespace platform {

std::mutex& waitLock();

struct WaitBlock;

class Waitable : public KernelObject {
 public:
  // Both are called with waitLock() held. `threadId` is the waiting thread's id: a mutex is signalled for the
  // thread that owns it.
  virtual bool isSignalled(DWORD threadId) const = 0;
  // Takes the signal for a wait this object has just ended: an auto-reset event resets, a mutex gets its owner.
  // Answers true when the signal was left by an owner that ended without giving it back (an abandoned mutex).
  virtual bool acquire(DWORD threadId) { return false; }

 protected:
  // Makes every thread waiting on this object test it again. Call with waitLock() held.
  void wakeWaiters();
  // Ends the waits of the threads waiting on this object now, as if it were signalled for each of them and
  // without changing its state (PulseEvent). At most `maximum` threads; 0 for all. Call with waitLock() held.
  void releaseWaiters(size_t maximum);

 private:
  friend class WaitRegistration;
  friend size_t waitsInProgress(HANDLE handle);
  // The wait blocks of the threads waiting on this object, each with the index of this object in its wait.
  std::vector<std::pair<WaitBlock*, size_t>> m_waiters;
};

struct WaitOutcome {
  int index = -1;  // the lowest index that was signalled, or -1 when the deadline came first
  bool abandoned = false;
};

// Waits until one of `objects` is signalled for the calling thread, or the device clock reaches `deadlineMs`,
// and takes the signal of the object it answers. Takes waitLock() itself.
WaitOutcome waitForAny(const std::vector<std::shared_ptr<Waitable>>& objects, uint64_t deadlineMs);

// For tests: how many waits are in progress on the object a handle names (0 for a handle that is not open).
size_t waitsInProgress(HANDLE handle);

}  // namespace platform
