// Conformance of the message queues: posting, the message loop bound to a window, sends between threads,
// WM_COPYDATA, timeouts and timers on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "WindowTestSupport.h"
#include "platform/clock.h"

using namespace windowtest;

namespace {

// Exercises the message API through its visible results: posts, sends and timers fill a queue,
// GetMessageW or PeekMessageW drains it, and the cases compare the retrieved record, the return
// value or the last error. Cases that need a second program use a WindowThread, whose loop serves
// a window until it is destroyed; others park a bare thread on a promise so that it does not pump.
// Timed cases install a ManualClock as the device clock and must set it back to null before that
// local clock goes out of scope. Window procedures report through file-level statics or the shared
// MessageLog.
class MessageTest : public ::testing::Test {
 protected:
  void TearDown() override { destroyAll(); }
};

// Runs a window with its message loop on a thread of its own, as another program of the device would.
class WindowThread {
 public:
  // Blocks until the new thread has created its window, because a window belongs to the thread
  // that creates it. The names are captured as bare pointers, so the strings must outlive the
  // CreateWindowExW call, which this wait ensures.
  explicit WindowThread(LPCWSTR className, LPCWSTR title = u"peer") {
    std::promise<HWND> created;
    auto future = created.get_future();
    m_thread = std::thread([&created, className, title, this] {
      HWND window = CreateWindowExW(0, className, title, 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
      // Stored before set_value, so threadId() is already valid when the constructor returns.
      m_threadId = GetCurrentThreadId();
      created.set_value(window);
      // The loop filters on its own window and ends on 0, the answer once that window is
      // destroyed. Testing for > 0 ends it on the -1 error too.
      MSG message;
      while (GetMessageW(&message, window, 0, 0) > 0) DispatchMessageW(&message);
    });
    m_window = future.get();
  }
  // Posts WM_CLOSE rather than destroying the window from here: the default procedure then
  // destroys it on its own thread, the loop ends and join returns. A class procedure that
  // swallowed WM_CLOSE would leave join waiting. The cases declare the peer after its TestClass,
  // so the thread is gone before the class object is.
  ~WindowThread() {
    if (IsWindow(m_window)) PostMessageW(m_window, WM_CLOSE, 0, 0);
    m_thread.join();
  }
  HWND window() const { return m_window; }
  DWORD threadId() const { return m_threadId; }

 private:
  // Assigned in the constructor body, after the members below are initialised, since the thread
  // writes m_threadId through this. The object must therefore stay at its address until join.
  std::thread m_thread;
  HWND m_window = nullptr;
  std::atomic<DWORD> m_threadId{0};
};

// Dispatching WM_CLOSE destroys the window, so the third GetMessageW returns FALSE although nobody
// posted a quit, and it leaves the record as the second call filled it.
TEST_F(MessageTest, GetMessageEndsOnceItsWindowIsDestroyed) {
  TestClass windowClass("Loop");
  HWND window = createTopLevel(windowClass, u"loop", 0);
  ASSERT_TRUE(PostMessageW(window, WM_USER + 1, 7, 0));
  ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
  MSG message{};
  std::vector<UINT> retrieved;
  BOOL result;
  while ((result = GetMessageW(&message, window, 0, 0)) > 0) {
    retrieved.push_back(message.message);
    DispatchMessageW(&message);
  }
  EXPECT_EQ(result, FALSE);
  EXPECT_EQ(retrieved, (std::vector<UINT>{WM_USER + 1, WM_CLOSE}));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_CLOSE)) << "the record keeps the last message retrieved";
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(GetMessageW(&message, window, 0, 0), FALSE) << "a destroyed window still ends the loop";
  // The marker shows that the error read back was set by this call and is not left over.
  SetLastError(0xdeadbeef);
  // A handle that names no window gives -1, whereas the destroyed window above gives 0. A loop
  // testing just for non-zero would keep running on the -1.
  EXPECT_EQ(GetMessageW(&message, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFFFFF0)), 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// The post has no window, so it is retrieved with a null window filter. The quit request waits
// behind it, and its exit code 3 arrives in wParam of the WM_QUIT record.
TEST_F(MessageTest, QuitEndsTheLoopAfterThePostedMessages) {
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 0, 0));
  PostQuitMessage(3);
  MSG message{};
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_USER + 2));
  EXPECT_EQ(message.hwnd, nullptr);
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), FALSE);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 3u);
}

// Both windows belong to this thread, so a peek with a null window collects both copies, and the
// equal range limits keep other messages out. Searching the result, rather than comparing it
// whole, leaves the order open and allows for further top-level windows.
TEST_F(MessageTest, BroadcastReachesEveryTopLevelWindow) {
  TestClass windowClass("Broadcast");
  HWND first = createTopLevel(windowClass, u"a", 0);
  HWND second = createTopLevel(windowClass, u"b", 0);
  ASSERT_TRUE(PostMessageW(HWND_BROADCAST, WM_HIBERNATE, 0, 0));
  MSG message{};
  std::vector<HWND> reached;
  while (PeekMessageW(&message, nullptr, WM_HIBERNATE, WM_HIBERNATE, PM_REMOVE)) reached.push_back(message.hwnd);
  EXPECT_NE(std::find(reached.begin(), reached.end(), first), reached.end());
  EXPECT_NE(std::find(reached.begin(), reached.end(), second), reached.end());
}

// The window is created with style 0 and so is not visible; no WM_PAINT can turn up in the last
// peek, which must find the queue empty.
TEST_F(MessageTest, PeekWithoutRemoveLeavesTheMessage) {
  TestClass windowClass("Peek");
  HWND window = createTopLevel(windowClass, u"", 0);
  ASSERT_TRUE(PostMessageW(window, WM_USER, 1, 2));
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, window, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.lParam, 2);
  EXPECT_FALSE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
}

// ---- Between threads ----

LRESULT CALLBACK answeringProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 10) return static_cast<LRESULT>(wParam * 2);
  return DefWindowProcW(window, message, wParam, lParam);
}

// The answer 42 is 21 doubled by answeringProcedure on the peer's thread, which a default answer
// of 0 could not imitate. GetWindowThreadProcessId returns the thread and writes the process
// through its pointer.
TEST_F(MessageTest, SendToAnotherThreadWaitsForItsAnswer) {
  TestClass windowClass("Answer", answeringProcedure);
  WindowThread peer(windowClass.name());
  EXPECT_EQ(SendMessageW(peer.window(), WM_USER + 10, 21, 0), 42);
  DWORD processId = 0;
  EXPECT_EQ(GetWindowThreadProcessId(peer.window(), &processId), peer.threadId());
  EXPECT_EQ(processId, GetCurrentProcessId());
}

// The peer answers WM_USER + 20 by sending WM_USER + 21 back to the window named in wParam, while our thread
// is still inside its own send: the nested send must be handled for either to finish.
std::atomic<int> s_nestedHandled{0};

// Serves both windows of the nested case. On the peer's thread WM_USER + 20 sends WM_USER + 21 to
// the test's window; that call returns 100 on the test's thread, and the peer adds 1, so the outer
// send answers 101.
LRESULT CALLBACK callingBackProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 20) return SendMessageW(reinterpret_cast<HWND>(wParam), WM_USER + 21, 0, 0) + 1;
  if (message == WM_USER + 21) {
    s_nestedHandled++;
    EXPECT_TRUE(InSendMessage());
    return 100;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// This thread runs no message loop, so the nested send can be served just by the wait inside its
// own SendMessageW. The count of 1 also rules out a second delivery.
TEST_F(MessageTest, SendArrivingWhileInsideOwnSendIsHandled) {
  TestClass windowClass("Nested", callingBackProcedure);
  HWND mine = createTopLevel(windowClass, u"mine", 0);
  WindowThread peer(windowClass.name());
  s_nestedHandled = 0;
  EXPECT_EQ(SendMessageW(peer.window(), WM_USER + 20, reinterpret_cast<WPARAM>(mine), 0), 101);
  EXPECT_EQ(s_nestedHandled.load(), 1);
}

// Copies what arrives, so the test can compare it after the send.
std::vector<uint8_t> s_received;
// Kept for comparing addresses; the receiver's copy is not to be read through it once the send is
// over.
const void* s_receivedPointer = nullptr;
ULONG_PTR s_receivedTag = 0;

// Fills plain statics, possibly on the peer's thread; the test reads them after the send has
// returned, which orders the accesses.
LRESULT CALLBACK copyProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    auto* record = reinterpret_cast<COPYDATASTRUCT*>(lParam);
    s_receivedTag = record->dwData;
    s_receivedPointer = record->lpData;
    // Needs at least one byte at lpData. The case with a null pointer relies on the send being
    // refused before this procedure runs.
    auto* bytes = static_cast<uint8_t*>(record->lpData);
    s_received.assign(bytes, bytes + record->cbData);
    bytes[0] = 0xEE;  // scribbles on its copy only
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// With otherThread set, the target lives on a WindowThread and the data cross threads; otherwise
// the procedure runs directly on the sender's thread. The copy is required in both cases.
struct CopyCase {
  const char* name;
  bool otherThread;
};

class CopyDataTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyDataTest, TheReceiverGetsACopyOfTheData) {
  TestClass windowClass("Copy", copyProcedure);
  std::unique_ptr<WindowThread> peer;
  HWND target;
  if (GetParam().otherThread) {
    peer = std::make_unique<WindowThread>(windowClass.name());
    target = peer->window();
  } else {
    target = createTopLevel(windowClass, u"", 0);
  }
  char16_t path[] = u"\\My Documents\\My Pictures";
  // The size is in bytes and includes the terminator: 25 characters plus 1, at 2 bytes each, make
  // 52.
  COPYDATASTRUCT record{0x4366, sizeof path, path};
  DWORD_PTR answer = 0;
  // The return value 1 says that the send completed, while answer receives what copyProcedure
  // returned.
  ASSERT_EQ(SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_NORMAL, 500,
                                &answer),
            1);
  EXPECT_EQ(answer, 1u);
  EXPECT_EQ(s_receivedTag, 0x4366u);
  ASSERT_EQ(s_received.size(), sizeof path);
  EXPECT_EQ(std::memcmp(s_received.data(), path, sizeof path), 0);
  // Different addresses prove a copy even on the same thread. The receiver's 0xEE would otherwise
  // have altered the first byte of path.
  EXPECT_NE(s_receivedPointer, static_cast<const void*>(path));
  EXPECT_EQ(path[0], u'\\') << "the sender's data are untouched";
  // This fixture has no TearDown, so the body ends the peer thread and destroys the windows
  // itself, while windowClass still exists.
  peer.reset();
  destroyAll();
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyDataTest,
                         ::testing::Values(CopyCase{"SameThread", false}, CopyCase{"OtherThread", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// copyProcedure answers 1, so the 0 together with the error shows that the send itself refused the
// record.
TEST_F(MessageTest, CopyDataWithASizeButNoDataIsRefused) {
  TestClass windowClass("BadCopy", copyProcedure);
  HWND target = createTopLevel(windowClass, u"", 0);
  COPYDATASTRUCT record{1, 4096, nullptr};
  SetLastError(0xdeadbeef);
  EXPECT_EQ(SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The owner thread creates the window and then blocks on release, so nothing answers the send and
// it can end just by timing out on the manual clock.
TEST_F(MessageTest, SendTimeoutPassesOnTheDeviceClock) {
  TestClass windowClass("Slow");
  // A window whose thread does not pump until told to.
  std::promise<HWND> created;
  std::promise<void> release;
  std::thread owner([&] {
    HWND window = CreateWindowExW(0, windowClass.name(), u"slow", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    created.set_value(window);
    release.get_future().wait();
    DestroyWindow(window);
  });
  HWND slow = created.get_future().get();

  // Installed before the sender starts, so that its timeout is counted in device time from the
  // beginning.
  platform::ManualClock clock(1000);
  platform::setDeviceClock(&clock);
  std::atomic<bool> finished{false};
  std::atomic<uint64_t> startedAt{0};
  LRESULT sent = -1;
  DWORD error = 0;
  std::thread sender([&] {
    DWORD_PTR answer = 0;
    SetLastError(0xdeadbeef);
    // Recorded because the main loop may already have moved the clock: a send that starts at 1030
    // is due at 1530, not at 1500.
    startedAt = clock.nowMs();
    sent = SendMessageTimeoutW(slow, WM_USER + 30, 0, 0, SMTO_NORMAL, 500, &answer);
    // The last error belongs to the calling thread, so it is fetched here and handed over;
    // finished is set after both results are stored.
    error = GetLastError();
    finished = true;
  });
  // Device time moves in 10 ms steps until the send gives up; it may only do so once 500 ms have passed.
  while (!finished) {
    // The timeout takes at least 50 such steps. The short real sleep lets the sender run and
    // notice the new time.
    clock.advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sender.join();
  uint64_t elapsed = clock.nowMs() - startedAt;
  platform::setDeviceClock(nullptr);
  EXPECT_GE(elapsed, 500u);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));
  // The owner is released after the timeout has been seen; letting it go earlier could end the
  // send by destroying the window.
  release.set_value();
  owner.join();
}

// The owner leaves without calling DestroyWindow. The send may arrive before or after the thread
// ends, and both orders must give 0: a waiting send is released, and a late one finds no window.
// The initial -1 shows that an answer was really stored.
TEST_F(MessageTest, AThreadThatEndsTakesItsWindowsAndReleasesItsSenders) {
  TestClass windowClass("Ending");
  HWND stays = createTopLevel(windowClass, u"stays");
  std::promise<HWND> created;
  std::promise<void> end;
  std::thread owner([&] {
    HWND window = CreateWindowExW(0, windowClass.name(), u"ends", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    created.set_value(window);
    end.get_future().wait();
  });
  HWND ends = created.get_future().get();
  ASSERT_EQ(GetForegroundWindow(), ends);
  LRESULT answer = -1;
  std::thread sender([&] { answer = SendMessageW(ends, WM_USER + 40, 0, 0); });
  end.set_value();
  owner.join();
  sender.join();
  EXPECT_EQ(answer, 0);
  EXPECT_FALSE(IsWindow(ends));
  EXPECT_EQ(FindWindowW(windowClass.name(), u"ends"), nullptr);
  EXPECT_EQ(GetForegroundWindow(), stays);
}

// Set at 5000, the timer is not due at 5649, fires at 5650 and is next due at 6300. After
// KillTimer the clock moves to 6650, past that point, and nothing may arrive. The clock must be
// installed before SetTimer for these numbers to hold.
TEST_F(MessageTest, TimerFiresOnTheManualClock) {
  TestClass windowClass("Timer");
  HWND window = createTopLevel(windowClass, u"", 0);
  platform::ManualClock clock(5000);
  platform::setDeviceClock(&clock);
  ASSERT_EQ(SetTimer(window, 7, 650, nullptr), 7u);
  MSG message{};
  clock.advance(649);
  EXPECT_FALSE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
  clock.advance(1);
  ASSERT_TRUE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_FALSE(PeekMessageW(&message, window, 0, 0, PM_REMOVE)) << "the next one is due 650 ms later";
  EXPECT_TRUE(KillTimer(window, 7));
  clock.advance(1000);
  EXPECT_FALSE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
  platform::setDeviceClock(nullptr);
}

// Messages whose parameters are pointers are sent, never posted: a posted one would make the receiver follow an
// address the poster chose.
struct PostedPointerCase {
  const char* name;
  UINT message;
  bool toThread;  // PostThreadMessageW to the window's thread instead of PostMessageW to the window
};

class PostedPointerTest : public ::testing::TestWithParam<PostedPointerCase> {
 protected:
  void TearDown() override { destroyAll(); }
};

// The parameters imitate a size of 64 and an address; WM_GETTEXT, for example, would have the
// receiver write there. The post must fail at the call, with nothing queued.
TEST_P(PostedPointerTest, IsRefusedAndNeverReachesTheWindow) {
  TestClass windowClass("PostedPointer");
  WindowThread peer(windowClass.name());
  // Discards the messages of the peer's creation, since a recorded WM_CREATE would look like the
  // posted one in that row.
  MessageLog::instance().take();
  const PostedPointerCase& row = GetParam();
  SetLastError(0);
  BOOL posted = row.toThread ? PostThreadMessageW(peer.threadId(), row.message, 64, 0x41414141)
                             : PostMessageW(peer.window(), row.message, 64, 0x41414141);
  EXPECT_FALSE(posted);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
  // A send behind it comes after anything the post would have queued.
  SendMessageW(peer.window(), WM_NULL, 0, 0);
  for (const RecordedMessage& seen : MessageLog::instance().takeFor(peer.window(), true))
    EXPECT_NE(seen.message, row.message) << "the posted pointer reached the window";
}

// WM_GETTEXT and WM_COPYDATA appear twice to cover both posting functions. The names become parts
// of test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Messages, PostedPointerTest,
                         ::testing::Values(PostedPointerCase{"Create", WM_CREATE, false},
                                           PostedPointerCase{"NcCreate", WM_NCCREATE, false},
                                           PostedPointerCase{"SetText", WM_SETTEXT, false},
                                           PostedPointerCase{"GetText", WM_GETTEXT, false},
                                           PostedPointerCase{"GetTextToThread", WM_GETTEXT, true},
                                           PostedPointerCase{"SettingChange", 0x001A, false},
                                           PostedPointerCase{"GetMinMaxInfo", 0x0024, false},
                                           PostedPointerCase{"DrawItem", 0x002B, false},
                                           PostedPointerCase{"WindowPosChanging", 0x0046, false},
                                           PostedPointerCase{"WindowPosChanged", WM_WINDOWPOSCHANGED, false},
                                           PostedPointerCase{"CopyData", WM_COPYDATA, false},
                                           PostedPointerCase{"CopyDataToThread", WM_COPYDATA, true},
                                           PostedPointerCase{"Notify", 0x004E, false},
                                           PostedPointerCase{"NcCalcSize", 0x0083, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the refusals: the same number in lParam passes with WM_USER + 3, because the
// message decides and not the value.
TEST_F(MessageTest, MessagesWithoutPointersStillPostAndPointerMessagesStillSend) {
  TestClass windowClass("PostedPlain");
  WindowThread peer(windowClass.name());
  MessageLog::instance().take();
  EXPECT_TRUE(PostMessageW(peer.window(), WM_USER + 3, 1, 0x41414141));
  EXPECT_TRUE(PostMessageW(peer.window(), WM_COMMAND, 1, 0));
  char16_t title[] = u"sent title";
  EXPECT_EQ(SendMessageW(peer.window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title)), TRUE);
  char16_t read[32] = {};
  // The capacity of 32 is in characters, and the result 10 is the length of "sent title" without
  // its terminator.
  EXPECT_EQ(SendMessageW(peer.window(), WM_GETTEXT, 32, reinterpret_cast<LPARAM>(read)), 10);
  EXPECT_EQ(std::u16string(read), u"sent title");
  // Sent messages are served before posted ones, so the posts may still be queued here: wait for them.
  std::vector<UINT> seen;
  // Taking from the log removes the entries, so seen accumulates them over several rounds.
  auto has = [&seen](UINT message) { return std::find(seen.begin(), seen.end(), message) != seen.end(); };
  // Real time, not device time: a lost post fails the checks below after 10 seconds instead of
  // hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(has(WM_USER + 3) && has(WM_COMMAND)) && std::chrono::steady_clock::now() < deadline) {
    for (const RecordedMessage& message : MessageLog::instance().takeFor(peer.window(), true))
      seen.push_back(message.message);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(has(WM_USER + 3));
  EXPECT_TRUE(has(WM_COMMAND));
}

std::atomic<int> s_timerCallbacks{0};
void CALLBACK countingTimerCallback(HWND, UINT, UINT_PTR, DWORD) { ++s_timerCallbacks; }
// Adds 100 where the other callback adds 1, so the total tells which of them ran.
void CALLBACK otherTimerCallback(HWND, UINT, UINT_PTR, DWORD) { s_timerCallbacks += 100; }

// The forged posts themselves succeed; it is the dispatch that must not call them. The clock
// stands still at 5000 meanwhile, so the real timer, due at 5100, cannot blur the count of 0.
TEST_F(MessageTest, PostedTimerCallbacksAreCalledOnlyWhenSetTimerRegisteredThem) {
  TestClass windowClass("ForgedTimer");
  HWND window = createTopLevel(windowClass, u"", 0);
  platform::ManualClock clock(5000);
  platform::setDeviceClock(&clock);
  s_timerCallbacks = 0;
  ASSERT_EQ(SetTimer(window, 7, 100, countingTimerCallback), 7u);
  // Forged: an address of the poster's choosing, a registered callback under another timer id, another window.
  ASSERT_TRUE(PostMessageW(window, WM_TIMER, 7, reinterpret_cast<LPARAM>(otherTimerCallback)));
  ASSERT_TRUE(PostMessageW(window, WM_TIMER, 8, reinterpret_cast<LPARAM>(countingTimerCallback)));
  // A thread message has no window, which is why the loops below peek with a null window.
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, 7, reinterpret_cast<LPARAM>(countingTimerCallback)));
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(s_timerCallbacks.load(), 0) << "a forged WM_TIMER called a callback";
  // The registered one still fires when due.
  clock.advance(100);
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(s_timerCallbacks.load(), 1);
  EXPECT_TRUE(KillTimer(window, 7));
  // This pair of id and callback was valid a moment ago; after KillTimer it counts as forged, so
  // the total stays 1.
  ASSERT_TRUE(PostMessageW(window, WM_TIMER, 7, reinterpret_cast<LPARAM>(countingTimerCallback)));
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(s_timerCallbacks.load(), 1) << "a killed timer's callback was called";
  platform::setDeviceClock(nullptr);
}

TEST_F(MessageTest, ActivateReachesAWindowOfAnotherThreadOnItsThread) {
  std::atomic<DWORD> handledOn{0};
  // A lambda without captures converts to a window procedure, and it can still use a static local.
  // handledOn is declared before the peer, so it outlives the peer's thread.
  static std::atomic<DWORD>* s_handledOn;
  s_handledOn = &handledOn;
  TestClass windowClass("ActivateThread", [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    // Deactivation is left out, so the stored id belongs to the activation.
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) *s_handledOn = GetCurrentThreadId();
    return DefWindowProcW(window, message, wParam, lParam);
  });
  WindowThread peer(windowClass.name());
  ASSERT_TRUE(SetForegroundWindow(peer.window()));
  EXPECT_EQ(GetForegroundWindow(), peer.window());
  // The activation is handled by the peer's loop; a send afterwards comes behind it in the peer's queue.
  SendMessageW(peer.window(), WM_NULL, 0, 0);
  EXPECT_EQ(handledOn.load(), peer.threadId());
}

// The names differ just in case and share one number. Registered messages start at 0xC000, clear
// of the WM_USER range.
TEST_F(MessageTest, RegisteredMessagesAreSharedByName) {
  UINT first = RegisterWindowMessageW(u"Tavelo.Test.Message");
  EXPECT_GE(first, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(u"tavelo.test.MESSAGE"), first);
  EXPECT_NE(RegisterWindowMessageW(u"Tavelo.Test.Other"), first);
}

}  // namespace
