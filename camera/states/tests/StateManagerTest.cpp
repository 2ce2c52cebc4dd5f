#include "states/StateManager.h"

#include <string>
#include <vector>

#include "testsupport/EventThreadFixture.h"

namespace {

std::vector<std::string> s_journal;

class JournalState : public State {
 public:
  explicit JournalState(std::string name) : m_name(std::move(name)) {}
  ~JournalState() override { s_journal.push_back(m_name + ".deleted"); }
  void onFocus() override { s_journal.push_back(m_name + ".focus"); }
  void onBlur() override { s_journal.push_back(m_name + ".blur"); }
  void onAdd() override { s_journal.push_back(m_name + ".add"); }
  void onRemove() override { s_journal.push_back(m_name + ".remove"); }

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
    s_journal.clear();
    StateManager::CreateInstance();
    ASSERT_NE(states(), nullptr);
    states()->setShutdownListener(&shutdown);
  }
  void TearDown() override {
    // The manager's destructor polls in device time; let that time run.
    platform::setDeviceClock(nullptr);
    StateManager::DestroyInstance();
    EventThreadFixture::TearDown();
  }
  static StateManager* states() { return StateManager::GetInstance(); }
  Journal take() {
    Journal out;
    out.swap(s_journal);
    return out;
  }
  void waitForDeletions() {
    ASSERT_TRUE(eventually([] { return StateManager::GetInstance()->deadStateCount() == 0; }));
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
  EXPECT_EQ(take(), (Journal{"b.blur", "b.remove", "a.focus"}));
  waitForDeletions();
  EXPECT_EQ(take(), (Journal{"b.deleted"}));
}

TEST_F(StateManagerTest, ReplacingAStateBelowTheTopKeepsTheTopsFocus) {
  State* a = new JournalState("a");
  states()->PushState(a);
  states()->PushState(new JournalState("b"));
  take();
  states()->ReplaceState(a, new JournalState("c"));
  EXPECT_EQ(take(), (Journal{"a.remove", "c.add"}));
  waitForDeletions();
  EXPECT_EQ(take(), (Journal{"a.deleted"}));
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
  EXPECT_EQ(take(), (Journal{"b.blur", "b.remove", "a.remove"}));
  waitForDeletions();
  EXPECT_EQ(take(), (Journal{"b.deleted", "a.deleted"}));
}

// A state that removes itself from inside its own key handler.
class SelfRemovingState : public JournalState {
 public:
  SelfRemovingState() : JournalState("self") {}
  UINT onKeyUp(UINT) override {
    StateManager::GetInstance()->RemoveState(this);
    alive = true;  // still valid: deletion comes later
    return 1;
  }
  bool alive = false;
};

TEST_F(StateManagerTest, StateRemovingItselfInItsHandlerStaysValidUntilItReturns) {
  states()->PushState(new JournalState("a"));
  auto* self = new SelfRemovingState();
  states()->PushState(self);
  take();
  EXPECT_EQ(self->onKeyUp(0xC3), 1u);
  EXPECT_TRUE(self->alive);
  waitForDeletions();
  Journal journal = take();
  EXPECT_EQ(journal.back(), "self.deleted");
}

}  // namespace
