// Recording through the driver wrapper against the stand-in driver: the wrapper's refusals, and the stop paths
// the camera thread runs (the time limit with its 800 ms, the driver's own stop request, the size-limit
// callback), each ending the clip and setting the done event. The chunks are sent through the frame callback of
// the begin record, as the driver would.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "CameraTestDevice.h"
#include "camera/CameraDax.h"
#include "camera/VideoCapture.h"
#include "camera/VideoRequest.h"

namespace {

class CameraDaxVideoTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::setDeviceClock(&m_clock);
    m_driver = fakeDriver(u"DaxCameraEmu");
    ASSERT_NE(m_driver, nullptr);
    m_driver->reset();
    CreateDirectoryW(u"\\Clips", nullptr);
    static int serial = 0;
    // The first test gets MOV_A001.3gp, the next MOV_B001.3gp, so a clip left by one test is not
    // taken by clipSaved() for the next one's; the letters start again after 26 tests.
    m_name = u"\\Clips\\MOV_" + std::u16string(1, static_cast<char16_t>(u'A' + serial++ % 26)) + u"001.3gp";
    m_camera = std::make_unique<CameraDax>();
    m_camera->setVideoCapturePath(new VideoCapture());
    ASSERT_EQ(m_camera->init(), CAM_OK);
    // Manual reset, so done() can look at the event repeatedly without using up the signal.
    m_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_request.fileName = m_name.c_str();
    m_request.bitRate = 512;
    m_request.frameRate = 25;
  }
  void TearDown() override {
    // The camera goes first because it was handed the event and the file name; only then are the
    // handle closed and the files deleted.
    m_camera->Deinit();
    m_camera.reset();
    CloseHandle(m_done);
    DeleteFileW(m_name.c_str());
    std::u16string thumbnail;
    if (VideoCapture::thumbnailName(m_name.c_str(), &thumbnail)) DeleteFileW(thumbnail.c_str());
    platform::setDeviceClock(nullptr);
  }

  // Starts a recording and waits until the camera thread has begun the stream.
  void record() {
    ASSERT_EQ(m_camera->captureVideo(&m_request, nullptr, m_done), CAM_OK);
    ASSERT_TRUE(eventually([&] {
      std::lock_guard guard(m_driver->mutex);
      return m_driver->beginCalls == 1;
    }));
    settle();
  }
  void chunk(DWORD offset, DWORD size) {
    std::vector<BYTE> data(size, 0x33);
    CameraFrameCallback callback = nullptr;
    {
      std::lock_guard guard(m_driver->mutex);
      callback = m_driver->lastBegin.frameCallback;
    }
    ASSERT_NE(callback, nullptr);
    callback(data.data(), size, offset);
  }
  bool done() { return WaitForSingleObject(m_done, 0) == WAIT_OBJECT_0; }
  bool clipSaved() { return GetFileAttributesW(m_name.c_str()) != INVALID_FILE_ATTRIBUTES; }
  RecordingStopReason stopReason() { return m_camera->videoCapturePath()->stopReason(); }

  platform::ManualClock m_clock{7000000};
  FakeDriverControl* m_driver = nullptr;
  std::unique_ptr<CameraDax> m_camera;
  VideoRequest m_request{};
  std::u16string m_name;
  HANDLE m_done = nullptr;
};

TEST_F(CameraDaxVideoTest, TheWrapperRefusesWhatItCannotRecord) {
  EXPECT_EQ(m_camera->captureVideo(nullptr, nullptr, m_done), CAM_BAD_ARGUMENT);
  EXPECT_EQ(m_camera->captureVideo(&m_request, nullptr, nullptr), CAM_BAD_ARGUMENT);
  VideoRequest unnamed{};
  EXPECT_EQ(m_camera->captureVideo(&unnamed, nullptr, m_done), CAM_BAD_ARGUMENT);
  EXPECT_EQ(m_camera->captureVideoStop(RecordingStopReason::User), CAM_BAD_ARGUMENT);
  ASSERT_EQ(m_camera->OpenOverlayVF(0x0F000F, 80, 0, 640, 480), CAM_OK);
  EXPECT_EQ(m_camera->captureVideo(&m_request, nullptr, m_done), CAM_BUSY);
  m_camera->CloseOverlayVF();
  uint32_t kilobytes = 0;
  EXPECT_EQ(m_camera->getFreeSpaceKB(&kilobytes), CAM_FAILED);
}

TEST_F(CameraDaxVideoTest, TheTimeLimitStopsTheRecording800msAfterIt) {
  m_request.timeLimit = 2;
  record();
  chunk(0, 4096);
  uint32_t kilobytes = 0;
  EXPECT_EQ(m_camera->getFreeSpaceKB(&kilobytes), CAM_OK);
  m_clock.advance(2799);
  settle();
  EXPECT_FALSE(done());
  EXPECT_TRUE(m_camera->isBusy());
  m_clock.advance(1);
  EXPECT_TRUE(eventually([&] { return done(); }));
  EXPECT_EQ(m_request.status, cameradriver::kVideoSaved);
  EXPECT_TRUE(clipSaved());
  uint32_t seconds = 0;
  m_camera->getRecordedTime(&seconds);
  EXPECT_EQ(seconds, 2u);
  EXPECT_EQ(stopReason(), RecordingStopReason::TimeLimit);
  uint32_t bytes = 0;
  m_camera->getRecordedSize(&bytes);
  EXPECT_EQ(bytes, 4096u);
}

TEST_F(CameraDaxVideoTest, TheDriversStopRequestEndsTheRecording) {
  record();
  chunk(0, 4096);
  m_clock.advance(1000);
  HANDLE request = CreateEventW(nullptr, FALSE, FALSE, u"CameraRecordStopByCameraAPP");
  SetEvent(request);
  EXPECT_TRUE(eventually([&] { return done(); }));
  CloseHandle(request);
  EXPECT_EQ(stopReason(), RecordingStopReason::DriverRequest);
  EXPECT_EQ(m_request.status, cameradriver::kVideoSaved);
  EXPECT_TRUE(clipSaved());
  EXPECT_FALSE(m_camera->isBusy());
}

TEST_F(CameraDaxVideoTest, TheSizeLimitCallbackEndsTheRecording) {
  m_request.sizeLimit = 100000;
  record();
  chunk(0, 4096);
  m_clock.advance(1000);
  RecordParams& record = m_camera->recordParams();
  ASSERT_NE(record.recordCallback, nullptr);
  record.recordCallback(cameradriver::kRecordCallbackSizeLimit, cameradriver::kRecordCallbackSizeLimitReached);
  EXPECT_TRUE(eventually([&] { return done(); }));
  EXPECT_EQ(stopReason(), RecordingStopReason::SizeLimit);
  EXPECT_EQ(m_request.status, cameradriver::kVideoSaved);
}

TEST_F(CameraDaxVideoTest, ARecordingThatGotNoDataEndsAsFailedWithoutAFile) {
  record();
  m_clock.advance(1000);
  EXPECT_EQ(m_camera->captureVideoStop(RecordingStopReason::User), CAM_OK);
  EXPECT_TRUE(eventually([&] { return done(); }));
  EXPECT_EQ(stopReason(), RecordingStopReason::User);
  EXPECT_EQ(m_request.status, cameradriver::kVideoFailed);
  EXPECT_FALSE(clipSaved());
}

TEST_F(CameraDaxVideoTest, TheFirstReasonGivenIsKept) {
  record();
  chunk(0, 4096);
  m_clock.advance(1000);
  // The user's stop and the suspension that follows before the camera thread has ended the clip.
  EXPECT_EQ(m_camera->captureVideoStop(RecordingStopReason::User), CAM_OK);
  m_camera->SuspendDriver();
  EXPECT_TRUE(eventually([&] { return done(); }));
  EXPECT_EQ(stopReason(), RecordingStopReason::User);
  m_camera->ResumeDriver();
}

TEST_F(CameraDaxVideoTest, ASuspensionWhileRecordingStopsIt) {
  record();
  chunk(0, 4096);
  m_clock.advance(1000);
  m_camera->SuspendDriver();
  EXPECT_TRUE(eventually([&] { return done(); }));
  EXPECT_EQ(stopReason(), RecordingStopReason::Suspension);
  EXPECT_EQ(m_request.status, cameradriver::kVideoSaved);
  m_camera->ResumeDriver();
}

TEST_F(CameraDaxVideoTest, ADriverThatDoesNotBeginEndsTheRecordingAsFailed) {
  {
    std::lock_guard guard(m_driver->mutex);
    m_driver->beginResult = FALSE;
  }
  ASSERT_EQ(m_camera->captureVideo(&m_request, nullptr, m_done), CAM_OK);
  EXPECT_TRUE(eventually([&] { return done(); }));
  EXPECT_EQ(stopReason(), RecordingStopReason::Error);
  EXPECT_EQ(m_request.status, cameradriver::kVideoFailed);
  EXPECT_FALSE(m_camera->isBusy());
}

}  // namespace
