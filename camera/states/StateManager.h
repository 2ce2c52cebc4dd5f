// The stack of screens. Only the top has the focus. Screens handed to the manager are owned by it and deleted
// later on the event thread, never inside the call that removed them, so a screen may remove or replace itself
// from inside its own handlers.
#pragma once

#include <list>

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

  // For tests: how many removed states wait for deletion.
  size_t deadStateCount() const { return m_deadStates.size(); }

 private:
  StateManager();
  ~StateManager() override;
  void queueForDeletion(State* state);
  void deleteDeadStates();

  static StateManager* s_instance;

  std::list<State*> m_states;
  std::list<State*> m_deadStates;
  ShutdownListener* m_shutdownListener = nullptr;
  HANDLE m_deleteEvent = nullptr;
  volatile DWORD m_deletePending = 0;
  DWORD m_shutdownNotified = 0;
  SHCAMERACAPTURE* m_captureRequest = nullptr;
};
