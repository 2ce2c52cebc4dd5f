#include "states/StateManager.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/EventThreadFixture.h"

namespace {

// States are deleted on the event thread, so the journal is shared between threads.
std::mutex s_journalMutex;
std::vector<std::string> s_journal;

void note(std::string entry) {
  std::lock_guard<std::mutex> guard(s_journalMutex);
  s_journal.push_back(std::move(entry));
}

class JournalState : public State {
 public:
  explicit JournalState(std::string name) : m_name(std::move(name)) {}
  ~JournalState() override { note(m_name + ".deleted"); }
  void onFocus() override { note(m_name + ".focus"); }
  void onBlur() override { note(m_name + ".blur"); }
  void onAdd() override { note(m_name + ".add"); }
  void onRemove() override { note(m_name + ".remove"); }

 private:
  std::string m_name;
};

class CountingShutdown : public ShutdownListener {
 public:
  void onAllStatesRemoved() override { ++calls; }
  int calls = 0;
};

using Journal = std::vector<std::string>;

// The state manager's calls run on the test thread here; only the deferred deletion needs the event thread.
class StateManagerTest : public EventThreadFixture {
 protected:
  void SetUp() override {
    EventThreadFixture::SetUp();
    take();
    StateManager::CreateInstance();
    ASSERT_NE(states(), nullptr);
    states()->setShutdownListener(&shutdown);
  }
  void TearDown() override {
    StateManager::DestroyInstance();
    EventThreadFixture::TearDown();
  }
  static StateManager* states() { return StateManager::GetInstance(); }
  Journal take() {
    std::lock_guard<std::mutex> guard(s_journalMutex);
    Journal out;
    out.swap(s_journal);
    return out;
  }
  void waitForDeletions() {
    ASSERT_TRUE(eventually([] { return !StateManager::GetInstance()->deletionPending(); }));
  }
  CountingShutdown shutdown;
};

TEST_F(StateManagerTest, PushOntoEmptyStackAddsAndFocusesOnly) {
  states()->PushState(new JournalState("a"));
  EXPECT_EQ(take(), (Journal{"a.add", "a.focus"}));
}

TEST_F(StateManagerTest, NewTopIsAddedBeforeTheOldTopLosesTheFocus) {
  states()->PushState(new JournalState("a"));
  take();
  states()->PushState(new JournalState("b"));
  EXPECT_EQ(take(), (Journal{"b.add", "a.blur", "b.focus"}));
}

TEST_F(StateManagerTest, RemovedStateIsDeletedLaterOnTheEventThread) {
  states()->PushState(new JournalState("a"));
  State* b = new JournalState("b");
  states()->PushState(b);
  take();
  states()->RemoveState(b);
  waitForDeletions();
  EXPECT_EQ(take(), (Journal{"b.blur", "b.remove", "a.focus", "b.deleted"}));
}

// At shutdown the manager waits for the event thread to delete the states it queued; the device clock may stand
// still meanwhile (here it is a manual clock nobody moves).
TEST_F(StateManagerTest, DestroyingTheManagerWaitsForTheEventThreadNotForTheClock) {
  states()->PushState(new JournalState("a"));
  states()->PushState(new JournalState("b"));
  take();
  StateManager::DestroyInstance();
  const Journal journal = take();
  for (const char* deleted : {"a.deleted", "b.deleted"})
    EXPECT_EQ(std::count(journal.begin(), journal.end(), deleted), 1) << deleted;
}

TEST_F(StateManagerTest, ReplacingAStateBelowTheTopKeepsTheTopsFocus) {
  State* a = new JournalState("a");
  states()->PushState(a);
  states()->PushState(new JournalState("b"));
  take();
  states()->ReplaceState(a, new JournalState("c"));
  waitForDeletions();
  EXPECT_EQ(take(), (Journal{"a.remove", "c.add", "a.deleted"}));
}

TEST_F(StateManagerTest, ReplaceOfAStateNotInTheStackChangesNothing) {
  JournalState stranger("x");
  State* replacement = new JournalState("y");
  states()->PushState(new JournalState("a"));
  take();
  states()->ReplaceState(&stranger, replacement);
  EXPECT_EQ(take(), Journal{});
  delete replacement;  // never handed over
  take();
}

TEST_F(StateManagerTest, PopAllNotifiesTheShutdownListenerOncePerEmptying) {
  states()->PopAllStates();  // an empty stack still notifies
  EXPECT_EQ(shutdown.calls, 1);
  states()->PopAllStates();
  EXPECT_EQ(shutdown.calls, 1);
  states()->PushState(new JournalState("a"));
  states()->PushState(new JournalState("b"));
  take();
  states()->PopAllStates();
  EXPECT_EQ(shutdown.calls, 2);
  waitForDeletions();
  // The test thread removes while the event thread deletes, so the two sequences are checked apart.
  Journal removals, deletions;
  for (const std::string& entry : take())
    (entry.ends_with(".deleted") ? deletions : removals).push_back(entry);
  EXPECT_EQ(removals, (Journal{"b.blur", "b.remove", "a.remove"}));
  EXPECT_EQ(deletions, (Journal{"b.deleted", "a.deleted"}));
}

// A state that removes itself from inside its own key handler.
class SelfRemovingState : public JournalState {
 public:
  SelfRemovingState() : JournalState("self") {}
  UINT onKeyUp(UINT) override {
    StateManager::GetInstance()->RemoveState(this);
    m_afterRemove = 1;  // still valid: deletion comes later on this same thread
    note("self.handled");
    return 1;
  }

 private:
  int m_afterRemove = 0;
};

// Runs a key handler on the event thread, as the key manager does.
class KeyOnEventThread : public EventListener {
 public:
  explicit KeyOnEventThread(State* state) : m_state(state) {}
  void onEvent(HANDLE) override { m_state->onKeyUp(0xC3); }

 private:
  State* m_state;
};

TEST_F(StateManagerTest, StateRemovingItselfInItsHandlerStaysValidUntilItReturns) {
  states()->PushState(new JournalState("a"));
  auto* self = new SelfRemovingState();
  states()->PushState(self);
  take();
  KeyOnEventThread key(self);
  HANDLE handle = EventManager::instance()->registerListener(&key);
  ASSERT_NE(handle, nullptr);
  SetEvent(handle);
  ASSERT_TRUE(eventually([this] {
    Journal journal = take();
    return !journal.empty() && journal.back() == "self.deleted";
  }));
  EventManager::instance()->unregisterAll(&key);
}

}  // namespace
