// Holds a Mutex for the scope: waits without timeout on construction, releases on destruction. A thread may lock
// a mutex it already holds.
#pragma once

class Mutex;

class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex);
  ~MutexLock();
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* m_mutex;
};
