// A kernel mutex: unnamed, re-entrant for the thread that holds it. Held through MutexLock.
#pragma once

#include <windows.h>

class Mutex {
 public:
  Mutex();
  virtual ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Null when the mutex could not be created; a MutexLock on it then holds nothing.
  HANDLE handle() const { return m_mutex; }

 private:
  HANDLE m_mutex;
};

#include "MutexLock.h"
