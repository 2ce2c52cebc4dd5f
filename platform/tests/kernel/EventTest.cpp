/*
 * Checks event objects: creation, signalling, names and handle errors. State is mostly probed by
 * waits with a zero timeout, which answer at once; on an auto-reset event a successful probe also
 * takes the signal, so the order of probes matters. Where the last error counts, a test first
 * stores a sentinel to tell a value written by the call from one left over. Each test that needs a
 * named object uses a name of its own.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "platform/kernel.h"

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;

// A successful create also writes ERROR_SUCCESS over the old last error, which lets a caller tell
// a new event from an existing one. The second argument asks for manual reset, the third for the
// initial state.
TEST(Event, UnnamedEventStartsAsAskedAndAnswersSuccess) {
  SetLastError(kSentinel);
  HANDLE set = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE unset = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(unset, nullptr);
  EXPECT_NE(set, unset);
  EXPECT_EQ(WaitForSingleObject(set, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(unset, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(set));
  EXPECT_TRUE(CloseHandle(unset));
}

// One kind of event, one way to signal it, and the results of two probes in a row. The second
// probe shows whether the first one consumed the signal.
struct ResetCase {
  const char* name;
  BOOL manualReset;
  DWORD function;       // how the event is signalled
  DWORD firstProbe;     // a 0 ms wait just after
  DWORD secondProbe;    // and a second one
};

// Tests are listed by the row name.
void PrintTo(const ResetCase& c, std::ostream* out) { *out << c.name; }

class EventReset : public ::testing::TestWithParam<ResetCase> {};

// The event starts unset, so a signal seen by the probes can only come from EventModify.
TEST_P(EventReset, SignalIsKeptOrTakenByTheFirstWait) {
  const ResetCase& c = GetParam();
  HANDLE event = CreateEventW(nullptr, c.manualReset, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  ASSERT_TRUE(EventModify(event, c.function));
  EXPECT_EQ(WaitForSingleObject(event, 0), c.firstProbe);
  EXPECT_EQ(WaitForSingleObject(event, 0), c.secondProbe);
  CloseHandle(event);
}

// A set manual event passes both probes, a set auto-reset event only the first. A pulse releases
// threads already waiting and leaves the event unset, so with nobody waiting both probes time out.
INSTANTIATE_TEST_SUITE_P(Kinds, EventReset,
                         ::testing::Values(ResetCase{"ManualSet", TRUE, EVENT_SET, WAIT_OBJECT_0, WAIT_OBJECT_0},
                                           ResetCase{"AutoSet", FALSE, EVENT_SET, WAIT_OBJECT_0, WAIT_TIMEOUT},
                                           ResetCase{"ManualPulseWithoutWaiter", TRUE, EVENT_PULSE, WAIT_TIMEOUT,
                                                     WAIT_TIMEOUT},
                                           ResetCase{"AutoPulseWithoutWaiter", FALSE, EVENT_PULSE, WAIT_TIMEOUT,
                                                     WAIT_TIMEOUT}),
                         [](const auto& info) { return std::string(info.param.name); });

// Signals are not counted: two sets before any wait let one wait through, and the next times out.
TEST(Event, SettingASetEventIsHarmless) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(SetEvent(event));
  ASSERT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST(Event, ResetClearsAManualEvent) {
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST(Event, SecondCreateWithTheNameSharesTheEventAndSaysItExists) {
  HANDLE first = CreateEventW(nullptr, FALSE, FALSE, u"GuardForThisTest");
  ASSERT_NE(first, nullptr);
  SetLastError(kSentinel);
  // Asks for manual reset and a set state, unlike the first create; for an existing name both
  // arguments are ignored.
  HANDLE second = CreateEventW(nullptr, TRUE, TRUE, u"GuardForThisTest");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Two different handles refer to one object, so each must be closed.
  EXPECT_NE(first, second);
  // Still the auto-reset, unset event of the first create: one set through the other handle, one wait.
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(second));
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  CloseHandle(first);
  CloseHandle(second);
}

// The name lives as long as any handle does. Closing the first handle changes nothing, because the
// second still holds the event and the third create joins it.
TEST(Event, NameIsFreeOnceTheLastHandleCloses) {
  HANDLE first = CreateEventW(nullptr, TRUE, TRUE, u"ClosedGuard");
  HANDLE second = CreateEventW(nullptr, TRUE, TRUE, u"ClosedGuard");
  ASSERT_TRUE(CloseHandle(first));
  SetLastError(kSentinel);
  HANDLE third = CreateEventW(nullptr, TRUE, FALSE, u"ClosedGuard");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // With these two closes the last handle is gone, so the next create makes a new object, in the
  // unset state it asks for.
  ASSERT_TRUE(CloseHandle(second));
  ASSERT_TRUE(CloseHandle(third));
  SetLastError(kSentinel);
  HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, u"ClosedGuard");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // A new object: not the set one the first handles named.
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
  CloseHandle(fresh);
}

// Events and mutexes share one set of names, so the create fails with ERROR_INVALID_HANDLE instead
// of returning the mutex.
TEST(Event, NameOfAMutexIsRefusedForAnEvent) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"TakenByAMutex");
  ASSERT_NE(mutex, nullptr);
  SetLastError(kSentinel);
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"TakenByAMutex"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(mutex);
}

TEST(Event, CallsOnAClosedHandleFailWithInvalidHandle) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(event));
  SetLastError(kSentinel);
  EXPECT_FALSE(SetEvent(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(kSentinel);
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Event, UnknownModifyFunctionIsRefused) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetLastError(kSentinel);
  EXPECT_FALSE(EventModify(event, 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(event);
}

// The set may run before or after the close, so its result is not checked; the test asks only that
// the thread ends normally. Fifty rounds give both orders a chance.
TEST(Event, SetOnAnotherThreadWhileTheHandleClosesIsHarmless) {
  for (int round = 0; round < 50; ++round) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE setter = CreateThread(
        nullptr, 0, [](LPVOID e) -> DWORD { return SetEvent(static_cast<HANDLE>(e)) ? 1 : 0; }, event, 0, nullptr);
    ASSERT_NE(setter, nullptr);
    EXPECT_TRUE(CloseHandle(event));
    // Waiting here keeps a late SetEvent from running into a later round, where its handle value
    // might be in use again.
    EXPECT_EQ(WaitForSingleObject(setter, INFINITE), WAIT_OBJECT_0);
    CloseHandle(setter);
  }
}

}  // namespace
