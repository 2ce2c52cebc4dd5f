/*
 * Creates the kernel mutex with no initial owner and closes its handle.
 */
#include "Mutex.h"

Mutex::Mutex() : m_mutex(CreateMutexW(nullptr, FALSE, nullptr)) {}

Mutex::~Mutex() {
  if (m_mutex) CloseHandle(m_mutex);
}
