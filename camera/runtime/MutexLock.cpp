/*
 * Waits for the mutex and releases it, skipping both for a null handle.
 */
#include "MutexLock.h"

#include "Mutex.h"

MutexLock::MutexLock(Mutex& mutex) : m_mutex(&mutex) {
  if (m_mutex->handle()) WaitForSingleObject(m_mutex->handle(), INFINITE);
}

MutexLock::~MutexLock() {
  if (m_mutex->handle()) ReleaseMutex(m_mutex->handle());
}
