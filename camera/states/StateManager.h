// The stack of screens. Only the top has the focus. Screens handed to the manager are owned by it and deleted
// later on the event thread, never inside the call that removed them, so a screen may remove or replace itself
// from inside its own handlers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>

#include "State.h"
#include "runtime/EventManager.h"

struct SHCAMERACAPTURE;

class ShutdownListener {
 public:
  virtual ~ShutdownListener() = default;
  virtual void onAllStatesRemoved() = 0;
};

class StateManager : public EventListener {
 public:
  static void CreateInstance();
  static StateManager* GetInstance();
  static void DestroyInstance();

  void PushState(State* state);
  void RemoveState(State* state);
  void PopState();
  void PopAllStates();
  void ReplaceState(State* oldState, State* newState);
  State* GetTopState() const;

  void setShutdownListener(ShutdownListener* listener) { m_shutdownListener = listener; }
  void setCaptureRequest(SHCAMERACAPTURE* request) { m_captureRequest = request; }
  SHCAMERACAPTURE* getCaptureRequest() const { return m_captureRequest; }

  void onEvent(HANDLE handle) override;

  // For tests: whether removed states still wait for deletion.
  bool deletionPending() const { return m_deletePending; }

 private:
  StateManager();
  ~StateManager() override;
  void queueForDeletion(State* state);
  void deleteDeadStates();

  static StateManager* s_instance;

  std::list<State*> m_states;
  // The destructor queues states on the window thread while the event thread deletes them.
  std::mutex m_deadMutex;
  std::condition_variable m_deadDeleted;  // the queued states are gone
  std::list<State*> m_deadStates;
  ShutdownListener* m_shutdownListener = nullptr;
  HANDLE m_deleteEvent = nullptr;
  std::atomic<bool> m_deletePending{false};
  DWORD m_shutdownNotified = 0;
  SHCAMERACAPTURE* m_captureRequest = nullptr;
};
