#include "kernel/Waitable.h"

#include <algorithm>
#include <condition_variable>

#include "kernel/DeadlineWait.h"
#include "kernel/ThreadObject.h"

namespace platform {

struct WaitBlock {
  std::condition_variable wake;
  // Set by releaseWaiters: the index of the object that ended this wait without being signalled.
  int releasedIndex = -1;
};

// Enters a wait block into the waiter lists of the objects of one wait, and removes it again.
class WaitRegistration {
 public:
  WaitRegistration(WaitBlock& block, const std::vector<std::shared_ptr<Waitable>>& objects)
      : m_block(block), m_objects(objects) {
    for (size_t i = 0; i < m_objects.size(); ++i) m_objects[i]->m_waiters.emplace_back(&m_block, i);
  }
  ~WaitRegistration() {
    for (const auto& object : m_objects) {
      auto& waiters = object->m_waiters;
      waiters.erase(std::remove_if(waiters.begin(), waiters.end(), [&](const auto& w) { return w.first == &m_block; }),
                    waiters.end());
    }
  }
  WaitRegistration(const WaitRegistration&) = delete;
  WaitRegistration& operator=(const WaitRegistration&) = delete;

 private:
  WaitBlock& m_block;
  const std::vector<std::shared_ptr<Waitable>>& m_objects;
};

std::mutex& waitLock() {
  // Never destroyed: threads of the process may still wait while static objects are torn down at exit.
  static std::mutex* s_lock = new std::mutex;
  return *s_lock;
}

void Waitable::wakeWaiters() {
  for (const auto& waiter : m_waiters) waiter.first->wake.notify_one();
}

void Waitable::releaseWaiters(size_t maximum) {
  size_t released = 0;
  for (const auto& waiter : m_waiters) {
    if (waiter.first->releasedIndex >= 0) continue;
    waiter.first->releasedIndex = static_cast<int>(waiter.second);
    waiter.first->wake.notify_one();
    if (maximum != 0 && ++released == maximum) break;
  }
}

WaitOutcome waitForAny(const std::vector<std::shared_ptr<Waitable>>& objects, uint64_t deadlineMs) {
  const DWORD threadId = currentThreadId();
  WaitOutcome found;
  WaitBlock block;
  auto test = [&] {
    if (block.releasedIndex >= 0) {
      found.index = block.releasedIndex;
      return true;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->isSignalled(threadId)) {
        found.abandoned = objects[i]->acquire(threadId);
        found.index = static_cast<int>(i);
        return true;
      }
    }
    return false;
  };
  std::unique_lock<std::mutex> lock(waitLock());
  if (test() || deviceClock().nowMs() >= deadlineMs) return found;
  WaitRegistration registration(block, objects);
  waitUntilDeadline(block.wake, lock, deadlineMs, test);
  return found;
}

size_t waitsInProgress(HANDLE handle) {
  auto object = lookupHandleAs<Waitable>(handle);
  if (!object) return 0;
  std::lock_guard<std::mutex> guard(waitLock());
  return object->m_waiters.size();
}

}  // namespace platform
