/*
 * Runs a derived class's run() on a thread of its own, with COM initialised around it. The quit
 * event is made in the constructor and closed by stopThread, so an object that was stopped cannot
 * be started again. stopThread waits without limit, so run() must return once the event is set.
 */
#include "ThreadHelper.h"

#include "Log.h"

ThreadHelper::ThreadHelper() : m_thread(nullptr), m_quitEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

ThreadHelper::~ThreadHelper() {
  stopThread();
  // Never started: the quit event is still open and nothing waits for it.
  if (m_quitEvent) CloseHandle(m_quitEvent);
}

void ThreadHelper::stopThread() {
  if (!m_thread) return;
  SetEvent(m_quitEvent);
  WaitForSingleObject(m_thread, INFINITE);
  // Closed only after the wait, because run() may use the quit event until it returns.
  CloseHandle(m_thread);
  CloseHandle(m_quitEvent);
  // With the handles null, a second stopThread returns at once and the destructor closes nothing
  // twice.
  m_thread = nullptr;
  m_quitEvent = nullptr;
}

bool ThreadHelper::start() {
  if (!m_quitEvent) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "[THREADHELPER] -- Start Thread Fail!");
    return false;
  }
  DWORD threadId = 0;
  m_thread = CreateThread(nullptr, 0, &ThreadHelper::threadProc, this, 0, &threadId);
  if (!m_thread) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "[THREADHELPER] -- Start Thread Fail!");
    return false;
  }
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD#0x%08x] Created\n", threadId);
  return true;
}

DWORD WINAPI ThreadHelper::threadProc(LPVOID self) {
  DWORD threadId = GetCurrentThreadId();
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD#0x%08x] Started\n", threadId);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  DWORD result = static_cast<ThreadHelper*>(self)->run();
  CoUninitialize();
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD#0x%08x] Quit with %d\n", threadId, static_cast<int>(result));
  return result;
}
