/*
 * Keeps the screens on a stack and tells them when they enter or leave and when the focus moves. A
 * screen that leaves goes through queueForDeletion, which puts it on a second list under
 * m_deadMutex and signals m_deleteEvent; onEvent then empties that list. m_deletePending stays
 * true until the list has been found empty, and the destructor waits on it.
 */
#include "StateManager.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "runtime/Log.h"

StateManager* StateManager::s_instance = nullptr;

void StateManager::CreateInstance() {
  if (!s_instance) s_instance = new (std::nothrow) StateManager();
}

StateManager* StateManager::GetInstance() { return s_instance; }

void StateManager::DestroyInstance() {
  // s_instance still points to the object while its destructor runs, so a screen's onBlur or
  // onRemove can still reach it through GetInstance.
  delete s_instance;
  s_instance = nullptr;
}

StateManager::StateManager() {
  if (EventManager* events = EventManager::instance()) m_deleteEvent = events->registerListener(this);
}

StateManager::~StateManager() {
  PopAllStates();
  // The event thread deletes the queued states; without it (or its registration) they are deleted here. The
  // wait is in real time: it waits for another thread's work, not for the device clock, which may stand still.
  {
    std::unique_lock<std::mutex> lock(m_deadMutex);
    // Each 50 ms timeout checks again that the event manager exists, so the wait ends if it goes
    // away before the queue is emptied.
    while (m_deletePending && m_deleteEvent && EventManager::instance())
      m_deadDeleted.wait_for(lock, std::chrono::milliseconds(50));
  }
  if (m_deletePending) deleteDeadStates();
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  if (s_instance == this) s_instance = nullptr;
}

State* StateManager::GetTopState() const { return m_states.empty() ? nullptr : m_states.back(); }

void StateManager::PushState(State* state) {
  if (!state) return;
  State* top = GetTopState();
  m_states.push_back(state);
  // The new screen is already on the stack during onAdd, and the old top loses the focus before
  // the new one gains it.
  state->onAdd();
  if (top) top->onBlur();
  state->onFocus();
  m_shutdownNotified = 0;
}

void StateManager::RemoveState(State* state) {
  if (!state) return;
  State* top = GetTopState();
  if (state == top) state->onBlur();
  auto it = std::find(m_states.begin(), m_states.end(), state);
  if (it == m_states.end()) return;
  m_states.erase(it);
  state->onRemove();
  // top was read before the erase, so the screen below gets the focus only if the removed one had
  // it.
  if (state == top && !m_states.empty()) m_states.back()->onFocus();
  queueForDeletion(state);
}

void StateManager::PopState() { RemoveState(GetTopState()); }

void StateManager::PopAllStates() {
  if (!m_states.empty()) {
    Log(__FILE__, __LINE__, LOG_INFO, "Popping all states!\n");
    // Only the top gets onBlur; the screens beneath leave without being focused on the way down.
    m_states.back()->onBlur();
    while (!m_states.empty()) {
      State* state = m_states.back();
      m_states.pop_back();
      state->onRemove();
      queueForDeletion(state);
    }
  }
  // Reached for an empty stack too, but reports once until PushState clears the flag.
  if (m_shutdownListener && !m_shutdownNotified) {
    m_shutdownNotified = 1;
    m_shutdownListener->onAllStatesRemoved();
  }
}

void StateManager::ReplaceState(State* oldState, State* newState) {
  if (!oldState || !newState) return;
  State* top = GetTopState();
  if (oldState == top) oldState->onBlur();
  auto it = std::find(m_states.begin(), m_states.end(), oldState);
  if (it == m_states.end()) {
    Log(__FILE__, __LINE__, LOG_WARNING, "WARNING! ReplaceState() failed, couldn't find old state!\n");
    return;
  }
  oldState->onRemove();
  *it = newState;
  // The new screen takes the same slot: with A, B, C, replacing B by D gives A, D, C, and C keeps
  // the focus.
  newState->onAdd();
  if (oldState == top) GetTopState()->onFocus();
  queueForDeletion(oldState);
}

void StateManager::queueForDeletion(State* state) {
  {
    std::lock_guard<std::mutex> guard(m_deadMutex);
    m_deadStates.push_back(state);
    m_deletePending = true;
  }
  if (m_deleteEvent) SetEvent(m_deleteEvent);
}

void StateManager::onEvent(HANDLE handle) {
  if (handle && handle == m_deleteEvent) deleteDeadStates();
}

void StateManager::deleteDeadStates() {
  // A destructor may queue further deletions; take the list as it is now and loop until it is empty.
  for (;;) {
    std::list<State*> dead;
    {
      std::lock_guard<std::mutex> guard(m_deadMutex);
      if (m_deadStates.empty()) {
        m_deletePending = false;
        m_deadDeleted.notify_all();
        return;
      }
      dead.swap(m_deadStates);
    }
    // The mutex is free here, because a destructor that queues another screen locks it again.
    for (State* state : dead) delete state;
  }
}
