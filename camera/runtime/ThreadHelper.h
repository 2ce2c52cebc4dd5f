// Base of the helper threads: owns the thread and a quit event that asks run() to finish.
//
// A derived class whose run() uses the derived object's own members calls stopThread() first in its destructor:
// by the time this base destructor runs, the derived members are gone and the thread must not be running.
#pragma once

#include <windows.h>

class ThreadHelper {
 public:
  ThreadHelper();
  // Sets the quit event and waits for the thread to end (when it was started), then closes the handles.
  virtual ~ThreadHelper();
  ThreadHelper(const ThreadHelper&) = delete;
  ThreadHelper& operator=(const ThreadHelper&) = delete;

  // Starts run() on a new thread; false when the quit event or the thread could not be created.
  bool start();
  HANDLE getThreadHandle() const { return m_thread; }

 protected:
  // The thread's work; the result is its exit code (non-zero: failure).
  virtual DWORD run() = 0;
  // Manual-reset; set when the owner wants the thread to finish.
  HANDLE quitEvent() const { return m_quitEvent; }
  // Sets the quit event, waits for the thread and closes both handles. Does nothing if never started.
  void stopThread();

 private:
  static DWORD WINAPI threadProc(LPVOID self);

  HANDLE m_thread;
  HANDLE m_quitEvent;
};
