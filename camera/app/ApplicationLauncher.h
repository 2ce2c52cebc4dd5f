// Runs one hand-over of a file to another program (the picture-message library or the e-mail program) on a
// worker thread of its own, so that the screen stays responsive while the other program starts, and tells the
// client the outcome on the event thread.
#pragma once

#include <windows.h>

#include <atomic>

#include "runtime/EventManager.h"

class LaunchClient {
 public:
  // On the event thread, after the worker has finished: the hand-over's result (0 failure, else success).
  virtual void onLaunchDone(DWORD result) = 0;

 protected:
  ~LaunchClient() = default;
};

// The two hand-over operations the worker runs, each given the file's path; non-zero is success. They run on
// the worker thread and may take long.
struct HandOverOperations {
  BOOL (*pictureMessage)(const WCHAR* path);
  BOOL (*email)(const WCHAR* path);
};

class ApplicationLauncher : public EventListener {
 public:
  enum Kind : DWORD { KIND_MMS = 0, KIND_MAIL = 1, KIND_NONE = 2 };

  ApplicationLauncher(LaunchClient* client, const HandOverOperations& operations);
  // Waits for a worker that is still running, however long its hand-over takes.
  ~ApplicationLauncher() override;
  ApplicationLauncher(const ApplicationLauncher&) = delete;
  ApplicationLauncher& operator=(const ApplicationLauncher&) = delete;

  // Start the hand-over of `path` on the worker. One job per launcher: false (nothing started) for a second
  // job, a null path or no memory. When the thread cannot be started the client is told the failure (result 0)
  // on the event thread as usual.
  bool launchMms(const WCHAR* path, LaunchClient* client);
  bool launchMail(const WCHAR* path, LaunchClient* client);
  // Nobody is told the result from now on (the client is going away).
  void clearClient();
  // Gives the launcher up without waiting: nobody is told the result, and a worker still running deletes the
  // launcher when its hand-over returns (one that never returns keeps it). For a client that must not block
  // the event thread on a hand-over that hangs. Call on the event thread.
  static void abandon(ApplicationLauncher* launcher);

  void onEvent(HANDLE handle) override;

  DWORD kind() const { return m_kind; }
  bool isBusy() const { return m_busy.load() != 0; }
  HANDLE doneEvent() const { return m_doneEvent; }

 private:
  bool launch(Kind kind, const WCHAR* path, LaunchClient* client);
  static DWORD WINAPI threadProc(LPVOID self);
  DWORD work();

  HANDLE m_thread = nullptr;
  WCHAR* m_path = nullptr;
  DWORD m_kind = KIND_NONE;
  // Set from the start of a job (before the thread exists) until its worker has finished.
  std::atomic<DWORD> m_busy{0};
  std::atomic<LaunchClient*> m_client;
  HANDLE m_doneEvent = nullptr;
  std::atomic<DWORD> m_result{0};
  HandOverOperations m_operations;
  // Guards the hand-off between abandon() and the worker's end.
  CRITICAL_SECTION m_endLock;
  bool m_finished = false;
  bool m_abandoned = false;
};
