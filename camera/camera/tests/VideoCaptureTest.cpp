// One clip from the request to the file, against a stand-in for the driver wrapper: the chunks the driver would
// send are pushed by the test, the writer's thread writes them, and the stop is run as the camera thread would.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "camera/VideoCapture.h"
#include "camera/VideoCaptureCamera.h"
#include "internal/Device.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/journal.h"
#include "storage/DCIM.h"

namespace {

// Takes one VideoCapture through a recording and checks what it leaves behind: events, request
// status, camera state and files. The fixture builds the request, folder and device clock; start()
// opens the recording, send() pushes chunks, waitWritten() polls until they are on disk, and
// stopAfter() moves the clock and ends the clip on the calling thread. The fake camera below
// records what the capture asks of it and lets a test script the answers. Device time moves only
// when a test advances it, while waits for the writer's thread use real time. The tables at the
// end check the static name and size rules without a recording.
class FakeVideoCamera : public VideoCaptureCamera {
 public:
  uint32_t captureState() override { return state.load(); }
  void setCaptureState(uint32_t value) override { state.store(value); }
  uint32_t focusState() override { return focus; }
  // Focus becomes 4, and the call is counted, so a test can tell one cancel from none or several.
  void cancelFocus() override {
    focus = 4;
    ++focusCancels;
  }
  uint32_t sensor() override { return sensorIndex; }
  uint32_t prepareCamera(uint32_t, uint32_t mode) override {
    preparedMode = mode;
    return prepareResult;
  }
  // The corners are inclusive: a 320 x 240 picture gives 319 and 239. The arguments are ignored;
  // the size comes from the fake's own width and height.
  uint32_t setCaptureGeometry(uint32_t, bool) override {
    begin.encodeX0 = 0;
    begin.encodeY0 = 0;
    begin.encodeX1 = static_cast<LONG>(width) - 1;
    begin.encodeY1 = static_cast<LONG>(height) - 1;
    return 0;
  }
  BeginParams& beginParams() override { return begin; }
  RecordParams& recordParams() override { return record; }
  // The call is counted even when it is set to fail, so a count of 0 proves the capture gave up
  // before reaching this step.
  bool setRecordParams() override {
    ++recordParamsSet;
    return recordParamsOk;
  }
  BOOL SafeCameraEnd() override {
    ++ends;
    return TRUE;
  }
  void flashLight(DWORD value) override { lightCalls.push_back(value); }
  bool disabledByPolicy() override { return disabled.load(); }
  void setIdle(bool value) override { idle.store(value); }
  void armTimeLimit(uint32_t seconds) override { timeLimit = seconds; }
  void signalBegin() override { ++begins; }
  void signalStop() override { stops.fetch_add(1); }

  // The atomic members may be read or changed by one thread while another runs, such as stops,
  // which a test polls during a recording. The plain members have no such protection, so a new
  // member touched from the writer's thread must be atomic too.
  std::atomic<uint32_t> state{0};
  uint32_t focus = 0;
  int focusCancels = 0;
  uint32_t sensorIndex = 0;
  // Starts at a value no test expects, so a check for mode 1 cannot pass unless prepareCamera was
  // called.
  uint32_t preparedMode = 99;
  uint32_t prepareResult = 0;
  uint32_t width = 320;
  uint32_t height = 240;
  BeginParams begin{};
  RecordParams record{};
  int recordParamsSet = 0;
  bool recordParamsOk = true;
  int ends = 0;
  std::vector<DWORD> lightCalls;
  std::atomic<bool> disabled{false};
  std::atomic<bool> idle{true};
  uint32_t timeLimit = 0;
  int begins = 0;
  std::atomic<int> stops{0};
};

// Polls every millisecond for up to ten seconds of real time. The device clock would not do here:
// it stands still while a test waits, and the deadline would not come.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One more look after the deadline catches a condition that became true during the last sleep.
  return done();
}

class Recording : public ::testing::Test {
 protected:
  // Each test starts from an empty folder, so the file numbering begins afresh. The folder has to
  // be emptied before DCIM::create(), and the clock set before anything asks for the time.
  void SetUp() override {
    platform::setDeviceClock(&clock);
    std::error_code ignored;
    std::filesystem::remove_all(platform::deviceRoot() / "root" / "My Documents", ignored);
    DCIM::create();
    ASSERT_NE(DCIM::instance(), nullptr);
    WCHAR path[MAX_PATH] = {};
    ASSERT_EQ(DCIM::instance()->getNextFileName(1, path, MAX_PATH), DCIM_OK);
    fileName = path;
    // Manual-reset and not signalled at first: isSet() can look at an event repeatedly without
    // clearing it.
    for (HANDLE* event : {&thumbnail, &done}) *event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Points into the fixture's string, so fileName must stay unchanged for as long as the request
    // is in use.
    request.fileName = fileName.c_str();
    request.kind = cameradriver::kVideoKindClip;
    request.frameRate = 25;
    request.bitRate = 512;
    request.thumbnailBuffer = thumbnailBuffer.data();
    request.thumbnailBufferSize = static_cast<DWORD>(thumbnailBuffer.size());
    // One and a half bytes per pixel: 320 x 240 gives 115200 bytes. The fill of 0x80 differs from
    // the zeros in thumbnailBuffer, which shows whether the frame has reached it.
    lastFrame.assign(320 * 240 * 3 / 2, 0x80);
    camera.record.lastFrame = lastFrame.data();
  }
  // Tests that check only the start leave the recording running in state 3. It must be stopped
  // before the event handles are closed and DCIM is destroyed, since the stop still uses them.
  void TearDown() override {
    if (camera.state.load() == 3) stopAfter(1000);
    for (HANDLE event : {thumbnail, done}) CloseHandle(event);
    DCIM::destroy();
    // The limit and the clock belong to the process, not to the fixture: left in place, the limit
    // would carry over to the next test and the clock pointer would outlive the object.
    platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::PhoneMemory, std::nullopt);
    platform::setDeviceClock(nullptr);
  }

  static bool isSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }
  static bool exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  // Gives 0 for a file that cannot be opened as well as for an empty one, so a check for a nonzero
  // size also proves the file exists.
  static uint64_t sizeOf(const std::u16string& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return size;
  }
  std::u16string saveFolder() {
    std::u16string folder;
    DCIM::instance()->getSaveFolder(fileName.c_str(), &folder);
    return folder;
  }
  // Swaps the last three characters, so it holds for names with a three-letter extension:
  // MOV_0001.3gp becomes MOV_0001.thm.
  std::u16string thumbnailFile() { return fileName.substr(0, fileName.size() - 3) + u"thm"; }
  // The file written during the recording keeps the whole clip name and adds to it: MOV_0001.3gp
  // is recorded as MOV_0001.3gp.part in the save folder.
  std::u16string recordingFile() {
    return saveFolder() + u"\\" + fileName.substr(fileName.find_last_of(u'\\') + 1) + u".part";
  }

  // recordingBegun() follows only a successful request. Tests of a refusal read the code returned
  // here; the test of a stream that does not begin calls captureVideo() itself to leave this
  // second step out.
  uint32_t start() {
    uint32_t result = capture.captureVideo(camera, &request, thumbnail, done);
    if (result == 0) capture.recordingBegun();
    return result;
  }
  // A chunk as the driver would send it, then a wait until the writer has written it.
  bool send(DWORD offset, DWORD size, BYTE fill = 0x5A) {
    std::vector<BYTE> data(size, fill);
    const bool taken = capture.onChunk(data.data(), size, offset);
    // Keeps the furthest end of all chunks, not their sum. After ten chunks of 8192 bytes it is
    // 81920, and rewriting 32 bytes at offset 0 leaves it there. The cast makes the addition 64
    // bits wide, so a large offset cannot wrap.
    written = std::max<uint64_t>(written, static_cast<uint64_t>(offset) + size);
    return taken;
  }
  bool waitWritten() {
    return eventually([&] { return capture.recordedSize() >= written; });
  }
  // Stops after `ms` of recording (device time).
  void stopAfter(uint64_t ms) {
    // The clock must move before the stop: stopRecording() sleeps until half a second of device
    // time has passed since the start, and nothing else would advance the clock while this thread
    // is inside it.
    clock.advance(ms);
    capture.stopRecording(camera);
  }
  // Free space of the phone memory made `kilobytes` from now on, to the byte.
  void leaveFreeKB(uint64_t kilobytes) {
    // Works out how much counts as used by setting a known limit and reading the free space back,
    // then sets a new limit of that amount plus the wanted space. It measures at the moment of the
    // call, so files already written are included.
    auto& device = platform::DeviceState::instance();
    const uint64_t probeKB = 1000000;  // below the host's own free space
    device.setFreeSpaceLimitKb(platform::Volume::PhoneMemory, probeKB);
    ULARGE_INTEGER free{}, total{}, totalFree{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &free, &total, &totalFree));
    // A reading at or above the probe would mean the limit was not applied, and the unsigned
    // subtraction below could wrap.
    ASSERT_LT(free.QuadPart, probeKB * 1024);
    const uint64_t usedBytes = probeKB * 1024 - free.QuadPart;
    // Used bytes are rounded up to whole kilobytes: 9728 used bytes count as 10 KB, so asking for
    // 5000 sets a limit of 5010 and leaves 5000 KB and 512 bytes. The result falls short of the
    // request in no case and exceeds it by less than 1 KB.
    device.setFreeSpaceLimitKb(platform::Volume::PhoneMemory, (usedBytes + 1023) / 1024 + kilobytes);
  }

  platform::ManualClock clock{5000000};
  FakeVideoCamera camera;
  VideoCapture capture;
  VideoRequest request{};
  std::u16string fileName;
  // Three bytes per pixel, 230400 in all; one byte less and the capture leaves the buffer alone.
  std::vector<BYTE> thumbnailBuffer = std::vector<BYTE>(320 * 240 * 3, 0);
  std::vector<BYTE> lastFrame;
  HANDLE thumbnail = nullptr;
  HANDLE done = nullptr;
  uint64_t written = 0;
};

TEST_F(Recording, AClipIsRecordedAsideAndMovedUnderItsNameWithItsThumbnail) {
  ASSERT_EQ(start(), 0u);
  EXPECT_EQ(camera.state.load(), 3u);
  EXPECT_FALSE(camera.idle.load());
  EXPECT_EQ(camera.begins, 1);
  EXPECT_EQ(camera.preparedMode, 1u);
  // No size or time limit was requested, so the flags say both sound on and no limit.
  EXPECT_EQ(camera.record.flags, cameradriver::kRecordSoundOn + cameradriver::kRecordNoLimit);
  // The request's 512 is multiplied by 1000 on its way to the driver.
  EXPECT_EQ(camera.record.bitRate, 512000u);
  EXPECT_EQ(camera.record.highFrameRate, 0u);
  ASSERT_NE(camera.record.frameBytes, nullptr);
  EXPECT_EQ(*camera.record.frameBytes, 320u * 240 * 3 / 2);
  EXPECT_TRUE(exists(recordingFile()));
  EXPECT_FALSE(exists(fileName)) << "the numbering must not see the clip before it is complete";
  for (DWORD i = 0; i < 10; ++i) ASSERT_TRUE(send(i * 8192, 8192));
  ASSERT_TRUE(send(0, 32, 0x11));  // the header rewritten at the end
  ASSERT_TRUE(waitWritten());
  stopAfter(2000);
  EXPECT_EQ(request.status, cameradriver::kVideoSaved);
  EXPECT_TRUE(isSet(done));
  EXPECT_TRUE(isSet(thumbnail));
  EXPECT_TRUE(camera.idle.load());
  EXPECT_EQ(camera.state.load(), 0u);
  // Still ten chunks: the rewritten header replaced bytes and did not lengthen the file.
  EXPECT_EQ(sizeOf(fileName), 10u * 8192);
  EXPECT_FALSE(exists(recordingFile()));
  EXPECT_TRUE(exists(thumbnailFile()));
  EXPECT_EQ(request.thumbnailWidth, 320u);
  EXPECT_EQ(request.thumbnailHeight, 240u);
  EXPECT_EQ(request.thumbnailLayout, 2u);
  EXPECT_EQ(thumbnailBuffer[0], 0x80);
  uint32_t seconds = 0;
  EXPECT_EQ(capture.recordedSeconds(), 2u);
  EXPECT_FALSE(capture.freeSpaceKB(&seconds)) << "free space is answered only while recording";
  // The file begins with the rewritten header.
  HANDLE file = CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  BYTE first[40] = {};
  DWORD read = 0;
  ReadFile(file, first, sizeof first, &read, nullptr);
  CloseHandle(file);
  EXPECT_EQ(first[0], 0x11);
  // Byte 32 is the first after the rewritten header and must still come from the first chunk.
  EXPECT_EQ(first[32], 0x5A);
}

// The first reason noted wins: the later User does not replace TimeLimit, which is also what the
// journal line must say.
TEST_F(Recording, TheStopIsReportedWithItsReasonStatusAndSize) {
  ASSERT_EQ(start(), 0u);
  ASSERT_TRUE(send(0, 4096));
  ASSERT_TRUE(waitWritten());
  capture.noteStopReason(RecordingStopReason::TimeLimit);
  capture.noteStopReason(RecordingStopReason::User);
  stopAfter(1000);
  EXPECT_EQ(capture.stopReason(), RecordingStopReason::TimeLimit);
  std::ifstream in(platform::journalPath());
  std::string last;
  // Reads the journal to its end and keeps the last debug line, so lines from earlier recordings
  // do not matter.
  for (std::string line; std::getline(in, line);)
    if (line.find("\"kind\":\"debug\"") != std::string::npos) last = line;
  EXPECT_NE(last.find("\"text\":\"Recording stopped: time-limit, status 0, 4096 bytes\""), std::string::npos) << last;
}

// A size limit replaces the no-limit flag and is handed to the driver unchanged, and 30 frames a
// second sets highFrameRate where 25 leaves it 0. Without a time limit nothing is armed.
TEST_F(Recording, LimitsSoundAndFrameRateReachTheRecordParameters) {
  request.sizeLimit = 300000;
  request.soundOff = 1;
  request.frameRate = 30;
  ASSERT_EQ(start(), 0u);
  EXPECT_EQ(camera.record.flags, cameradriver::kRecordSoundOff + cameradriver::kRecordSizeLimit);
  EXPECT_EQ(camera.record.sizeLimitFlag, cameradriver::kRecordSizeLimit);
  EXPECT_EQ(camera.record.sizeLimit, 300000u);
  EXPECT_EQ(camera.record.highFrameRate, 1u);
  EXPECT_EQ(camera.timeLimit, 0u);
}

TEST_F(Recording, ATimeLimitIsArmedOnTheCameraThread) {
  request.timeLimit = 12;
  ASSERT_EQ(start(), 0u);
  EXPECT_EQ(camera.timeLimit, 12u);
  // With a time limit the driver gets neither the no-limit nor the size-limit flag; the twelve
  // seconds are counted by the camera.
  EXPECT_EQ(camera.record.flags, cameradriver::kRecordSoundOn);
}

TEST_F(Recording, AStopSoonAfterTheStartWaitsForHalfASecondOfClip) {
  ASSERT_EQ(start(), 0u);
  ASSERT_TRUE(send(0, 1000));
  ASSERT_TRUE(waitWritten());
  clock.advance(200);
  std::atomic<bool> stopped{false};
  // The stop blocks, so it needs a thread of its own while this one moves the clock.
  std::thread stopper([&] {
    capture.stopRecording(camera);
    stopped.store(true);
  });
  // The stop sleeps until 500 ms of device time have passed since the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(stopped.load());
  // 200 + 299 = 499 ms, one short of the half second; the next single millisecond completes it.
  // The real sleep gives a stop that wakes too early time to show itself.
  clock.advance(299);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(stopped.load());
  clock.advance(1);
  EXPECT_TRUE(eventually([&] { return stopped.load(); }));
  // The join comes before the status is read, because request is a plain structure the other
  // thread writes to.
  stopper.join();
  EXPECT_EQ(request.status, cameradriver::kVideoSaved);
}

// The refusal must come before the driver is touched, so ends stays 0.
TEST_F(Recording, StopWithoutARecordingIsRefused) {
  EXPECT_EQ(capture.stopRecording(camera), 4u);
  EXPECT_EQ(camera.ends, 0);
}

struct SpaceCase {
  const char* name;
  uint64_t remainingKB;  // free space after the write, less what the ring still holds
  bool stops;
  DWORD status;
};

class FreeSpace : public Recording, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(FreeSpace, TheRecordingStopsAtTheSoftAndHardLimits) {
  // The recording file is opened before the space is measured, so that whatever it takes is
  // already counted as used.
  ASSERT_EQ(start(), 0u);
  // The first chunk of 1 KB is the only one pending when it is written: remaining = free KB after it - 1.
  leaveFreeKB(GetParam().remainingKB + 1 + 1);
  // For AtSoft, 2999 + 2 = 3001 KB are free here; the write takes 1 KB, and the chunk still
  // counted as pending takes another, which leaves 2999.
  ASSERT_TRUE(send(0, 1024));
  ASSERT_TRUE(waitWritten());
  // Once stopped, the writer is gone and every check it made is done.
  stopAfter(1000);
  // Compares only whether a stop was signalled, not how often.
  EXPECT_EQ(camera.stops.load() > 0, GetParam().stops);
  EXPECT_EQ(capture.stopReason(), GetParam().stops ? RecordingStopReason::LowSpace : RecordingStopReason::None);
  EXPECT_EQ(request.status, GetParam().status);
  // Between the two limits the clip is ended but kept, thumbnail included; at the hard limit both
  // files are gone.
  EXPECT_EQ(exists(fileName), GetParam().status == 0);
  EXPECT_EQ(exists(thumbnailFile()), GetParam().status == 0);
  EXPECT_FALSE(exists(recordingFile()));
  EXPECT_TRUE(isSet(done));
}

// The pairs sit on either side of each edge: 3000 KB goes on and 2999 stops, 1501 is saved and
// 1500 fails.
INSTANTIATE_TEST_SUITE_P(Thresholds, FreeSpace,
                         ::testing::Values(SpaceCase{"Plenty", 5000, false, 0},
                                           SpaceCase{"JustAboveSoft", 3000, false, 0},
                                           SpaceCase{"AtSoft", 2999, true, 0}, SpaceCase{"Soft", 2000, true, 0},
                                           SpaceCase{"AtHard", 1501, true, 0}, SpaceCase{"BelowHard", 1500, true, 3},
                                           SpaceCase{"Hard", 1000, true, 3}, SpaceCase{"None", 0, true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Free space less pending data is negative here; in unsigned arithmetic it would turn into a huge
// number and look like plenty. Even if the first write starts with a single chunk queued, 40 KB
// remain against 100 KB pending, so the outcome does not depend on thread timing.
TEST_F(Recording, MorePendingThanFreeStopsAsFailedInsteadOfWrapping) {
  ASSERT_EQ(start(), 0u);
  leaveFreeKB(100 + 40);
  // Several chunks of 100 KB are pending at the first write: pending exceeds the free space.
  AsyncDataWriter* writer = capture.writer();
  ASSERT_NE(writer, nullptr);
  // The results are not checked, as chunks may be refused once the recording is failing. For the
  // same reason the test waits for the stop signal, not for all bytes to be written.
  for (DWORD i = 0; i < 5; ++i) send(i * 100 * 1024, 100 * 1024);
  ASSERT_TRUE(eventually([&] { return camera.stops.load() > 0; }));
  stopAfter(1000);
  EXPECT_EQ(request.status, cameradriver::kVideoFailed);
  EXPECT_FALSE(exists(fileName));
}

TEST_F(Recording, AWriteErrorFailsTheClipAndLeavesNothing) {
  ASSERT_EQ(start(), 0u);
  // Less than 1 KB is left, so a chunk of 4096 bytes cannot be written in full.
  leaveFreeKB(0);
  send(0, 4096);
  ASSERT_TRUE(eventually([&] { return camera.stops.load() > 0; }));
  stopAfter(1000);
  EXPECT_EQ(capture.stopReason(), RecordingStopReason::Error);
  EXPECT_EQ(request.status, cameradriver::kVideoFailed);
  EXPECT_FALSE(exists(fileName));
  EXPECT_FALSE(exists(recordingFile()));
  EXPECT_FALSE(exists(thumbnailFile()));
}

TEST_F(Recording, AClipFillingALargeVolumeStopsAtTheSoftLimitThoughTheVolumeIsAskedSeldom) {
  // Far from the limit the volume is asked only every few megabytes; the clip's own bytes are counted meanwhile.
  constexpr uint64_t kFreeKB = 40 * 1024;
  constexpr DWORD kChunk = 128 * 1024;
  ASSERT_EQ(start(), 0u);
  leaveFreeKB(kFreeKB);
  DWORD offset = 0;
  // The second condition ends the loop after 320 chunks, 40 MB, if no stop comes; the assertion
  // after it then fails instead of the test running on.
  while (camera.stops.load() == 0 && offset < kFreeKB * 1024) {
    send(offset, kChunk);
    offset += kChunk;
    // Waiting after each chunk keeps at most one chunk pending, which the bounds below depend on.
    ASSERT_TRUE(waitWritten());
  }
  ASSERT_GT(camera.stops.load(), 0);
  EXPECT_EQ(capture.stopReason(), RecordingStopReason::LowSpace);
  // Stopped at the first write that left no more than the soft limit (the chunk being written still counted as
  // pending): within one chunk of it, give or take the rounding to kilobytes.
  const uint64_t writtenKB = capture.recordedSize() / 1024;
  EXPECT_GE(writtenKB + 1, kFreeKB - VideoCapture::kSoftLimitKB - kChunk / 1024);
  // The write before the last still left more than the soft limit with its own 128 KB pending, so
  // one further chunk cannot carry the clip beyond the starting space less that limit.
  EXPECT_LE(writtenKB, kFreeKB - VideoCapture::kSoftLimitKB + 1);
  stopAfter(1000);
  EXPECT_EQ(request.status, cameradriver::kVideoSaved);
  EXPECT_TRUE(exists(fileName));
}

TEST_F(Recording, SpaceTakenByAnotherWriterIsNoticedWithinASecond) {
  ASSERT_EQ(start(), 0u);
  ASSERT_TRUE(send(0, 1024));
  ASSERT_TRUE(waitWritten());
  // Another program fills the volume; the next reading of the volume stops the recording.
  leaveFreeKB(1000);
  // No device time has passed since the space shrank, so this chunk need not notice it, and the
  // test does not say whether it does.
  ASSERT_TRUE(send(1024, 1024));
  ASSERT_TRUE(waitWritten());
  // Makes the next reading due by time alone, as these small chunks are far too few to bring it
  // about by size.
  clock.advance(VideoCapture::kSpaceCheckMs);
  ASSERT_TRUE(send(2048, 1024));
  ASSERT_TRUE(eventually([&] { return camera.stops.load() > 0; }));
  stopAfter(1000);
  EXPECT_EQ(request.status, cameradriver::kVideoFailed);
}

TEST_F(Recording, ThePolicyDisablingTheCameraStopsWithStatus7) {
  ASSERT_EQ(start(), 0u);
  ASSERT_TRUE(send(0, 1024));
  ASSERT_TRUE(waitWritten());
  // The policy changes in the middle of the recording; the chunk sent next gives the writer a
  // reason to look at it.
  camera.disabled.store(true);
  send(1024, 1024);
  ASSERT_TRUE(eventually([&] { return camera.stops.load() > 0; }));
  stopAfter(1000);
  EXPECT_EQ(capture.stopReason(), RecordingStopReason::Policy);
  EXPECT_EQ(request.status, cameradriver::kVideoDisabled);
  EXPECT_FALSE(exists(fileName));
}

TEST_F(Recording, AnExistingFileIsNeverReplaced) {
  // CREATE_NEW fails if the name is taken, so the test itself proves the file was not there
  // before.
  HANDLE file = CreateFileW(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD out = 0;
  WriteFile(file, "old", 3, &out, nullptr);
  // Closed before the start, because the handle shares nothing: while it was open, any other
  // opening would fail for that reason and not because the file exists.
  CloseHandle(file);
  EXPECT_EQ(start(), 3u);
  EXPECT_EQ(camera.state.load(), 0u);
  EXPECT_TRUE(camera.idle.load());
  EXPECT_EQ(sizeOf(fileName), 3u);
  EXPECT_FALSE(exists(recordingFile()));
}

// A missing picture does not fail the clip. The thumbnail event stays unset, so nobody is told of
// a frame that was not delivered.
TEST_F(Recording, NoLastFrameGivesNeitherThumbnailFrameNorFile) {
  camera.record.lastFrame = nullptr;
  ASSERT_EQ(start(), 0u);
  ASSERT_TRUE(send(0, 4096));
  ASSERT_TRUE(waitWritten());
  stopAfter(1000);
  EXPECT_EQ(request.status, cameradriver::kVideoSaved);
  EXPECT_TRUE(exists(fileName));
  EXPECT_FALSE(isSet(thumbnail));
  EXPECT_FALSE(exists(thumbnailFile()));
}

TEST_F(Recording, AThumbnailBufferTooSmallIsLeftAlone) {
  // One byte short of 230400. The caller's buffer and event are skipped, yet the thumbnail file is
  // still written, as it does not depend on that buffer.
  request.thumbnailBufferSize = 320 * 240 * 3 - 1;
  ASSERT_EQ(start(), 0u);
  ASSERT_TRUE(send(0, 4096));
  ASSERT_TRUE(waitWritten());
  stopAfter(1000);
  EXPECT_FALSE(isSet(thumbnail));
  EXPECT_EQ(thumbnailBuffer[0], 0);
  EXPECT_TRUE(exists(thumbnailFile()));
}

TEST_F(Recording, TheVideoCallSensorsThumbnailLeavesTheDriversFrameAlone) {
  camera.sensorIndex = 1;
  // The driver's frame is exactly width x height x 3 / 2 bytes: a conversion in place would run past its end.
  std::vector<BYTE> exact(320 * 240 * 3 / 2, 0x70);
  camera.record.lastFrame = exact.data();
  ASSERT_EQ(start(), 0u);
  ASSERT_TRUE(send(0, 4096));
  ASSERT_TRUE(waitWritten());
  stopAfter(1000);
  EXPECT_TRUE(exists(thumbnailFile()));
  // ASSERT ends the test at the first changed byte, where EXPECT could report as many as 115200
  // failures.
  for (BYTE b : exact) ASSERT_EQ(b, 0x70);
}

TEST_F(Recording, ALockedFocusIsCancelledAndARunningFocusRefusesTheRecording) {
  // Focus 1 refuses with 2 before any parameter reaches the driver. Focus 2 is cancelled and the
  // recording goes ahead, using the same request that was refused before.
  camera.focus = 1;
  EXPECT_EQ(capture.captureVideo(camera, &request, thumbnail, done), 2u);
  EXPECT_EQ(camera.recordParamsSet, 0);
  camera.focus = 2;
  ASSERT_EQ(start(), 0u);
  EXPECT_EQ(camera.focusCancels, 1);
}

TEST_F(Recording, ADriverRefusingTheParametersFailsWithoutAFile) {
  camera.recordParamsOk = false;
  EXPECT_EQ(start(), 3u);
  EXPECT_FALSE(exists(recordingFile()));
  EXPECT_EQ(camera.state.load(), 0u);
}

TEST_F(Recording, AStreamThatNeverBeganEndsAsFailed) {
  // Called without recordingBegun(), which leaves the recording prepared but not running.
  // beginFailed() must still set the done event, or a caller waiting on it would not wake.
  ASSERT_EQ(capture.captureVideo(camera, &request, thumbnail, done), 0u);
  capture.beginFailed(camera);
  EXPECT_EQ(request.status, cameradriver::kVideoFailed);
  EXPECT_TRUE(isSet(done));
  EXPECT_TRUE(camera.idle.load());
  EXPECT_FALSE(exists(recordingFile()));
}

struct ThumbnailCase {
  const char* name;
  const char16_t* clip;
  const char16_t* thumbnail;  // null: none
};

class ThumbnailNames : public ::testing::TestWithParam<ThumbnailCase> {};

TEST_P(ThumbnailNames, OnlyA3gpNameGetsAThumbnailBesideIt) {
  std::u16string name;
  const bool made = VideoCapture::thumbnailName(GetParam().clip, &name);
  EXPECT_EQ(made, GetParam().thumbnail != nullptr);
  // The name is compared only where one is expected; for a refused clip only the result counts.
  if (GetParam().thumbnail) EXPECT_EQ(name, GetParam().thumbnail);
}

// The extension is matched in either case but written in lower case, so CLIP.3GP gives CLIP.thm. A
// bare .3gp is refused because no name stands before the dot, and ShortName has fewer characters
// than an extension needs.
INSTANTIATE_TEST_SUITE_P(
    Names, ThumbnailNames,
    ::testing::Values(ThumbnailCase{"Numbered", u"\\DCIM\\100TAVLO\\MOV_0001.3gp", u"\\DCIM\\100TAVLO\\MOV_0001.thm"},
                      ThumbnailCase{"UpperCase", u"\\A\\CLIP.3GP", u"\\A\\CLIP.thm"},
                      ThumbnailCase{"NoExtension", u"\\Dir\\clip", nullptr},
                      ThumbnailCase{"ShortName", u"\\Dir\\ab", nullptr},
                      ThumbnailCase{"OtherExtension", u"\\Dir\\clip.mp4", nullptr},
                      ThumbnailCase{"OnlyExtension", u"\\Dir\\.3gp", nullptr}, ThumbnailCase{"Empty", u"", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
  const char* name;
  uint32_t index, sensor;
  bool widescreen;
  uint32_t width, height;
};

class VideoSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(VideoSizes, IndexSensorAndAspectGiveTheClipSize) {
  uint32_t w = 0, h = 0;
  VideoCapture::videoSize(GetParam().index, GetParam().sensor, GetParam().widescreen, &w, &h);
  EXPECT_EQ(w, GetParam().width);
  EXPECT_EQ(h, GetParam().height);
}

// The wide heights here are five eighths of the width, rounded up to a multiple of 16: 320 gives
// 200, then 208. On sensor 1 index 3 gives 320 x 240 instead of 640 x 480.
INSTANTIATE_TEST_SUITE_P(
    Sizes, VideoSizes,
    ::testing::Values(SizeCase{"Vga", 3, 0, false, 640, 480}, SizeCase{"Qvga", 2, 0, false, 320, 240},
                      SizeCase{"Qcif", 1, 0, false, 176, 144}, SizeCase{"VgaWide", 3, 0, true, 640, 400},
                      SizeCase{"QvgaWide", 2, 0, true, 320, 208}, SizeCase{"QcifWide", 1, 0, true, 176, 112},
                      SizeCase{"VideoCallVga", 3, 1, false, 320, 240},
                      SizeCase{"VideoCallQcif", 1, 1, false, 176, 144}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
