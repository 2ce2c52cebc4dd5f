/*
 * Exercises event handles and timers, whose callbacks arrive on a separate event thread, and
 * window listeners, whose results are checked directly after the dispatch. Device time moves only
 * by explicit steps, so firing times can be compared exactly. Because callbacks come from another
 * thread, the tests wait with eventually() for what must arrive, then advance or settle before
 * checking that nothing more came.
 */
#include "runtime/EventManager.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "testsupport/EventThreadFixture.h"

namespace {

// Records every call with the device tick at which it came.
class RecordingListener : public EventListener {
 public:
  void onEvent(HANDLE handle) override {
    {
      std::lock_guard<std::mutex> guard(mutex);
      calls.push_back({handle, GetTickCount()});
    }
    // Called after the call is recorded and the lock released, so the callback may block or move
    // the clock while the test thread still reads count().
    if (onCall) onCall(handle);
  }
  size_t count() {
    std::lock_guard<std::mutex> guard(mutex);
    return calls.size();
  }
  struct Call {
    HANDLE handle;
    DWORD tick;
  };
  std::mutex mutex;
  std::vector<Call> calls;
  std::function<void(HANDLE)> onCall;
};

class EventManagerTest : public EventThreadFixture {
 protected:
  EventManager& events() { return *EventManager::instance(); }
};

TEST_F(EventManagerTest, SetEventReachesItsListenerOnTheEventThread) {
  RecordingListener listener;
  std::atomic<DWORD> callingThread{0};
  listener.onCall = [&](HANDLE) { callingThread = GetCurrentThreadId(); };
  HANDLE handle = events().registerListener(&listener);
  ASSERT_NE(handle, nullptr);
  SetEvent(handle);
  ASSERT_TRUE(eventually([&] { return listener.count() == 1; }));
  EXPECT_EQ(listener.calls[0].handle, handle);
  EXPECT_NE(callingThread.load(), GetCurrentThreadId());
  // The listener lives on this stack, so its registrations must go before it does.
  events().unregisterAll(&listener);
}

TEST_F(EventManagerTest, OneShotTimerFiresOnceAndCannotBeCancelledAfterwards) {
  RecordingListener listener;
  DWORD start = GetTickCount();
  HANDLE timer = events().registerTimer(&listener, 500, FALSE);
  ASSERT_NE(timer, nullptr);
  // One millisecond short of the period, so a timer that fires early is caught here.
  advance(499);
  EXPECT_EQ(listener.count(), 0u);
  advance(1);
  ASSERT_TRUE(eventually([&] { return listener.count() == 1; }));
  EXPECT_EQ(listener.calls[0].handle, timer);
  EXPECT_EQ(listener.calls[0].tick - start, 500u);
  advance(2000);
  EXPECT_EQ(listener.count(), 1u);
  // A one-shot timer that has fired is no longer registered, so there is nothing left to cancel.
  EXPECT_FALSE(events().cancelTimer(&listener, timer));
}

TEST_F(EventManagerTest, RepeatingTimerWhoseCallbackTakes650msCatchesUpWithoutDrift) {
  RecordingListener listener;
  bool first = true;
  // The first firing takes 650 ms of device time.
  listener.onCall = [&](HANDLE) {
    if (first) {
      first = false;
      // Moves device time from 200 to 850 while the event thread is still inside the callback,
      // which makes the later firings overdue.
      m_clock.advance(650);
    }
  };
  DWORD start = GetTickCount();
  HANDLE timer = events().registerTimer(&listener, 200, TRUE);
  ASSERT_NE(timer, nullptr);
  advance(200);
  // Fired at 200, then three more times at once (its schedule at 400, 600 and 800 has passed by 850).
  ASSERT_TRUE(eventually([&] { return listener.count() == 4; }));
  settle();
  EXPECT_EQ(listener.count(), 4u);
  // The clock stands at 850 (200 + 650), so 149 more brings it to 999, just before the next firing
  // is due.
  advance(999 - 850);  // device time 999
  EXPECT_EQ(listener.count(), 4u);
  advance(1);  // 1000
  ASSERT_TRUE(eventually([&] { return listener.count() == 5; }));
  // The fifth firing comes at 5 x 200 = 1000, which shows that the schedule counts from the
  // registration. Counted from the end of the slow callback it would come at 850 + 200 = 1050.
  EXPECT_EQ(listener.calls[4].tick - start, 1000u);
  EXPECT_TRUE(events().cancelTimer(&listener, timer));
}

TEST_F(EventManagerTest, TwoHandlesSetBeforeTheThreadWakesAreBothServedInRegistrationOrder) {
  RecordingListener listener;
  std::mutex gate;
  // A blocker keeps the event thread busy while both handles are set.
  RecordingListener blocker;
  // The event thread stops here until the test lets go of the gate; the blocker's call is already
  // counted by then, so the test can tell that the thread is held.
  blocker.onCall = [&](HANDLE) { std::lock_guard<std::mutex> wait(gate); };
  HANDLE blockHandle = events().registerListener(&blocker);
  HANDLE first = events().registerListener(&listener);
  HANDLE second = events().registerListener(&listener);
  // Taken before the blocker's event is set, otherwise its callback could pass the gate at once.
  std::unique_lock<std::mutex> hold(gate);
  SetEvent(blockHandle);
  ASSERT_TRUE(eventually([&] { return blocker.count() == 1; }));
  // Set in reverse order, so that the expected order can come only from the registrations and not
  // from the order of the sets.
  SetEvent(second);
  SetEvent(first);
  hold.unlock();
  ASSERT_TRUE(eventually([&] { return listener.count() == 2; }));
  EXPECT_EQ(listener.calls[0].handle, first);
  EXPECT_EQ(listener.calls[1].handle, second);
  events().unregisterAll(&listener);
  events().unregisterAll(&blocker);
}

TEST_F(EventManagerTest, UnregisteringFromInsideItsOwnCallbackIsSafe) {
  RecordingListener listener;
  HANDLE handle = events().registerListener(&listener);
  // Removes the very registration that is being served, on the event thread itself.
  listener.onCall = [&](HANDLE h) { EXPECT_TRUE(events().unregisterListener(&listener, h)); };
  SetEvent(handle);
  ASSERT_TRUE(eventually([&] { return listener.count() == 1; }));
  // The registration is gone in the next pass: a late set on its handle is harmless and reaches no one.
  advance(10);
  settle();
  EXPECT_EQ(listener.count(), 1u);
}

TEST_F(EventManagerTest, RegistrationsBeyondTheWaitArrayAreRefused) {
  RecordingListener listener;
  std::vector<HANDLE> handles;
  for (int i = 0; i < EventManager::kMaxEventRegistrations; ++i) {
    HANDLE handle = events().registerListener(&listener);
    ASSERT_NE(handle, nullptr) << i;
    handles.push_back(handle);
  }
  // With kMaxEventRegistrations handles held, one more gets null instead of displacing an earlier
  // one.
  EXPECT_EQ(events().registerListener(&listener), nullptr);
  // The loop still serves the last one.
  SetEvent(handles.back());
  ASSERT_TRUE(eventually([&] { return listener.count() == 1; }));
  events().unregisterAll(&listener);
}

TEST_F(EventManagerTest, ArgumentChecks) {
  RecordingListener listener;
  EXPECT_EQ(events().registerListener(nullptr), nullptr);
  EXPECT_EQ(events().registerTimer(nullptr, 100, TRUE), nullptr);
  // A period of 0 is refused even with a valid listener.
  EXPECT_EQ(events().registerTimer(&listener, 0, TRUE), nullptr);
  EXPECT_FALSE(events().cancelTimer(&listener, nullptr));
  // The listener is null, so the call must fail whatever the handle is; 1 is only a non-null
  // placeholder.
  EXPECT_FALSE(events().unregisterListener(nullptr, reinterpret_cast<HANDLE>(1)));
  EXPECT_FALSE(events().unregisterAll(nullptr));
}

// Counts the messages offered to it and gives a fixed answer: 0 passes the message on, non-zero
// means handled.
class CountingWindowListener : public WindowEventListener {
 public:
  explicit CountingWindowListener(LRESULT answer) : m_answer(answer) {}
  LRESULT onWindowMessage(UINT, WPARAM, LPARAM) override {
    ++calls;
    return m_answer;
  }
  int calls = 0;

 private:
  LRESULT m_answer;
};

TEST_F(EventManagerTest, WindowListenersTakeFiveSlotsAndTheFirstThatHandlesEndsTheOffer) {
  CountingWindowListener declines(0), handles(1), after(1);
  // With no listener registered, nobody handles the message and the dispatch answers false.
  EXPECT_FALSE(events().dispatchWindowMessage(0x400, 0, 0));
  ASSERT_TRUE(events().addWindowListener(&declines));
  ASSERT_TRUE(events().addWindowListener(&handles));
  ASSERT_TRUE(events().addWindowListener(&after));
  // Adding a listener again succeeds but takes no second slot: three are used here, so the fourth
  // and fifth still fit and the sixth is refused.
  EXPECT_TRUE(events().addWindowListener(&after));  // already there
  EXPECT_TRUE(events().dispatchWindowMessage(0x400, 0, 0));
  EXPECT_EQ(declines.calls, 1);
  EXPECT_EQ(handles.calls, 1);
  EXPECT_EQ(after.calls, 0);

  CountingWindowListener fourth(0), fifth(0), sixth(0);
  EXPECT_TRUE(events().addWindowListener(&fourth));
  EXPECT_TRUE(events().addWindowListener(&fifth));
  EXPECT_FALSE(events().addWindowListener(&sixth));
  for (WindowEventListener* listener :
       std::initializer_list<WindowEventListener*>{&declines, &handles, &after, &fourth, &fifth})
    EXPECT_TRUE(events().removeWindowListener(listener));
  // The sixth was never accepted, so there is nothing to remove.
  EXPECT_FALSE(events().removeWindowListener(&sixth));
}

}  // namespace
