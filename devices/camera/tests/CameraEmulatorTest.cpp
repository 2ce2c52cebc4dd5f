/*
 * Drives a CameraEmulator through whole sessions (init, settings, begin, timed work, encode, end)
 * against a fake host and a clock that moves only when a test moves it. In the fixture's camera
 * the due work is done inside runDue(), so tests step the clock and call it in turn, which makes
 * frame counts and delays repeatable. Frames and clip pieces arrive through plain callbacks that
 * store them in the running test's Delivery, reached by a global pointer. Separate helpers cover a
 * driver with its own thread, stuck in a callback, and read finished clips back with FFmpeg.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "CameraEmulator.h"
#include "DriverRecords.h"
#include "FakeDriverHost.h"
#include "JpegEncoder.h"
#include "TestScene.h"
#include "platform/clock.h"

namespace camemu {
namespace {

using namespace cameradriver;

// What the driver handed to the frame callback.
struct Delivery {
  // Copies, so they keep their contents when the driver draws into its buffer again. A still adds
  // two entries, the preview and then the full frame.
  std::vector<std::vector<uint8_t>> frames;
  // The driver's own address for each entry of `frames`, at the same index; tests hand it back to
  // encodeJpeg as an application would.
  std::vector<BYTE*> pointers;
  // The clip put together from its pieces, each laid at its offset.
  std::vector<uint8_t> file;
  // Offsets in order of arrival, which shows whether the driver went back to rewrite an earlier
  // part.
  std::vector<uint64_t> offsets;
  int stopRequests = 0;
  std::vector<std::pair<DWORD, DWORD>> recordCallbacks;
};
// The driver's callbacks take no user argument, so they find the running test's record here. Set
// only between SetUp and TearDown.
Delivery* g_delivery = nullptr;

void collectFrame(BYTE* data, DWORD size, DWORD position) {
  g_delivery->frames.emplace_back(data, data + size);
  g_delivery->pointers.push_back(data);
}

void collectChunk(BYTE* data, DWORD size, DWORD position) {
  // All three must be zero: a position of 0 alone is just the first piece of a clip. Such a call
  // carries no data and is only counted.
  if (!data && !size && !position) {
    ++g_delivery->stopRequests;
    return;
  }
  // Grows to the furthest end and never shrinks, so a rewritten header replaces the old bytes
  // without cutting the clip.
  if (g_delivery->file.size() < position + size) g_delivery->file.resize(position + size);
  std::memcpy(g_delivery->file.data() + position, data, size);
  g_delivery->offsets.push_back(position);
}

void collectRecordCallback(DWORD type, DWORD value) {
  g_delivery->recordCallbacks.emplace_back(type, value);
}

// Gives each test a fresh host, clock, camera and delivery record. The host is declared before the
// camera, which is built on it, and so is destroyed after it.
class CameraEmulatorTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::setDeviceClock(&m_clock);
    g_delivery = &m_delivery;
  }
  void TearDown() override {
    // The camera goes down first, while the clock and the delivery record are still in place for
    // whatever it does on the way out. The clock is unset last because it dies with the fixture.
    m_camera.deinit();
    g_delivery = nullptr;
    platform::setDeviceClock(nullptr);
  }

  // Moves the clock in small steps, letting the driver do what is due at each.
  void advance(uint64_t ms, uint64_t step = 1) {
    // Moves by whole steps, so the total can pass `ms`: 2000 in steps of 66 takes 31 steps and
    // moves 2046. Work due at the starting time runs only after the first step.
    for (uint64_t done = 0; done < ms; done += step) {
      m_clock.advance(step);
      m_camera.runDue();
    }
  }

  // Crop edges are inclusive: 239 keeps all 240 rows, and 191 keeps 192 of them for the wide
  // picture.
  BeginParams viewfinder(LONG cropY1 = 239) { return testing_records::viewfinderBegin(cropY1); }
  BeginParams still() { return testing_records::stillBegin(collectFrame); }
  BeginParams video(int width, int height) { return testing_records::videoBegin(width, height, collectChunk); }

  // A failed ASSERT leaves only this helper; the test is marked failed but its body goes on.
  void setProperty(DWORD code, int32_t value) { ASSERT_TRUE(m_camera.setProperty(code, &value)); }

  platform::ManualClock m_clock{1000};
  FakeDriverHost m_host;
  // With Threading::Caller the work happens on the test's own thread inside runDue(), so no
  // locking is needed around the delivery record.
  CameraEmulator m_camera{m_host, CameraEmulator::Threading::Caller};
  Delivery m_delivery;
};

TEST_F(CameraEmulatorTest, InitAcceptsTheTwoSensorsAndFailsWhenTheDeviceSaysSo) {
  // Starts at 77 so that the zero checked below can only have been written by the driver.
  DWORD out = 77;
  EXPECT_FALSE(m_camera.init(3, &out));
  EXPECT_TRUE(m_camera.init(kSensorVideoCall, &out));
  EXPECT_EQ(out, 0u);
  // A second init without a deinit between is accepted, and so is a null output pointer.
  EXPECT_TRUE(m_camera.init(kSensorMain, nullptr));
  m_host.values["camera.failInit"] = "1";
  EXPECT_FALSE(m_camera.init(kSensorMain, nullptr));
}

TEST_F(CameraEmulatorTest, BeginFailsWhenTheDeviceSaysSoOrTheRecordIsBad) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  BeginParams p = viewfinder();
  p.screenRight = 800;  // off the screen
  EXPECT_FALSE(m_camera.begin(&p));
  BeginParams s = still();
  s.frameCallback = nullptr;
  EXPECT_FALSE(m_camera.begin(&s));
  BeginParams v = video(320, 240);
  EXPECT_FALSE(m_camera.begin(&v)) << "no record parameters yet";
  m_host.values["camera.failBegin"] = "1";
  // A good record again, so the refusal can come only from the device state; the same record is
  // accepted once that is cleared.
  p = viewfinder();
  EXPECT_FALSE(m_camera.begin(&p));
  m_host.values["camera.failBegin"] = "0";
  EXPECT_TRUE(m_camera.begin(&p));
}

TEST_F(CameraEmulatorTest, ViewfinderShowsInTheScreenRectangleThirtyTimesASecondAndFifteenInLowLight) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  BeginParams p = viewfinder();
  ASSERT_TRUE(m_camera.begin(&p));
  EXPECT_TRUE(m_host.planeEnabled);
  EXPECT_EQ(m_host.planeRect.left, 80);
  EXPECT_EQ(m_host.planeRect.right, 720);
  EXPECT_EQ(m_host.planeRect.bottom, 480);
  EXPECT_EQ(m_host.colourKey, 0x0F000Fu);
  // The first frame is due at once. Drawing it before the count starts leaves a clean second to
  // measure.
  m_camera.runDue();
  const int first = m_host.frames;
  advance(1000);
  // One frame either way is allowed, as a thirtieth of a second is not a whole number of
  // milliseconds.
  EXPECT_NEAR(m_host.frames - first, 30, 1);
  EXPECT_EQ(m_host.frameWidth, 1024);
  EXPECT_EQ(m_host.frameHeight, 768);
  EXPECT_EQ(m_host.count(DriverEvent::FrameRateLow), 0);

  m_host.values["camera.light"] = "20";
  // Gives the driver time to notice the light and change its rate before the next count starts.
  advance(100);
  EXPECT_EQ(m_host.count(DriverEvent::FrameRateLow), 1);
  EXPECT_EQ(m_camera.framesPerSecond(), 15);
  const int dark = m_host.frames;
  advance(1000);
  EXPECT_NEAR(m_host.frames - dark, 15, 1);
  m_camera.end();
  EXPECT_FALSE(m_host.planeEnabled);
}

struct LightStep {
  const char* level;
  int lowEvents;
  int highEvents;
};

TEST_F(CameraEmulatorTest, LightReportsHaveHysteresis) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  BeginParams p = viewfinder();
  ASSERT_TRUE(m_camera.begin(&p));
  // The counts are running totals. 29 reports low, and 35 does not undo it; 41 reports high, and
  // the same 35 does not undo that either. The low mark therefore lies between 29 and 35 and the
  // high mark between 35 and 41. Going from 35 to 20 while already low reports nothing new.
  const LightStep steps[] = {{"80", 0, 0}, {"29", 1, 0}, {"35", 1, 0}, {"20", 1, 0},
                             {"41", 1, 1}, {"35", 1, 1}, {"10", 2, 1}, {"90", 2, 2}};
  for (const LightStep& step : steps) {
    m_host.values["camera.light"] = step.level;
    advance(100);
    EXPECT_EQ(m_host.count(DriverEvent::FrameRateLow), step.lowEvents) << "light " << step.level;
    EXPECT_EQ(m_host.count(DriverEvent::FrameRateHigh), step.highEvents) << "light " << step.level;
  }
}

TEST_F(CameraEmulatorTest, ZoomAndWidescreenNarrowTheCropAroundTheCentre) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  BeginParams p = viewfinder();
  ASSERT_TRUE(m_camera.begin(&p));
  m_camera.runDue();
  EXPECT_EQ(m_host.lastCrop.left, 0);
  EXPECT_EQ(m_host.lastCrop.right, 1024);
  EXPECT_EQ(m_host.lastCrop.bottom, 768);
  setProperty(kPropertyZoom, 51);
  // Longer than one frame at thirty a second (about 33 ms), so at least one frame is shown with
  // the new zoom.
  advance(40);
  // Margin 704 of 2048 on each side: about a third of the frame remains.
  EXPECT_EQ(m_host.lastCrop.left, 352);
  EXPECT_EQ(m_host.lastCrop.right, 1024 - 352);
  // The same share comes off the height: 768 x 704 / 2048 = 264. What remains is 320 x 240, still
  // 4:3.
  EXPECT_EQ(m_host.lastCrop.top, 264);
  // Zoom is put back so that the next crop comes from the wide record alone.
  setProperty(kPropertyZoom, 0);
  m_camera.end();
  p = viewfinder(191);
  ASSERT_TRUE(m_camera.begin(&p));
  m_camera.runDue();
  // 192 of 240 rows are asked for: 768 x 192 / 240 = 614.4, cut to 614.
  EXPECT_EQ(m_host.lastCrop.bottom, 614);
  // One above the 51 accepted earlier in this test.
  int32_t bad = 52;
  EXPECT_FALSE(m_camera.setProperty(kPropertyZoom, &bad));
}

TEST_F(CameraEmulatorTest, MonoEffectTakesTheColourOutOfTheViewfinder) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  BeginParams p = viewfinder();
  ASSERT_TRUE(m_camera.begin(&p));
  m_camera.runDue();
  const size_t luma = 1024 * 768;
  // Counts the neutral bytes, those equal to 128, in the chroma plane that follows the luma. There
  // are 1024 x 768 / 2 = 393216 chroma bytes in all.
  auto greyPairs = [&] {
    size_t grey = 0;
    for (size_t i = luma; i < m_host.lastFrame.size(); ++i) grey += m_host.lastFrame[i] == 128;
    return grey;
  };
  // Fewer than half the chroma bytes may be neutral beforehand; on a scene that was grey already,
  // the check after the effect would prove nothing.
  EXPECT_LT(greyPairs(), luma / 2 / 2);
  setProperty(kPropertyEffect, 2);
  advance(40);
  EXPECT_EQ(greyPairs(), luma / 2);
}

TEST_F(CameraEmulatorTest, OverlayPropertySwitchesThePlane) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  BeginParams p = viewfinder();
  ASSERT_TRUE(m_camera.begin(&p));
  // The switch must take effect within the call itself: neither the clock nor runDue() moves
  // before the check.
  setProperty(kPropertyOverlay, 0);
  EXPECT_FALSE(m_host.planeEnabled);
  setProperty(kPropertyOverlay, 1);
  EXPECT_TRUE(m_host.planeEnabled);
}

struct FocusCase {
  const char* name;
  DWORD value;
  const char* focusable;
  DriverEvent expected;
  // When this is 0 the test does not look at firstZone.
  int zoneCount;
  WORD firstZone;
};

class FocusCompletion : public CameraEmulatorTest, public testing::WithParamInterface<FocusCase> {};

TEST_P(FocusCompletion, ArrivesAfterTheLensDelay) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  BeginParams p = viewfinder();
  ASSERT_TRUE(m_camera.begin(&p));
  m_host.values["camera.focusable"] = GetParam().focusable;
  setProperty(kPropertyFocus, static_cast<int32_t>(GetParam().value));
  // The expected delay is asked of the driver for this very mode; the bounds below keep it from
  // being trivially short or very long.
  const uint64_t delay = CameraEmulator::focusDelayMs(GetParam().value);
  EXPECT_GE(delay, 300u);
  EXPECT_LE(delay, 600u);
  // Stops one millisecond early to show that nothing comes too soon; the next single step must
  // bring the event.
  advance(delay - 1);
  EXPECT_TRUE(m_host.events.empty());
  advance(1);
  ASSERT_EQ(m_host.events.size(), 1u);
  EXPECT_EQ(m_host.events[0], GetParam().expected);
  FocusZoneReport report;
  // Filled with 0xEE so that a count the driver failed to write cannot pass for zero.
  std::memset(&report, 0xEE, sizeof report);
  ASSERT_TRUE(m_camera.getProperty(kPropertyFocus, &report));
  EXPECT_EQ(report.count, GetParam().zoneCount);
  if (GetParam().zoneCount > 0) {
    EXPECT_EQ(report.zones[0], GetParam().firstZone);
  }
}

// The zone request carries its number above the low byte: 136 x 256 + 0xFF comes back as the
// single zone 136. Auto focus reports three zones, the first being 7 + 7 x 16 = 119. A subject
// that cannot be focused still completes after the delay, but with the failed event and no zones.
INSTANTIATE_TEST_SUITE_P(Modes, FocusCompletion,
                         testing::Values(FocusCase{"Auto", kFocusAuto, "1", DriverEvent::FocusLocked, 3, 7 + 7 * 16},
                                         FocusCase{"Zone", 136 * 256 + 0xFF, "1", DriverEvent::FocusLocked, 1, 136},
                                         FocusCase{"Macro", kFocusMacro, "1", DriverEvent::FocusLocked, 0, 0},
                                         FocusCase{"Infinite", kFocusInfinite, "1", DriverEvent::FocusLocked, 0, 0},
                                         FocusCase{"AutoUnfocusable", kFocusAuto, "0", DriverEvent::FocusFailed, 0, 0}),
                         [](const testing::TestParamInfo<FocusCase>& info) { return info.param.name; });

TEST_F(CameraEmulatorTest, CancelledFocusNeverCompletes) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  BeginParams p = viewfinder();
  ASSERT_TRUE(m_camera.begin(&p));
  setProperty(kPropertyFocus, kFocusAuto);
  // Well inside the shortest delay of 300 ms, so the focus is still pending when it is cancelled.
  // The wait that follows is longer than the longest delay, 600 ms.
  advance(100);
  setProperty(kPropertyFocus, kFocusCancel);
  advance(1000, 10);
  EXPECT_TRUE(m_host.events.empty());
}

TEST_F(CameraEmulatorTest, StillDeliversThePreviewThenTheFullFrame) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  BeginParams p = still();
  ASSERT_TRUE(m_camera.begin(&p));
  m_camera.runDue();
  // One runDue() brings both pictures, the preview first.
  ASSERT_EQ(m_delivery.frames.size(), 2u);
  EXPECT_EQ(m_delivery.frames[0].size(), 640u * 480 * 3 / 2);
  EXPECT_EQ(m_delivery.frames[1].size(), 2048u * 1536 * 3 / 2);
  // The known patch reads back from the full frame, chroma V first.
  TestScene reference(2048, 1536);
  PixelRect patch = reference.patchRect(2);
  const std::vector<uint8_t>& raw = m_delivery.frames[1];
  // The middle of the patch, away from its edges.
  int cx = patch.x + patch.width / 2, cy = patch.y + patch.height / 2;
  EXPECT_EQ(raw[static_cast<size_t>(cy) * 2048 + cx], TestScene::patchColour(2).y);
  // Chroma follows the 2048 x 1536 luma bytes at half height, with a V and U pair for every two
  // columns. The pixel (5, 3), for example, has its V at chroma row 1, column 4, and its U one
  // byte on.
  const size_t pair = 2048u * 1536 + static_cast<size_t>(cy / 2) * 2048 + (cx & ~1);
  EXPECT_EQ(raw[pair], TestScene::patchColour(2).v);
  EXPECT_EQ(raw[pair + 1], TestScene::patchColour(2).u);
  m_camera.runDue();
  EXPECT_EQ(m_delivery.frames.size(), 2u) << "one still per begin";
  EXPECT_TRUE(m_camera.end());
}

// The driver draws a still over the last picture's frame when the camera took that one whole; a frame the
// camera worked on is drawn afresh. Either way each still is the scene at its own time.
TEST_F(CameraEmulatorTest, EachStillIsTheSceneAtItsTimeWhateverTheCameraDidWithTheLastFrame) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  TestScene scene(2048, 1536);
  Nv21Image expected(2048, 1536);
  std::vector<uint8_t> expectedPreview(640 * 480 * 3 / 2);
  DWORD size = 0;
  // Takes one still and draws the same moment with a separate TestScene to compare against. The
  // time can be read after begin because the manual clock stands still until a test moves it.
  // EXPECT is used because gtest's ASSERT cannot appear in a lambda that returns a value.
  const auto shoot = [&] {
    BeginParams p = still();
    EXPECT_TRUE(m_camera.begin(&p));
    const uint64_t time = m_clock.nowMs();
    m_camera.runDue();
    scene.render(time, expected.data());
    // The preview has to match the full frame scaled down, byte for byte.
    scaleNv21(expected.data(), 2048, 1536, {0, 0, 2048, 1536}, expectedPreview.data(), 640, 480);
    // The last pointer is the full frame's, as the preview was delivered before it.
    return m_delivery.pointers.back();
  };
  BYTE* raw = shoot();
  // Taken whole, as at the full picture size.
  EncodeParams whole = testing_records::encodeRequest(raw, 2048, 1536, 2048, 1536, 90, &size);
  ASSERT_TRUE(m_camera.encodeJpeg(&whole));
  m_clock.advance(700);
  raw = shoot();
  ASSERT_EQ(m_delivery.frames.size(), 4u);
  // Each still adds two entries, so 2 and 3 belong to the second one. Comparing inside EXPECT_TRUE
  // keeps gtest from printing millions of bytes on a mismatch.
  EXPECT_TRUE(m_delivery.frames[3] == std::vector<uint8_t>(expected.data(), expected.data() + expected.size()));
  EXPECT_TRUE(m_delivery.frames[2] == expectedPreview);
  // Worked on in place and taken smaller, as at a smaller picture size.
  std::memset(raw, 0x33, 1024 * 768);
  EncodeParams smaller = testing_records::encodeRequest(raw, 1024, 768, 1024, 768, 90, &size);
  ASSERT_TRUE(m_camera.encodeJpeg(&smaller));
  m_clock.advance(700);
  shoot();
  ASSERT_EQ(m_delivery.frames.size(), 6u);
  EXPECT_TRUE(m_delivery.frames[5] == std::vector<uint8_t>(expected.data(), expected.data() + expected.size()));
  EXPECT_TRUE(m_delivery.frames[4] == expectedPreview);
}

// A shot's time is told apart by the marks the driver leaves at each stage, in the order the stages come.
TEST_F(CameraEmulatorTest, AStillMarksEachStageInItsOrder) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  BeginParams p = still();
  ASSERT_TRUE(m_camera.begin(&p));
  m_camera.runDue();
  ASSERT_EQ(m_delivery.frames.size(), 2u);
  DWORD size = 0;
  EncodeParams params =
      testing_records::encodeRequest(m_delivery.frames[1].data(), 2048, 1536, 2048, 1536, 90, &size);
  ASSERT_TRUE(m_camera.encodeJpeg(&params));
  // Built after the encode because the last mark carries the size of the finished JPEG. The two
  // marks between carry the full frame's size, 4718592 bytes, and the first carries 0.
  const std::vector<std::pair<std::string, uint64_t>> expected = {
      {"begun", 0}, {"exposed", 2048u * 1536 * 3 / 2}, {"handed over", 2048u * 1536 * 3 / 2}, {"encoded", size}};
  EXPECT_EQ(m_host.stillStages, expected);
}

// A frame callback that does not return until the test lets it (an application stuck in its callback).
struct HeldCallback {
  // Guards `held` and `entered`, which the driver's thread and the test's thread both use.
  std::mutex mutex;
  // Signalled in both directions: by the callback when it is entered and by the test when it lets
  // go.
  std::condition_variable changed;
  bool held = true;
  int entered = 0;
};
HeldCallback* g_held = nullptr;

void holdingFrame(BYTE*, DWORD, DWORD) {
  std::unique_lock lock(g_held->mutex);
  // Counted before the wait, so the test can tell that the driver is now inside the callback. Once
  // `held` is false later calls are counted and pass straight through.
  ++g_held->entered;
  g_held->changed.notify_all();
  g_held->changed.wait(lock, [] { return !g_held->held; });
}

// Runs `call` on a thread of its own while the manual clock moves on in steps; answers the time moved on when it
// returned, or 0 when it had not returned after `maxMs`.
template <class Call>
uint64_t timeToReturn(platform::ManualClock& clock, Call call, uint64_t stepMs, uint64_t maxMs) {
  std::atomic<bool> returned{false};
  std::thread caller([&] {
    call();
    returned = true;
  });
  // Real time for the call to reach its own wait; clock steps made before that would be added to
  // the measured time without having been waited for.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  uint64_t moved = 0;
  while (!returned && moved < maxMs) {
    clock.advance(stepMs);
    moved += stepMs;
    // The pause lets the waiting thread see the new time before the next step; without it the
    // clock would run ahead and the answer come out too large.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Up to a second of real time (200 x 5 ms) for a call that is already on its way out when the
  // clock stops.
  for (int i = 0; i < 200 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!returned) {
    caller.detach();
    return 0;
  }
  caller.join();
  return moved;
}

// The driver's own thread stuck in the application's frame callback holds neither the end call nor the deinit:
// each gives up on it after the limit. Once the callback returns the thread stops as asked.
TEST_F(CameraEmulatorTest, EndAndDeinitGoOnWhenTheFrameCallbackNeverReturns) {
  HeldCallback held;
  g_held = &held;
  // A camera of its own, as the fixture's does its work on the caller's thread and could not be
  // ended while stuck there. It is declared after `held`, so it is destroyed first.
  CameraEmulator camera{m_host, CameraEmulator::Threading::Own};
  ASSERT_TRUE(camera.init(kSensorMain, nullptr));
  BeginParams p = testing_records::stillBegin(holdingFrame);
  ASSERT_TRUE(camera.begin(&p));
  {
    std::unique_lock lock(held.mutex);
    // Waits in real time, up to 20 seconds, until the driver's thread is inside the callback with
    // its first picture.
    ASSERT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(20), [&] { return held.entered == 1; }));
  }
  // A fiftieth of the limit, fine enough to tell one limit from two and coarse enough to keep the
  // test short. The allowances below are counted in these steps.
  const uint64_t step = CameraEmulator::kThreadWaitLimitMs / 50;
  const uint64_t endTime = timeToReturn(m_clock, [&] { camera.end(); }, step, 3 * CameraEmulator::kThreadWaitLimitMs);
  EXPECT_GE(endTime, CameraEmulator::kThreadWaitLimitMs);
  EXPECT_LE(endTime, CameraEmulator::kThreadWaitLimitMs + 2 * step);
  const uint64_t deinitTime =
      timeToReturn(m_clock, [&] { camera.deinit(); }, step, 4 * CameraEmulator::kThreadWaitLimitMs);
  // Deinit is expected to take two whole limits of clock time, which is why its cap is four rather
  // than the three given to end.
  EXPECT_GE(deinitTime, 2 * CameraEmulator::kThreadWaitLimitMs);
  EXPECT_LE(deinitTime, 2 * CameraEmulator::kThreadWaitLimitMs + 4 * step);
  {
    // Changed under the mutex so that the waiting callback cannot miss it between its check and
    // its sleep.
    std::lock_guard lock(held.mutex);
    held.held = false;
  }
  held.changed.notify_all();
  // The thread delivers the full frame it still owes; the next init has a driver's thread again.
  {
    std::unique_lock lock(held.mutex);
    ASSERT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(20), [&] { return held.entered == 2; }));
  }
  ASSERT_TRUE(camera.init(kSensorMain, nullptr));
  ASSERT_TRUE(camera.begin(&p));
  {
    std::unique_lock lock(held.mutex);
    // Entries 1 and 2 were the first still's two pictures; 3 and 4 belong to the still begun after
    // the new init.
    EXPECT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(20), [&] { return held.entered == 4; }));
  }
  EXPECT_TRUE(camera.deinit());
  // Cleared only after deinit, since the callback goes through this pointer.
  g_held = nullptr;
}

TEST_F(CameraEmulatorTest, VideoCallSensorDeliversItsPortraitStillAndHasNoFocusToWaitFor) {
  ASSERT_TRUE(m_camera.init(kSensorVideoCall, nullptr));
  BeginParams p = still();
  p.sourceWidth = 2048;
  EXPECT_FALSE(m_camera.begin(&p)) << "the small sensor has no 2048-pixel frame";
  p.sourceWidth = 400;
  p.sourceHeight = 400;
  // Inclusive edges: 0 to 239 by 0 to 319 is a portrait picture of 240 x 320, 115200 bytes.
  p.cropX1 = 239;
  p.cropY1 = 319;
  ASSERT_TRUE(m_camera.begin(&p));
  m_camera.runDue();
  ASSERT_EQ(m_delivery.frames.size(), 2u);
  EXPECT_EQ(m_delivery.frames[1].size(), 240u * 320 * 3 / 2);
  setProperty(kPropertyFocus, kFocusAuto);
  // Longer than the longest focus delay of 600 ms, so an event that was merely late would show.
  advance(1000, 10);
  EXPECT_TRUE(m_host.events.empty());
}

// The front sensor's preview is what its driver gives: the 320 x 240 picture turned a quarter clockwise, 240
// wide and 320 high, whatever the screen rectangle; the application turns it back.
TEST_F(CameraEmulatorTest, VideoCallSensorPreviewIsItsPictureTurnedAQuarter) {
  // A scene whose left half is green and right half magenta, whose top half is bright and bottom half dark.
  Nv21Image picture(320, 240);
  // Four quarters, each differing from its neighbours in colour or brightness, so a turn the wrong
  // way or a mirrored picture cannot pass all the checks below.
  picture.fillRect({0, 0, 160, 120}, rgbToYuv(60, 240, 60));
  picture.fillRect({160, 0, 160, 120}, rgbToYuv(240, 60, 240));
  picture.fillRect({0, 120, 160, 120}, rgbToYuv(10, 90, 10));
  picture.fillRect({160, 120, 160, 120}, rgbToYuv(90, 10, 90));
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(JpegEncoder::encode(picture.data(), 320, 240, {0, 0, 320, 240}, 95, nullptr, nullptr, jpeg));
  const std::string path = testing::TempDir() + "camemu_front_scene_" + std::to_string(::getpid()) + ".jpg";
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(jpeg.data(), 1, jpeg.size(), out);
  std::fclose(out);
  m_host.values["camera.scene"] = path;

  ASSERT_TRUE(m_camera.init(kSensorVideoCall, nullptr));
  BeginParams p = still();
  p.sourceWidth = 400;
  p.sourceHeight = 400;
  p.cropX1 = 239;
  p.cropY1 = 319;
  p.screenRight = 799;  // the screen rectangle of a wide viewfinder does not change the front preview
  ASSERT_TRUE(m_camera.begin(&p));
  m_camera.runDue();
  ASSERT_EQ(m_delivery.frames.size(), 2u);
  const std::vector<uint8_t>& preview = m_delivery.frames[0];
  ASSERT_EQ(preview.size(), 240u * 320 * 3 / 2);
  const int width = 240;
  // A scene point (x, y) lands at (239 - y, x). The frame's (200, 60) is thus the scene's (60,
  // 39), in the bright top, and its (40, 60) the scene's (60, 199), in the dark bottom.
  auto luma = [&](int x, int y) { return preview[static_cast<size_t>(y) * width + x]; };
  auto v = [&](int x, int y) { return preview[240u * 320 + static_cast<size_t>(y / 2) * width + (x & ~1)]; };
  // Turned clockwise: the scene's left is the frame's top, the scene's top is the frame's right.
  EXPECT_LT(v(120, 60), 110) << "the frame's top is not green";
  EXPECT_GT(v(120, 260), 150) << "the frame's bottom is not magenta";
  EXPECT_GT(luma(200, 60), luma(40, 60) + 40) << "the frame's right is not the scene's bright top";
  EXPECT_TRUE(m_camera.end());
  std::remove(path.c_str());
}

TEST_F(CameraEmulatorTest, SceneFromTheDeviceStateReplacesTheTestScene) {
  Nv21Image picture(320, 240);
  picture.fill(rgbToYuv(30, 60, 220));
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(JpegEncoder::encode(picture.data(), 320, 240, {0, 0, 320, 240}, 95, nullptr, nullptr, jpeg));
  const std::string path = testing::TempDir() + "camemu_emulator_scene_" + std::to_string(::getpid()) + ".jpg";
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(jpeg.data(), 1, jpeg.size(), out);
  std::fclose(out);

  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  BeginParams p = viewfinder();
  ASSERT_TRUE(m_camera.begin(&p));
  // Set only after begin, so the running viewfinder has to pick it up by itself.
  m_host.values["camera.scene"] = path;
  m_camera.runDue();
  const Yuv blue = rgbToYuv(30, 60, 220);
  const size_t luma = 1024 * 768;
  // The first sample, the one at row 384, column 512, and the last, so a picture that covers only
  // part of the frame is noticed. The margin of 4 is for the JPEG coding.
  for (size_t at : {size_t{0}, luma / 2 + 512, luma - 1}) EXPECT_NEAR(m_host.lastFrame[at], blue.y, 4);
  // Half way into the chroma plane; the offset is even, so V stands here and U at the next byte.
  EXPECT_NEAR(m_host.lastFrame[luma + luma / 4], blue.v, 4);
  EXPECT_NEAR(m_host.lastFrame[luma + luma / 4 + 1], blue.u, 4);
  m_host.values["camera.scene"] = "";
  advance(40);
  TestScene chart(1024, 768);
  PixelRect patch = chart.patchRect(0);
  // Four pixels inside the patch's corner. An exact match is asked for because the chart does not
  // pass through a JPEG.
  EXPECT_EQ(m_host.lastFrame[static_cast<size_t>(patch.y + 4) * 1024 + patch.x + 4], TestScene::patchColour(0).y);
  std::remove(path.c_str());
}

TEST_F(CameraEmulatorTest, StillWithTheLightFiresItAndBrightensThePicture) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  m_host.values["camera.light"] = "20";
  BeginParams p = still();
  ASSERT_TRUE(m_camera.begin(&p));
  m_camera.runDue();
  p.mode = kModeStillLight;
  // The second still begins without an end after the first. The light level stays at 20, so only
  // the mode differs between the two.
  ASSERT_TRUE(m_camera.begin(&p));
  m_camera.runDue();
  ASSERT_EQ(m_delivery.frames.size(), 4u);
  // Two stills were taken but only one used the light, so the plain one must not have fired it.
  ASSERT_EQ(m_host.lights.size(), 1u);
  EXPECT_EQ(m_host.lights[0], "flash");
  TestScene reference(2048, 1536);
  PixelRect white = reference.patchRect(6);
  size_t at = static_cast<size_t>(white.y + white.height / 2) * 2048 + white.x + white.width / 2;
  // Entries 1 and 3 are the two full frames, compared at the middle of the same patch.
  EXPECT_GT(m_delivery.frames[3][at], m_delivery.frames[1][at] + 40);
}

TEST_F(CameraEmulatorTest, FlashLightIsSwitchedAndReported) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  EXPECT_TRUE(m_camera.flashLight(kLightOn));
  // Already on: the call succeeds but the host is not told again, which is why the list below
  // holds a single "on". The refused value 3 leaves no entry either.
  EXPECT_TRUE(m_camera.flashLight(kLightOn));
  EXPECT_TRUE(m_camera.flashLight(kLightOff));
  EXPECT_FALSE(m_camera.flashLight(3));
  EXPECT_EQ(m_host.lights, (std::vector<std::string>{"on", "off"}));
}

// Writes the clip to a temporary file and reads its streams back.
struct ProbedClip {
  // Stays false when FFmpeg cannot read the clip; the codec ids stay NONE for a kind of stream
  // that is not there.
  bool opened = false;
  AVCodecID video = AV_CODEC_ID_NONE;
  int width = 0;
  int height = 0;
  AVCodecID audio = AV_CODEC_ID_NONE;
  double seconds = 0;
};

ProbedClip probe(const std::vector<uint8_t>& file) {
  ProbedClip clip;
  std::string path = testing::TempDir() + "camemu_clip_" + std::to_string(::getpid()) + ".3gp";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return clip;
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return clip;
  // Reads into the streams, as codec details and duration need not be complete after the header
  // alone.
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    clip.opened = true;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      const AVCodecParameters* par = format->streams[i]->codecpar;
      if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        clip.video = par->codec_id;
        clip.width = par->width;
        clip.height = par->height;
      } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        clip.audio = par->codec_id;
      }
    }
    // FFmpeg gives the duration in units of 1 / AV_TIME_BASE seconds, so 2000000 becomes 2.0.
    clip.seconds = format->duration / static_cast<double>(AV_TIME_BASE);
  }
  avformat_close_input(&format);
  std::remove(path.c_str());
  return clip;
}

struct ClipCase {
  const char* name;
  int width;
  int height;
  DWORD flags;
  AVCodecID video;
  AVCodecID audio;
};

class Recording : public CameraEmulatorTest, public testing::WithParamInterface<ClipCase> {};

TEST_P(Recording, ProducesA3gpClipInOffsetAddressedPieces) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  RecordParams record{};
  record.recordSize = 564;
  record.flags = GetParam().flags;
  record.bitRate = 256000;
  record.recordCallback = collectRecordCallback;
  ASSERT_TRUE(m_camera.setRecordParams(&record));
  BeginParams p = video(GetParam().width, GetParam().height);
  ASSERT_TRUE(m_camera.begin(&p));
  // The driver fills in the caller's own record at begin, and its lastFrame is read again after
  // the end, so the record has to outlive the recording.
  EXPECT_EQ(record.frameWidth, static_cast<DWORD>(GetParam().width));
  ASSERT_NE(record.lastFrame, nullptr);
  // 31 steps of 66 ms, or 2046 ms, which the margin of 0.3 seconds on the clip's length takes in.
  advance(2000, 1000 / 15);
  ASSERT_TRUE(m_camera.end());
  ASSERT_FALSE(m_delivery.offsets.empty());
  // The header is rewritten at the end: some piece goes back to an earlier offset.
  bool wentBack = false;
  for (size_t i = 1; i < m_delivery.offsets.size(); ++i) wentBack |= m_delivery.offsets[i] < m_delivery.offsets[i - 1];
  EXPECT_TRUE(wentBack);
  ProbedClip clip = probe(m_delivery.file);
  ASSERT_TRUE(clip.opened);
  EXPECT_EQ(clip.video, GetParam().video);
  EXPECT_EQ(clip.width, GetParam().width);
  EXPECT_EQ(clip.height, GetParam().height);
  EXPECT_EQ(clip.audio, GetParam().audio);
  EXPECT_NEAR(clip.seconds, 2.0, 0.3);
  EXPECT_TRUE(m_delivery.recordCallbacks.empty());
  // The last frame holds the scene, not the initial black.
  EXPECT_GT(record.lastFrame[GetParam().width * GetParam().height / 2], 16);
}

// The picture size settles the codec: 176 x 144 gives H.263, the two larger sizes MPEG-4. The
// sound flag settles whether there is an AMR stream at all.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Recording,
    testing::Values(ClipCase{"Qcif", 176, 144, kRecordSoundOn | kRecordNoLimit, AV_CODEC_ID_H263, AV_CODEC_ID_AMR_NB},
                    ClipCase{"Qvga", 320, 240, kRecordSoundOn | kRecordNoLimit, AV_CODEC_ID_MPEG4, AV_CODEC_ID_AMR_NB},
                    ClipCase{"VgaSilent", 640, 480, kRecordSoundOff | kRecordNoLimit, AV_CODEC_ID_MPEG4,
                             AV_CODEC_ID_NONE}),
    [](const testing::TestParamInfo<ClipCase>& info) { return info.param.name; });

TEST_F(CameraEmulatorTest, RecordingShowsInTheScreenRectangleTheViewfinderLeft) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  RecordParams record{};
  record.flags = kRecordSoundOff | kRecordNoLimit;
  ASSERT_TRUE(m_camera.setRecordParams(&record));
  BeginParams p = video(320, 240);
  BeginParams finder = viewfinder();
  // The place on the screen and the key colour come from the viewfinder's record, so the plane
  // should show just where the viewfinder did.
  p.screenLeft = finder.screenLeft;
  p.screenRight = finder.screenRight;
  p.screenBottom = finder.screenBottom;
  p.keyRed = finder.keyRed;
  p.keyBlue = finder.keyBlue;
  ASSERT_TRUE(m_camera.begin(&p));
  EXPECT_TRUE(m_host.planeEnabled);
  EXPECT_EQ(m_host.colourKey, 0x0F000Fu);
  advance(1000, 1000 / 15);
  // 16 steps of 66 ms make 1056 ms, about 15 frames at fifteen a second; one may be missing.
  EXPECT_GE(m_host.frames, 14);
  ASSERT_TRUE(m_camera.end());
  EXPECT_FALSE(m_host.planeEnabled);
}

TEST_F(CameraEmulatorTest, SizeLimitStopsTheFramesAndCallsTheRecordCallback) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  RecordParams record{};
  record.flags = kRecordSoundOn | kRecordSizeLimit;
  record.sizeLimitFlag = kRecordSizeLimit;
  record.sizeLimit = 40000;
  record.bitRate = 256000;
  record.recordCallback = collectRecordCallback;
  ASSERT_TRUE(m_camera.setRecordParams(&record));
  BeginParams p = video(320, 240);
  ASSERT_TRUE(m_camera.begin(&p));
  advance(5000, 1000 / 15);
  // Exactly one call, although the clock ran on long after the limit was reached.
  ASSERT_EQ(m_delivery.recordCallbacks.size(), 1u);
  EXPECT_EQ(m_delivery.recordCallbacks[0], std::make_pair(kRecordCallbackSizeLimit, kRecordCallbackSizeLimitReached));
  ASSERT_TRUE(m_camera.end());
  // Measured after the end, so whatever is written to finish the file must fit under the limit as
  // well, and the result must still open.
  EXPECT_LE(m_delivery.file.size(), 40000u);
  EXPECT_TRUE(probe(m_delivery.file).opened);
}

TEST_F(CameraEmulatorTest, StopRequestFromTheDeviceSetsTheEventOnce) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  RecordParams record{};
  record.flags = kRecordSoundOff | kRecordNoLimit;
  ASSERT_TRUE(m_camera.setRecordParams(&record));
  BeginParams p = video(176, 144);
  ASSERT_TRUE(m_camera.begin(&p));
  advance(300, 10);
  m_host.values["camera.stopRecording"] = "1";
  advance(300, 10);
  EXPECT_EQ(m_host.count(DriverEvent::StopRecording), 1);
  // The driver puts the request back to "0" itself; 30 more steps ran after it was set, yet it was
  // reported once.
  EXPECT_EQ(m_host.values["camera.stopRecording"], "0");
  m_camera.end();
}

TEST_F(CameraEmulatorTest, EncodedPictureCarriesTheExifAndTheStampOnlyOnce) {
  ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  TestScene scene(2048, 1536);
  Nv21Image frame;
  scene.render(0, frame);
  ExifInfo info = testing_records::cameraExifInfo();
  ASSERT_TRUE(m_camera.setExifInfo(&info));
  // The stamp holds only a pointer to this text, so the array has to stay in scope through the
  // encoding.
  const char16_t text[] = u"05/12/2026 18:10";
  DateStamp stamp{text, 0xFF, 0x22, 0x22, 0};
  ASSERT_TRUE(m_camera.setProperty(kPropertyDateStamp, &stamp));
  DWORD size = 0;
  EncodeParams params = testing_records::encodeRequest(frame.data(), 2048, 1536, 1024, 768, 150, &size);
  ASSERT_TRUE(m_camera.encodeJpeg(&params));
  ASSERT_NE(params.output, nullptr);
  ASSERT_GT(size, 1000u);
  // Copied out at once, because the second encode fills in `params.output` and `size` again.
  std::vector<uint8_t> first(params.output, params.output + size);
  ASSERT_TRUE(m_camera.encodeJpeg(&params));
  std::vector<uint8_t> second(params.output, params.output + size);
  // Both calls pass the same frame and settings, so the difference in size comes from the stamp,
  // which the first picture used up.
  EXPECT_NE(first.size(), second.size()) << "the stamp was printed into the first picture only";
  const std::string needle = "TAVELO T1";
  // Exif text is stored as plain ASCII, so a byte search in the file finds it.
  EXPECT_NE(std::search(first.begin(), first.end(), needle.begin(), needle.end()), first.end());
  // Twice the width of the source frame; a picture larger than its source is refused.
  params.outputWidth = 4096;
  EXPECT_FALSE(m_camera.encodeJpeg(&params));
}

}  // namespace
}  // namespace camemu
