/*
 * Drives the filter graph through its public interfaces and checks what comes out: positions,
 * events, window messages and the frames in the playback plane. The fixture installs a hand-moved
 * device clock, writes a recorded camera clip into a temporary device folder and creates a graph.
 * A test then renders the clip, runs the graph and advances the clock. The graph's worker reacts
 * on its own thread in real time, so tests poll for what must happen and pause briefly to show
 * that nothing else does. A parameterized group feeds in malformed clips, which must be refused or
 * come to an end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "FilterGraph.h"
#include "TestClips.h"
#include "TestDevice.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/planes.h"
#include "platform/window.h"

namespace {

// GoogleTest takes ownership of the environment and sets it up before the first test, so the
// pointer stays valid in every test body and must not be deleted here.
testsupport::DeviceFolder* const s_device = static_cast<testsupport::DeviceFolder*>(
    testing::AddGlobalTestEnvironment(new testsupport::DeviceFolder("playback")));

// Waits in real time (bounded) for the graph's worker, which runs on its own.
// A window of a class of the test's own.
HWND makeWindow(int width, int height) {
  // The static initializer registers the class once per process. Registering the same name again
  // would fail, and the later tests would get no window.
  static const bool registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = u"PlaybackTestWindow";
    return RegisterClassW(&windowClass) != 0;
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, u"PlaybackTestWindow", u"owner", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                         nullptr, nullptr);
}

// Polls against the steady clock, because the device clock stands still unless a test advances it.
// The condition is tried once more after the deadline, in case this thread slept past it while the
// worker finished.
bool eventually(const std::function<bool()>& done, int timeoutMs = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Gives the worker time to do whatever is due, to show that nothing else happens.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

// The plane is one instance for the whole process, so tests compare this number with one read
// earlier, not with zero.
uint64_t shownFrames() { return platform::PlaybackPlane::instance().frame().frameNumber; }

// The brightness of the middle of the shown frame (0 to 255).
int shownBrightness() {
  platform::PlaybackPlane::Frame frame = platform::PlaybackPlane::instance().frame();
  if (!frame.pixels) return -1;
  const int width = frame.screenRect.right - frame.screenRect.left;
  const int height = frame.screenRect.bottom - frame.screenRect.top;
  // The pixels are rows of screenRect's width. For an 800 x 480 plane the index is 240 * 800 +
  // 400. Only the byte in bits 8 to 15, the green one, stands for the brightness.
  const uint32_t pixel = (*frame.pixels)[static_cast<size_t>(height / 2) * width + width / 2];
  return static_cast<int>((pixel >> 8) & 0xFF);
}

// Writes the file on the host below the device's root and returns the path by which the graph
// opens it. Names are widened one char at a time, so they must be plain ASCII.
std::u16string writeDeviceFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::filesystem::path host = s_device->root() / "root" / "My Documents" / name;
  testsupport::writeFile(host, std::string(bytes.begin(), bytes.end()));
  std::u16string path = u"\\My Documents\\";
  for (char c : name) path.push_back(static_cast<char16_t>(c));
  return path;
}

// Recorded on first use and then shared by all tests, as encoding takes time. Callers that alter
// the clip work on a copy.
const std::vector<uint8_t>& cameraClip() {
  static const std::vector<uint8_t> clip = playbacktest::recordClip({});
  return clip;
}

class FilterGraphTest : public testing::Test {
 protected:
  void SetUp() override {
    // The clock has to be in place before the graph exists, so that everything the graph does is
    // timed by it.
    platform::setDeviceClock(&m_clock);
    ASSERT_FALSE(cameraClip().empty());
    m_path = writeDeviceFile("clip.3gp", cameraClip());
    m_graph = playback::FilterGraph::create();
    ASSERT_NE(m_graph, nullptr);
  }
  void TearDown() override {
    // The graph goes first, since its worker may still be reading the clock. The null check covers
    // tests that released the graph themselves and a SetUp that failed before creating it.
    if (m_graph) m_graph->Release();
    platform::setDeviceClock(nullptr);
  }
  void render() { ASSERT_EQ(m_graph->RenderFile(m_path.c_str(), nullptr), S_OK); }
  void advance(uint64_t ms) { m_clock.advance(ms); }
  // Takes every queued event; the codes in order.
  std::vector<LONG> drainEvents() {
    std::vector<LONG> codes;
    LONG code;
    LONG_PTR p1, p2;
    // With a timeout of zero, GetEvent fails at once on an empty queue, which ends the loop.
    while (SUCCEEDED(m_graph->GetEvent(&code, &p1, &p2, 0))) {
      codes.push_back(code);
      m_graph->FreeEventParams(code, p1, p2);
    }
    return codes;
  }

  platform::ManualClock m_clock{5000000};
  std::u16string m_path;
  playback::FilterGraph* m_graph = nullptr;
};

// Media time counts units of 100 ns, so dividing by 10000 gives milliseconds: 20000000 units are
// 2000 ms. The tolerance of 80 ms is a little more than one frame. An unsupported format is
// answered with S_FALSE, which is a success code, so it has to be compared by value.
TEST_F(FilterGraphTest, ReportsTheClipsSizeAndLengthInMediaTime) {
  render();
  LONG width = 0, height = 0;
  EXPECT_EQ(m_graph->GetVideoSize(&width, &height), S_OK);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  EXPECT_EQ(m_graph->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(m_graph->IsFormatSupported(&TIME_FORMAT_FRAME), S_FALSE);
  EXPECT_EQ(m_graph->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
  LONGLONG duration = 0;
  ASSERT_EQ(m_graph->GetDuration(&duration), S_OK);
  // Thirty frames at fifteen a second.
  EXPECT_NEAR(static_cast<double>(duration) / 10000.0, 2000.0, 80.0);
}

TEST_F(FilterGraphTest, ShowsEachFrameAtItsTimeOnTheDeviceClockAndNotBefore) {
  HWND window = makeWindow(800, 480);
  render();
  m_graph->put_Owner(reinterpret_cast<OAHWND>(window));
  m_graph->put_Visible(OATRUE);
  const uint64_t before = shownFrames();
  ASSERT_EQ(m_graph->Run(), S_OK);
  // The first frame is due at once.
  ASSERT_TRUE(eventually([&] { return shownFrames() == before + 1; })) << shownFrames() - before;
  const int first = shownBrightness();
  settle();
  EXPECT_EQ(shownFrames(), before + 1) << "the second frame came before its time";
  // The second frame is due 67 ms in (1000 / 15), not a millisecond sooner.
  advance(66);
  settle();
  EXPECT_EQ(shownFrames(), before + 1);
  advance(1);
  ASSERT_TRUE(eventually([&] { return shownFrames() == before + 2; }));
  settle();
  EXPECT_EQ(shownFrames(), before + 2);
  // This makes 66 + 1 + 66 = 133 ms since Run. The third frame belongs at 2 * 1000 / 15 = 133.3 ms
  // and is expected at 133.
  advance(66);
  ASSERT_TRUE(eventually([&] { return shownFrames() == before + 3; }));
  EXPECT_GT(shownBrightness(), first);
  // The graph is released before its owner window is destroyed, and the pointer is cleared so that
  // TearDown does not release it a second time.
  m_graph->Release();
  m_graph = nullptr;
  DestroyWindow(window);
}

TEST_F(FilterGraphTest, PauseHoldsThePictureAndThePositionUntilRunAgain) {
  render();
  m_graph->Run();
  advance(500);
  // 500 ms are 5000000 units of media time.
  ASSERT_TRUE(eventually([&] { LONGLONG p; m_graph->GetCurrentPosition(&p); return p >= 5000000; }));
  ASSERT_EQ(m_graph->Pause(), S_OK);
  settle();
  const uint64_t held = shownFrames();
  LONGLONG position = 0;
  m_graph->GetCurrentPosition(&position);
  // A full second passes on the device clock while paused; neither the frame number nor the
  // position may follow it.
  advance(1000);
  settle();
  EXPECT_EQ(shownFrames(), held);
  LONGLONG later = 0;
  m_graph->GetCurrentPosition(&later);
  EXPECT_EQ(later, position);
  OAFilterState state = -1;
  EXPECT_EQ(m_graph->GetState(INFINITE, &state), S_OK);
  EXPECT_EQ(state, State_Paused);
  m_graph->Run();
  // 70 ms is longer than the 67 ms between frames, so at least one new frame falls due wherever
  // the pause fell.
  advance(70);
  EXPECT_TRUE(eventually([&] { return shownFrames() > held; }));
}

TEST_F(FilterGraphTest, TheEndOfTheClipQueuesOneCompletionAndTellsTheNotifyWindow) {
  HWND window = makeWindow(800, 480);
  ASSERT_NE(window, nullptr);
  render();
  ASSERT_EQ(m_graph->SetNotifyWindow(reinterpret_cast<OAHWND>(window), 0x8001, 7), S_OK);
  m_graph->Run();
  // 1900 ms lies below 1920 ms, the shortest length the duration test accepts, so no end may be
  // reported yet. The ten steps that follow bring the clock to 2900 ms, well past the end.
  advance(1900);
  settle();
  EXPECT_TRUE(drainEvents().empty()) << "ended before its length";
  for (int i = 0; i < 10; ++i) advance(100);
  OAEVENT handle = 0;
  ASSERT_EQ(m_graph->GetEventHandle(&handle), S_OK);
  ASSERT_TRUE(eventually([&] { return WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0) == WAIT_OBJECT_0; }));
  MSG message{};
  // The window was created on this thread, so its messages arrive in this thread's queue. The
  // filter takes only the message number given to SetNotifyWindow, and lParam carries the instance
  // value 7 given with it.
  ASSERT_TRUE(PeekMessageW(&message, window, 0x8001, 0x8001, PM_REMOVE));
  EXPECT_EQ(message.lParam, 7);
  EXPECT_EQ(drainEvents(), std::vector<LONG>{EC_COMPLETE});
  EXPECT_NE(WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0), WAIT_OBJECT_0) << "handle stays set when empty";
  LONG code = 0;
  // The event has already been taken from the queue, yet the wait still succeeds: completion is
  // remembered apart from the queued events.
  EXPECT_EQ(m_graph->WaitForCompletion(0, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  DestroyWindow(window);
}

TEST_F(FilterGraphTest, WaitForCompletionReturnsOnceStopped) {
  render();
  LONG code = -1;
  // The wait is infinite, so a graph that was never run must answer at once or the test would
  // hang. The code is set to 0 even though the call fails.
  EXPECT_EQ(m_graph->WaitForCompletion(INFINITE, &code), VFW_E_WRONG_STATE) << "a graph never run";
  EXPECT_EQ(code, 0);
  m_graph->Run();
  // Stops the graph from a second thread while this one is blocked in the infinite wait; Stop has
  // to wake the waiter. The pause gives the wait time to begin.
  std::thread stopper([&] {
    settle();
    m_graph->Stop();
  });
  EXPECT_EQ(m_graph->WaitForCompletion(INFINITE, &code), VFW_E_WRONG_STATE);
  stopper.join();
  m_graph->Run();
  // The waiting thread cannot move the clock itself, so another one does. 100 ms is exactly the
  // timeout and far short of the two-second clip, so the timeout is what ends the wait.
  std::thread clock([&] {
    settle();
    advance(100);
  });
  EXPECT_EQ(m_graph->WaitForCompletion(100, &code), E_ABORT) << "the timeout passes on the device clock";
  clock.join();
}

TEST_F(FilterGraphTest, StopGoesBackToTheStart) {
  render();
  m_graph->Run();
  advance(800);
  ASSERT_TRUE(eventually([&] { LONGLONG p; m_graph->GetCurrentPosition(&p); return p >= 8000000; }));
  // Stop rewinds, whereas Pause keeps the position: the 800 ms reached above must read as 0
  // afterwards.
  m_graph->Stop();
  LONGLONG position = -1;
  m_graph->GetCurrentPosition(&position);
  EXPECT_EQ(position, 0);
  OAFilterState state = -1;
  m_graph->GetState(0, &state);
  EXPECT_EQ(state, State_Stopped);
}

TEST_F(FilterGraphTest, APositionSetBeforeRunIsWherePlaybackStarts) {
  render();
  LONGLONG at = 10000000;  // 1 s
  // Only the current position is set; AM_SEEKING_NoPositioning leaves the stop position alone, so
  // its pointer may be null.
  ASSERT_EQ(m_graph->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  m_graph->Run();
  LONGLONG position = 0;
  m_graph->GetCurrentPosition(&position);
  // The comparison can be exact because the device clock has not moved since Run.
  EXPECT_EQ(position, 10000000);
  // The rest of the clip plays: it ends a second later, not two.
  for (int i = 0; i < 10; ++i) advance(100);
  LONG code = 0;
  EXPECT_TRUE(eventually([&] { return m_graph->WaitForCompletion(0, &code) == S_OK; }));
  EXPECT_EQ(code, EC_COMPLETE);
}

// No clip is rendered here, so every call must fail with its own code. An empty event queue gives
// E_ABORT, the same as a timeout, while a missing video size is reported as not found.
TEST_F(FilterGraphTest, ControlBeforeAnyClipIsRefused) {
  EXPECT_EQ(m_graph->Run(), VFW_E_WRONG_STATE);
  EXPECT_EQ(m_graph->Pause(), VFW_E_WRONG_STATE);
  LONGLONG duration;
  EXPECT_EQ(m_graph->GetDuration(&duration), VFW_E_WRONG_STATE);
  LONG code, width, height;
  LONG_PTR p1, p2;
  EXPECT_EQ(m_graph->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  EXPECT_EQ(m_graph->GetVideoSize(&width, &height), VFW_E_NOT_FOUND);
  EXPECT_EQ(m_graph->put_Visible(OATRUE), VFW_E_WRONG_STATE) << "no owner yet";
}

TEST_F(FilterGraphTest, TheVideoWindowIsThePlaybackPlaneOverItsOwner) {
  HWND window = makeWindow(800, 480);
  HWND other = makeWindow(10, 10);
  render();
  EXPECT_EQ(m_graph->put_WindowStyle(WS_CHILD), S_OK);
  EXPECT_EQ(m_graph->put_Owner(reinterpret_cast<OAHWND>(window)), S_OK);
  EXPECT_EQ(m_graph->put_MessageDrain(reinterpret_cast<OAHWND>(window)), S_OK);
  // Only the owner window is accepted as the message drain.
  EXPECT_EQ(m_graph->put_MessageDrain(reinterpret_cast<OAHWND>(other)), E_INVALIDARG);
  EXPECT_EQ(m_graph->SetWindowPosition(0, 0, 800, 480), S_OK);
  EXPECT_EQ(m_graph->put_Visible(OATRUE), S_OK);
  platform::PlaybackPlane::Frame plane = platform::PlaybackPlane::instance().frame();
  EXPECT_TRUE(plane.visible);
  EXPECT_EQ(plane.screenRect.right, 800);
  EXPECT_EQ(plane.screenRect.bottom, 480);
  const uint64_t before = shownFrames();
  m_graph->Run();
  advance(1000);
  // Frames 0 to 15 are due by then (every 1000 / 15 ms); the pixels are read once the worker waits for the next.
  ASSERT_TRUE(eventually([&] { return shownFrames() >= before + 15; }));
  settle();
  ASSERT_GT(shownBrightness(), 60);
  // The 4:3 clip keeps its shape in the 800 x 480 window: black bars at the sides.
  plane = platform::PlaybackPlane::instance().frame();
  // Scaled by two, 320 x 240 becomes 640 x 480, which leaves bars of 80 columns on each side. In
  // the middle row, column 10 lies in the left bar and column 400 in the picture. The mask leaves
  // out the top byte, which is not colour.
  EXPECT_EQ((*plane.pixels)[240 * 800 + 10] & 0xFFFFFF, 0u);
  EXPECT_NE((*plane.pixels)[240 * 800 + 400] & 0xFFFFFF, 0u);
  EXPECT_EQ(m_graph->put_Visible(OAFALSE), S_OK);
  EXPECT_FALSE(platform::PlaybackPlane::instance().frame().visible);
  DestroyWindow(other);
  DestroyWindow(window);
}

TEST_F(FilterGraphTest, AGraphRendersOneFileOnly) {
  render();
  EXPECT_EQ(m_graph->RenderFile(m_path.c_str(), nullptr), VFW_E_WRONG_STATE);
  // The graph already holds a clip, yet the answer is E_INVALIDARG, so the play list argument is
  // checked before the state.
  EXPECT_EQ(m_graph->RenderFile(m_path.c_str(), u"list"), E_INVALIDARG);
}

TEST_F(FilterGraphTest, APlayingClipCannotBeDeletedButEndsWhenItsFileGoesUnderneath) {
  render();
  m_graph->Run();
  // A marker value, so that the check below cannot pass on an error code left over from an earlier
  // call.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteFileW(m_path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Removes the file through the host's file system, beneath the device file layer that refused
  // the deletion above. The clock then moves 2500 ms, past the two-second length, and the graph
  // must still report an end.
  std::filesystem::remove(s_device->root() / "root" / "My Documents" / "clip.3gp");
  for (int i = 0; i < 25; ++i) advance(100);
  EXPECT_TRUE(eventually([&] { LONG code; return m_graph->WaitForCompletion(0, &code) == S_OK; }));
}

TEST_F(FilterGraphTest, ReleaseWhilePlayingStopsTheWorker) {
  render();
  m_graph->Run();
  advance(100);
  m_graph->Release();
  m_graph = nullptr;
  // The count is read right after Release without polling, so dropping the last reference has to
  // finish the worker and destroy the graph before it returns.
  EXPECT_EQ(playback::FilterGraph::liveObjects(), 0);
}

// ---- hostile and broken clips

enum class Expect { Refused, Ends };

// One malformed clip and the outcome required of it. The name serves as both file name and test
// name, so it must be unique and made of letters and digits. The bytes come from a function, so a
// clip is built when its test runs and not while the tests are being registered.
struct HostileClip {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  Expect expect;
};

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Builds an MP4 box: a big-endian 32-bit size, a four-character type and the body. The size is
// written as given and not checked against the body, so callers can make it lie. An honest size
// includes the 8 header bytes.
std::vector<uint8_t> box(const char* type, uint32_t size, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out{static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                           static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The size is 8 header bytes plus 12 of body. The explicit length 12 keeps the zero bytes, at
// which the string would otherwise end.
std::vector<uint8_t> ftyp() { return box("ftyp", 20, bytesOf(std::string("3gp4\0\0\0\0isom", 12))); }

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A linear congruential generator: the same seed gives the same bytes on every run, so a failure
// can be repeated. The top byte is taken because the low bits of such a generator repeat quickly.
std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> out(count);
  for (uint8_t& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return out;
}

std::vector<uint8_t> truncated(size_t keep) {
  std::vector<uint8_t> clip = cameraClip();
  clip.resize(std::min(keep, clip.size()));
  return clip;
}

// Flips every 97th byte after the header: the boxes stay, the coded pictures are damaged.
std::vector<uint8_t> damagedPictures() {
  std::vector<uint8_t> clip = cameraClip();
  const std::string text(clip.begin(), clip.end());
  const size_t mdat = text.find("mdat");
  if (mdat == std::string::npos) return clip;
  // The box size sits in the four bytes before the type, where the box also begins, so start plus
  // size is its end. Only the first mdat box is damaged, from 64 bytes past its type. XOR with a
  // nonzero value changes each byte it touches.
  const size_t end = mdat - 4 + ((static_cast<size_t>(clip[mdat - 4]) << 24) | (clip[mdat - 3] << 16) |
                                 (clip[mdat - 2] << 8) | clip[mdat - 1]);
  for (size_t i = mdat + 64; i < std::min(end, clip.size()); i += 97) clip[i] ^= 0x5A;
  return clip;
}

// Size 0x7FFFFFF0 claims nearly 2 GB where only 200 bytes follow. In the MP4 format a size of 1
// means that a 64-bit size follows the type, so there the random bytes are read as the length.
const HostileClip kHostileClips[] = {
    {"Empty", [] { return std::vector<uint8_t>{}; }, Expect::Refused},
    {"PlainText", [] { return bytesOf("this is not a clip at all\n"); }, Expect::Refused},
    {"RandomBytesAfterAHeader", [] { return concat(ftyp(), randomBytes(20000, 7)); }, Expect::Refused},
    {"BoxClaimsSizePastTheEnd", [] { return concat(ftyp(), box("moov", 0x7FFFFFF0u, randomBytes(200, 3))); },
     Expect::Refused},
    {"BoxOfSizeOne", [] { return concat(ftyp(), box("mdat", 1, randomBytes(64, 5))); }, Expect::Refused},
    {"ZeroFrameClip", [] { return playbacktest::recordClip({320, 240, 15, 0, false}); }, Expect::Refused},
    {"HeaderOnly", [] { return truncated(64); }, Expect::Refused},
    // The camera writes its clips in whole fragments: a cut clip plays what reached the file.
    {"CutInTheMiddle", [] { return truncated(cameraClip().size() / 2); }, Expect::Ends},
    {"CutBeforeTheLastBytes", [] { return truncated(cameraClip().size() - 16); }, Expect::Ends},
    {"DamagedPictures", damagedPictures, Expect::Ends},
};

class HostileClipTest : public FilterGraphTest, public testing::WithParamInterface<HostileClip> {};

TEST_P(HostileClipTest, IsRefusedOrEndsWithoutCrashingOrHanging) {
  const std::u16string path = writeDeviceFile(std::string(GetParam().name) + ".3gp", GetParam().bytes());
  const HRESULT rendered = m_graph->RenderFile(path.c_str(), nullptr);
  if (GetParam().expect == Expect::Refused) {
    EXPECT_TRUE(FAILED(rendered));
    // A refused file must leave the graph as if nothing had been rendered, so Run is refused as
    // well.
    EXPECT_EQ(m_graph->Run(), VFW_E_WRONG_STATE);
    return;
  }
  if (FAILED(rendered)) return;  // refusing a damaged clip is sound too
  m_graph->Run();
  // 4000 ms is twice the length of the undamaged clip, so even a clip that plays to its full
  // length is over by then.
  for (int i = 0; i < 40; ++i) advance(100);
  LONG code = 0;
  EXPECT_TRUE(eventually([&] { return m_graph->WaitForCompletion(0, &code) == S_OK; }));
  EXPECT_TRUE(code == EC_COMPLETE || code == EC_ERRORABORT) << code;
  EXPECT_EQ(m_graph->Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Clips, HostileClipTest, testing::ValuesIn(kHostileClips),
                         [](const testing::TestParamInfo<HostileClip>& info) { return info.param.name; });

TEST_F(FilterGraphTest, AMissingFileIsRefusedWithTheFileError) {
  EXPECT_EQ(m_graph->RenderFile(u"\\My Documents\\none.3gp", nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

}  // namespace

namespace {

// A clip made by another program: H.264 and AAC in MP4, at 640 x 480 and 25 frames a second.
TEST_F(FilterGraphTest, PlaysAnH264ClipMadeByAnotherProgram) {
  const std::filesystem::path host = s_device->root() / "root" / "My Documents" / "other.mp4";
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=25 -f lavfi -i sine=frequency=440 -t 1 "
      "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" + host.string() + "' 2>/dev/null";
  // A nonzero exit status, whether the tool or one of its encoders is missing, skips the test and
  // does not fail it.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "ffmpeg with libx264 and aac is not installed";
  ASSERT_EQ(m_graph->RenderFile(u"\\My Documents\\other.mp4", nullptr), S_OK);
  LONG width = 0, height = 0;
  m_graph->GetVideoSize(&width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  const uint64_t before = shownFrames();
  m_graph->Run();
  for (int i = 0; i < 12; ++i) advance(100);
  LONG code = 0;
  ASSERT_TRUE(eventually([&] { return m_graph->WaitForCompletion(0, &code) == S_OK; }));
  EXPECT_EQ(code, EC_COMPLETE);
  // One second at 25 frames a second is 25 frames, 40 ms apart, so each 100 ms step makes two or
  // three due together. The limit of 20 leaves room for five that are not shown.
  EXPECT_GE(shownFrames() - before, 20u);
}

}  // namespace
