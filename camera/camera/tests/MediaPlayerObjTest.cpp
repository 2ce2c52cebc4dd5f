// The media player object against a scripted filter graph (registered for the graph's class): the state rules of
// play and pause, the listener, the video window, the event loop and its codes, and the teardown.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "camera/MediaPlayerObj.h"
#include "platform/files.h"
#include "testsupport/EventThreadFixture.h"
#include "testsupport/TestDevice.h"

namespace {

// Registered during static initialization, before any test runs. The googletest framework owns and
// deletes the environment, so the pointer here is only for reading its root folder and must not be
// deleted. The cast restores the concrete type that AddGlobalTestEnvironment returns as its base
// class.
testsupport::DeviceFolder* const s_device = static_cast<testsupport::DeviceFolder*>(
    testing::AddGlobalTestEnvironment(new testsupport::DeviceFolder("mediaplayer")));

// One object with every playback interface, as the phone's graph has; it plays nothing and does what it is told.
class ScriptedGraph final : public IGraphBuilder,
                            public IMediaControl,
                            public IMediaEventEx,
                            public IMediaSeeking,
                            public IBasicVideo,
                            public IVideoWindow {
 public:
  // The player creates the graph itself through the registered class, so a test has no other way
  // to reach it. It holds the most recently constructed graph, or null once that one is destroyed.
  static ScriptedGraph* s_last;
  // Static because the answer must be chosen before openMediaFile creates the graph that gives it.
  // SetUp puts it back to S_OK.
  static HRESULT s_renderAnswer;

  ScriptedGraph() { s_last = this; }
  ~ScriptedGraph() {
    // The check matters when an older graph outlives the creation of a newer one: its destruction
    // must not clear the pointer to the newer graph.
    if (s_last == this) s_last = nullptr;
  }

  // Each cast selects the base subobject that belongs to the requested interface. With several
  // bases these addresses differ, so handing out a plain this through the void pointer would give
  // the caller the wrong vtable.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    // IUnknown shares the IGraphBuilder pointer, because COM requires the same IUnknown address
    // for one object on each query.
    if (iid == IID_IUnknown || iid == IID_IGraphBuilder) *object = static_cast<IGraphBuilder*>(this);
    else if (iid == IID_IMediaControl) *object = static_cast<IMediaControl*>(this);
    else if (iid == IID_IMediaEventEx || iid == IID_IMediaEvent) *object = static_cast<IMediaEventEx*>(this);
    else if (iid == IID_IMediaSeeking) *object = static_cast<IMediaSeeking*>(this);
    else if (iid == IID_IBasicVideo) *object = static_cast<IBasicVideo*>(this);
    else if (iid == IID_IVideoWindow) *object = static_cast<IVideoWindow*>(this);
    else return *object = nullptr, E_NOINTERFACE;
    // There is one count for the whole object, so a reference taken through any of its interfaces
    // keeps all of them alive.
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override {
    // The new count is copied first, because the member no longer exists after delete this.
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }
  HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
    // The path is noted even when the scripted answer is a failure. The graph object itself stays
    // alive in that case.
    rendered = file;
    return s_renderAnswer;
  }
  HRESULT Run() override { return record("Run", State_Running); }
  HRESULT Pause() override { return record("Pause", State_Paused); }
  HRESULT Stop() override { return record("Stop", State_Stopped); }
  HRESULT GetState(LONG, OAFilterState* out) override {
    *out = state;
    return S_OK;
  }
  // The assignment runs before the comma, so the method stores its value and then returns S_OK.
  // The one-line setters below use the same form.
  HRESULT GetEventHandle(OAEVENT* event) override { return *event = 0, S_OK; }
  // The timeout is ignored and an empty queue answers E_ABORT at once. The call is counted before
  // that check, so draining two events takes three calls: two with S_OK and one with E_ABORT.
  HRESULT GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG) override {
    std::lock_guard<std::mutex> guard(mutex);
    ++getEventCalls;
    if (events.empty()) return E_ABORT;
    *code = events.front();
    *p1 = *p2 = 0;
    events.pop_front();
    return S_OK;
  }
  HRESULT WaitForCompletion(LONG, LONG* code) override {
    // The entry records the state at the moment of the wait. A teardown that waited before
    // stopping would leave "WaitWhileRunning" in the list instead of "Wait".
    calls.push_back(state == State_Running ? "WaitWhileRunning" : "Wait");
    *code = 0;
    return VFW_E_WRONG_STATE;
  }
  HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override {
    std::lock_guard<std::mutex> guard(mutex);
    ++freed;
    return S_OK;
  }
  HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR) override {
    notifyWindow = reinterpret_cast<HWND>(window);
    notifyMessage = message;
    return S_OK;
  }
  // S_FALSE also passes SUCCEEDED, so a caller has to compare with S_OK to learn that a format is
  // unsupported.
  HRESULT IsFormatSupported(const GUID* format) override { return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE; }
  HRESULT SetTimeFormat(const GUID* format) override {
    mediaTime = *format == TIME_FORMAT_MEDIA_TIME;
    return S_OK;
  }
  HRESULT GetDuration(LONGLONG* duration) override { return *duration = 0, S_OK; }
  HRESULT GetCurrentPosition(LONGLONG* position) override { return *position = 0, S_OK; }
  HRESULT SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) override { return S_OK; }
  HRESULT GetVideoSize(LONG* width, LONG* height) override {
    *width = 320;
    *height = 240;
    return S_OK;
  }
  HRESULT put_WindowStyle(LONG value) override { return style = value, S_OK; }
  HRESULT put_Owner(OAHWND value) override { return owner = reinterpret_cast<HWND>(value), S_OK; }
  HRESULT put_MessageDrain(OAHWND value) override { return drain = reinterpret_cast<HWND>(value), S_OK; }
  HRESULT SetWindowPosition(LONG l, LONG t, LONG w, LONG h) override {
    // Stored as edges, not as sizes: left 0 and width 800 give right 800, while left 10 with the
    // same width would give 810.
    position = RECT{l, t, l + w, t + h};
    return S_OK;
  }
  HRESULT put_Visible(LONG value) override { return visible = value, S_OK; }
  HRESULT get_Visible(LONG* value) override { return *value = visible, S_OK; }

  void queue(std::initializer_list<LONG> codes) {
    // All codes go in under one lock, so the event loop cannot find the queue empty between the
    // first and the last of them.
    std::lock_guard<std::mutex> guard(mutex);
    events.insert(events.end(), codes);
  }
  size_t queued() {
    std::lock_guard<std::mutex> guard(mutex);
    return events.size();
  }
  // Tests use this count to know how far the loop has come. It handles an event before it asks for
  // the next, so n + 1 calls mean that n queued events are finished.
  int eventCalls() {
    std::lock_guard<std::mutex> guard(mutex);
    return getEventCalls;
  }
  int freedCount() {
    std::lock_guard<std::mutex> guard(mutex);
    return freed;
  }

  // Starts at one for the creator, which createScriptedGraph gives back after its query.
  ULONG references = 1;
  std::u16string rendered;
  OAFilterState state = State_Stopped;
  std::vector<std::string> calls;
  // Guards events, getEventCalls and freed, which the event loop changes while the test thread
  // reads them. The other fields are accessed without it.
  std::mutex mutex;
  std::deque<LONG> events;
  int getEventCalls = 0;
  int freed = 0;
  HWND notifyWindow = nullptr;
  LONG notifyMessage = 0;
  bool mediaTime = false;
  LONG style = 0;
  HWND owner = nullptr;
  HWND drain = nullptr;
  RECT position{};
  // Starts visible, so that finding OAFALSE after the teardown proves that the window was hidden.
  LONG visible = OATRUE;

 private:
  // The state changes before the call returns, so GetState needs no waiting and reports the new
  // state at once.
  HRESULT record(const char* name, OAFilterState next) {
    calls.push_back(name);
    state = next;
    return S_OK;
  }
};
ScriptedGraph* ScriptedGraph::s_last = nullptr;
HRESULT ScriptedGraph::s_renderAnswer = S_OK;

// The count goes from 1 at construction to 2 after the query and back to 1 after the release,
// leaving the caller as sole owner. If the query fails, the release takes it to 0 and the graph
// deletes itself.
HRESULT createScriptedGraph(REFIID iid, void** object) {
  ScriptedGraph* graph = new ScriptedGraph();
  const HRESULT result = graph->QueryInterface(iid, object);
  graph->Release();
  return result;
}

// Calls can arrive on the event thread while the test reads, so both sides lock. A test receives a
// copy of the list that later calls cannot change.
class RecordingListener : public PlayerListener {
 public:
  void onPlayMediaEnd() override { add("end"); }
  void onPlayError() override { add("error"); }
  void onPopVideoPlayer() override { add("pop"); }
  std::vector<std::string> heard() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calls;
  }

 private:
  void add(const char* call) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calls.push_back(call);
  }
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

// Not a real window. The value is only passed through the player and compared again in the graph.
const HWND kOwner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));

class MediaPlayerObjTest : public EventThreadFixture {
 protected:
  void SetUp() override {
    EventThreadFixture::SetUp();
    // From here on, creating CLSID_FilterGraph leads to createScriptedGraph, which is how the
    // player under test receives the scripted graph.
    platform::registerComClass(CLSID_FilterGraph, &createScriptedGraph);
    // The static answer outlives a test, so a failure set by an earlier one would otherwise carry
    // over.
    ScriptedGraph::s_renderAnswer = S_OK;
    // Written anew for each test, because one event case deletes the clip. The host path
    // root/clip.3gp below the device folder is what the player opens as \clip.3gp.
    testsupport::writeFile(s_device->root() / "root" / "clip.3gp", "clip");
    player = new MediaPlayerObj(kOwner);
  }
  void TearDown() override {
    // Runs even when an ASSERT ended the test early. The player goes before the base fixture is
    // torn down, and before the listener member, which lives until the fixture object itself is
    // destroyed.
    delete player;
    EventThreadFixture::TearDown();
  }
  // The graph's window message, as the window thread delivers it.
  void notify() { EXPECT_EQ(player->onWindowMessage(MediaPlayerObj::kGraphNotifyMessage, 0, 0), 1); }

  MediaPlayerObj* player = nullptr;
  RecordingListener listener;
};

TEST_F(MediaPlayerObjTest, OpeningPutsTheVideoOverTheOwnerAndAsksForNotifications) {
  ASSERT_TRUE(player->openMediaFile(u"\\clip.3gp"));
  ScriptedGraph* graph = ScriptedGraph::s_last;
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->rendered, u"\\clip.3gp");
  EXPECT_TRUE(graph->mediaTime);
  EXPECT_EQ(graph->style, WS_CHILD);
  EXPECT_EQ(graph->owner, kOwner);
  EXPECT_EQ(graph->drain, kOwner);
  EXPECT_EQ(graph->position.right, 800);
  EXPECT_EQ(graph->position.bottom, 480);
  EXPECT_EQ(graph->notifyWindow, kOwner);
  EXPECT_EQ(graph->notifyMessage, 0x8001);
}

// The order of calls is what counts here. Refused requests must not reach the graph, so six calls
// on the player leave only three entries.
TEST_F(MediaPlayerObjTest, PlayActsOnlyWhenNotRunningAndPauseOnlyWhenRunning) {
  ASSERT_TRUE(player->openMediaFile(u"\\clip.3gp"));
  ScriptedGraph* graph = ScriptedGraph::s_last;
  EXPECT_FALSE(player->pause()) << "paused while stopped";
  EXPECT_TRUE(player->play());
  EXPECT_FALSE(player->play());
  EXPECT_TRUE(player->pause());
  EXPECT_FALSE(player->pause());
  EXPECT_TRUE(player->play());
  EXPECT_EQ(graph->calls, (std::vector<std::string>{"Run", "Pause", "Run"}));
}

// Covers both times without a graph: before the first open and after the teardown. The answers
// must be the same in both.
TEST_F(MediaPlayerObjTest, WithoutAGraphNothingActs) {
  EXPECT_FALSE(player->setVideoVisible(1));
  EXPECT_FALSE(player->play());
  EXPECT_FALSE(player->pause());
  ASSERT_TRUE(player->openMediaFile(u"\\clip.3gp"));
  EXPECT_TRUE(player->removeMediaPlayerWindow());
  EXPECT_FALSE(player->play()) << "after the teardown";
  EXPECT_FALSE(player->pause());
  EXPECT_FALSE(player->setVideoVisible(0));
}

TEST_F(MediaPlayerObjTest, APositionIsKeptOnlyWithAGraph) {
  EXPECT_FALSE(player->setPosition(10000000));
  EXPECT_EQ(player->position(), 0);
  ASSERT_TRUE(player->openMediaFile(u"\\clip.3gp"));
  EXPECT_TRUE(player->setPosition(10000000));
}

// A failed open does not clean up after itself. The graph stays, though it cannot play, until
// removeMediaPlayerWindow releases it.
TEST_F(MediaPlayerObjTest, AFileThatCannotBeRenderedAnswersFalseAndTearsDownCleanly) {
  ScriptedGraph::s_renderAnswer = VFW_E_UNSUPPORTED_STREAM;
  EXPECT_FALSE(player->openMediaFile(u"\\clip.3gp"));
  EXPECT_TRUE(player->hasGraph()) << "the graph stays for the teardown";
  EXPECT_FALSE(player->play());
  EXPECT_TRUE(player->removeMediaPlayerWindow());
  EXPECT_FALSE(player->hasGraph());
}

// The slot must be emptied with null before another listener can be set; a refused call leaves the
// first one in place.
TEST_F(MediaPlayerObjTest, ASecondListenerIsRefusedWhileOneIsSet) {
  RecordingListener other;
  EXPECT_TRUE(player->setPlayerListener(&listener));
  EXPECT_FALSE(player->setPlayerListener(&other));
  EXPECT_TRUE(player->setPlayerListener(nullptr));
  EXPECT_TRUE(player->setPlayerListener(&other));
}

TEST_F(MediaPlayerObjTest, EveryQueuedEventIsTakenAndTheEndReachesTheListener) {
  player->setPlayerListener(&listener);
  ASSERT_TRUE(player->openMediaFile(u"\\clip.3gp"));
  ScriptedGraph* graph = ScriptedGraph::s_last;
  // The first code has no listener call of its own, but must neither stop the loop nor hide the
  // EC_COMPLETE behind it.
  graph->queue({0x55, EC_COMPLETE});
  notify();
  // Two events and the empty answer make three calls. Checking earlier could miss the listener
  // call or the second free, since both happen on the event thread.
  ASSERT_TRUE(eventually([&] { return graph->eventCalls() >= 3; }));
  EXPECT_EQ(listener.heard(), std::vector<std::string>{"end"});
  // Both events had their parameters freed, including the one that the listener did not hear
  // about.
  EXPECT_EQ(graph->freedCount(), 2);
}

struct EventCase {
  const char* name;
  LONG code;
  // Deletes the clip after it was opened, so that opening still succeeds and only the handling of
  // the event meets the absent file.
  bool fileGone;
  const char* heard;  // empty: nothing
};

// The base fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MediaPlayerEventCodes : public MediaPlayerObjTest, public testing::WithParamInterface<EventCase> {};

TEST_P(MediaPlayerEventCodes, BecomeTheListenersCall) {
  player->setPlayerListener(&listener);
  ASSERT_TRUE(player->openMediaFile(u"\\clip.3gp"));
  if (GetParam().fileGone) ASSERT_TRUE(std::filesystem::remove(s_device->root() / "root" / "clip.3gp"));
  ScriptedGraph* graph = ScriptedGraph::s_last;
  graph->queue({GetParam().code});
  notify();
  // The loop asks once more after handling the event.
  ASSERT_TRUE(eventually([&] { return graph->eventCalls() >= 2; }));
  std::vector<std::string> expected;
  if (*GetParam().heard) expected.push_back(GetParam().heard);
  EXPECT_EQ(listener.heard(), expected);
}

// EC_COMPLETE appears twice because its result depends on the file: "end" while the clip exists,
// "error" once it is gone.
INSTANTIATE_TEST_SUITE_P(Codes, MediaPlayerEventCodes,
                         testing::Values(EventCase{"Complete", EC_COMPLETE, false, "end"},
                                         EventCase{"UserAbort", EC_USERABORT, false, "end"},
                                         EventCase{"CompleteOfADeletedFile", EC_COMPLETE, true, "error"},
                                         EventCase{"ErrorAbort", EC_ERRORABORT, false, "error"},
                                         EventCase{"OtherCode", 0x0E, false, ""}),
                         [](const testing::TestParamInfo<EventCase>& info) { return info.param.name; });

// Zero means the message was not handled. That is the answer without a graph, for another message
// number while one is up, and again after the teardown.
TEST_F(MediaPlayerObjTest, TheGraphMessageIsOnlyHandledWhileAGraphIsUp) {
  EXPECT_EQ(player->onWindowMessage(MediaPlayerObj::kGraphNotifyMessage, 0, 0), 0);
  ASSERT_TRUE(player->openMediaFile(u"\\clip.3gp"));
  EXPECT_EQ(player->onWindowMessage(0x8002, 0, 0), 0);
  notify();
  player->removeMediaPlayerWindow();
  EXPECT_EQ(player->onWindowMessage(MediaPlayerObj::kGraphNotifyMessage, 0, 0), 0);
}

TEST_F(MediaPlayerObjTest, TeardownHidesStopsAndWaitsOnceStoppedThenForgetsTheListener) {
  player->setPlayerListener(&listener);
  ASSERT_TRUE(player->openMediaFile(u"\\clip.3gp"));
  ScriptedGraph* graph = ScriptedGraph::s_last;
  // The extra reference keeps the graph alive through the teardown, so that its fields can still
  // be read afterwards.
  graph->AddRef();
  player->play();
  player->removeMediaPlayerWindow();
  EXPECT_EQ(graph->visible, OAFALSE);
  EXPECT_EQ(graph->owner, nullptr);
  EXPECT_EQ(graph->notifyWindow, nullptr);
  EXPECT_EQ(graph->calls, (std::vector<std::string>{"Run", "Stop", "Wait"}));
  // The one reference left is the test's own. A higher count would mean that the player kept an
  // interface.
  EXPECT_EQ(graph->references, 1u) << "every interface given back";
  EXPECT_EQ(player->listener(), nullptr);
  // Drops the last reference, which deletes the graph.
  graph->Release();
}

TEST_F(MediaPlayerObjTest, WakeStillReachesTheListenerAfterAnEarlierGraph) {
  ASSERT_TRUE(player->openMediaFile(u"\\clip.3gp"));
  player->removeMediaPlayerWindow();
  // Set only after the teardown, because the teardown forgets the listener.
  player->setPlayerListener(&listener);
  player->wake();
  // The call comes from the event thread, so the test waits for it before looking at what was
  // heard.
  EXPECT_TRUE(eventually([&] { return !listener.heard().empty(); }));
  EXPECT_EQ(listener.heard(), std::vector<std::string>{"pop"});
}

}  // namespace
