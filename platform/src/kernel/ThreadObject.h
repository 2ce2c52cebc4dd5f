// A thread of the process as a kernel object: the thread handles of CreateThread, signalled when it ends.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <memory>

#include "kernel/Waitable.h"
#include "platform/kernel.h"

namespace platform {

class ThreadObject final : public Waitable {
 public:
  // `created` is false for a thread the platform did not start (the main thread, a std::thread).
  ThreadObject(DWORD id, bool created);

  const char* kindName() const override { return "thread"; }
  bool isSignalled(DWORD threadId) const override { return m_exited; }

  DWORD id() const { return m_id; }
  bool created() const { return m_created; }

  // The fields below are guarded by waitLock().
  // STILL_ACTIVE until the thread has ended.
  DWORD exitCode() const { return m_exited ? m_exitCode : STILL_ACTIVE; }
  bool exited() const { return m_exited; }
  // Marks the thread ended and wakes its waiters; later calls change nothing.
  void markExited(DWORD exitCode);

  DWORD m_suspendCount = 0;
  std::condition_variable m_resumed;
  int m_priority = 3;  // THREAD_PRIORITY_NORMAL
  pid_t m_hostThreadId = 0;
  int m_baseNice = 0;  // the host thread's nice value when it started

 private:
  const DWORD m_id;
  const bool m_created;
  bool m_exited = false;
  DWORD m_exitCode = STILL_ACTIVE;
};

// Gives back the mutexes a thread that has ended still owns; their next owner is told they were abandoned.
// Call with waitLock() held.
void abandonMutexesOf(DWORD threadId);

// The small, stable id of the calling thread (1 for the first thread that asks, then 2, 3 ...).
DWORD currentThreadId();
// The object of the calling thread; made on first use for a thread the platform did not start.
std::shared_ptr<ThreadObject> currentThreadObject();
// Lets a thread the platform did not start take part like one of its own: runs the thread-start hook now and
// the thread-exit hook when the thread ends. Calling it again on the same thread does nothing.
void attachCurrentThread();

}  // namespace platform
