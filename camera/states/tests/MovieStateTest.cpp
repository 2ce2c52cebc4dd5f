// The movie screen against a scriptable camera: start and stop of a recording with the keys, the limits put into
// the request, the end of the clip and the screen's own clip buffers.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "PhotoTestSupport.h"
#include "app/SoundMuter.h"
#include "platform/cameracapture.h"
#include "platform/sound.h"
#include "runtime/KeyManager.h"
#include "settings/Settings.h"
#include "states/MovieState.h"
#include "states/StateManager.h"
#include "storage/DCIM.h"
#include "ui/DialogBox.h"

namespace {

std::mutex s_soundLock;
std::vector<uint32_t> s_movieSounds;

void recordMovieSound(uint32_t id) {
  std::lock_guard lock(s_soundLock);
  s_movieSounds.push_back(id);
}

// The camera, with recording: the request is kept until the test ends the clip as the camera thread would.
class RecordingCamera : public FakeCamera {
 public:
  uint32_t captureVideo(VideoRequest* request, HANDLE thumbnailEvent, HANDLE doneEvent) override {
    ++captures;
    if (videoAnswer != CAM_OK) return videoAnswer;
    m_request = request;
    m_thumbnail = thumbnailEvent;
    m_done = doneEvent;
    copy = *request;
    fileName = request->fileName ? request->fileName : u"";
    recording = true;
    return CAM_OK;
  }
  uint32_t captureVideoStop() override {
    ++stops;
    return recording ? CAM_OK : CAM_BAD_ARGUMENT;
  }
  bool isBusy() override { return recording || FakeCamera::isBusy(); }
  uint32_t setVideoResolution(uint32_t index) override {
    videoResolution = index;
    return CAM_OK;
  }
  // The last frame and the done event, with the given status.
  void endClip(DWORD status) {
    if (!m_request) return;
    m_request->status = status;
    if (status == 0 && m_request->thumbnailBuffer) {
      m_request->thumbnailWidth = 320;
      m_request->thumbnailHeight = 240;
      m_request->thumbnailLayout = 2;
      SetEvent(m_thumbnail);
    }
    recording = false;
    m_request = nullptr;
    SetEvent(m_done);
  }

  uint32_t videoAnswer = CAM_OK;
  int captures = 0;
  int stops = 0;
  bool recording = false;
  uint32_t videoResolution = 0;
  VideoRequest copy{};
  std::u16string fileName;

 private:
  VideoRequest* m_request = nullptr;
  HANDLE m_thumbnail = nullptr;
  HANDLE m_done = nullptr;
};

class MovieStateTest : public PhotoFixture {
 protected:
  void SetUp() override {
    PhotoFixture::SetUp();
    {
      std::lock_guard lock(s_soundLock);
      s_movieSounds.clear();
    }
    MovieState::setSoundPlayer(&recordMovieSound);
    setSetting(PROPERTY_VIDEO_FOCUS, 2);  // infinite: no focus before recording
    setSetting(PROPERTY_GEN_SELF_TIMER, 0);
    setSetting(PROPERTY_GEN_AUTO_REVIEW, 1);
    setSetting(PROPERTY_VIDEO_ASPECT_RATIO, 0);
    setSetting(PROPERTY_VIDEO_RESOLUTION, 1);
    setSetting(PROPERTY_VIDEO_SHOOT_MODE, 0);
    setSetting(PROPERTY_VIDEO_MIC, 0);
    setSetting(PROPERTY_GEN_SAVE_TO, 0);
    waveOutSetVolume(nullptr, 0x80008000);
  }
  void TearDown() override {
    onEventThread([&] { videoCamera.endClip(3); });
    clearStates();
    MovieState::setSoundPlayer(nullptr);
    SoundMuter::destroy();
    PhotoFixture::TearDown();
  }
  void open() {
    onEventThread([&] {
      movie = new MovieState(&videoCamera);
      StateManager::GetInstance()->PushState(movie);
    });
  }
  void key(UINT code, char how) {
    onEventThread([&] {
      if (how == 'd') movie->onKeyDown(code);
      if (how == 'u') movie->onKeyUp(code);
    });
  }
  // Full press, then the focus ends as the camera thread would, and the recording starts.
  void startRecording() {
    key(MovieState::kKeyFullPress, 'd');
    onEventThread([&] { videoCamera.completeFocus(true); });
    ASSERT_TRUE(eventually([&] { return movie->recordState() == MovieState::RECORDING; }));
    ASSERT_EQ(query<uint32_t>([&] { return movie->recordState(); }), uint32_t{MovieState::RECORDING});
    ASSERT_EQ(query<int>([&] { return videoCamera.captures; }), 1);
  }
  static DWORD volume() {
    DWORD value = 0;
    waveOutGetVolume(nullptr, &value);
    return value;
  }

  RecordingCamera videoCamera;
  MovieState* movie = nullptr;
};

TEST_F(MovieStateTest, AFullPressRecordsAndTheNextOneStops) {
  open();
  startRecording();
  const VideoRequest request = query<VideoRequest>([&] { return videoCamera.copy; });
  EXPECT_EQ(request.kind, cameradriver::kVideoKindClip);
  EXPECT_EQ(request.bitRate, 512u);
  EXPECT_EQ(request.frameRate, 25u);
  EXPECT_EQ(request.soundOff, 0u);
  EXPECT_EQ(request.sizeLimit, 0u);
  EXPECT_GT(request.timeLimit, 0u);
  EXPECT_LE(request.timeLimit, MovieState::kMaxTimeLimitSeconds);
  EXPECT_EQ(request.thumbnailBufferSize, 320u * 240 * 3);
  EXPECT_EQ(query<uint32_t>([&] { return videoCamera.videoResolution; }), 2u);
  EXPECT_NE(query<std::u16string>([&] { return videoCamera.fileName; }).find(u"MOV_0001.3gp"), std::u16string::npos);
  key(MovieState::kKeyFullPress, 'd');
  EXPECT_EQ(query<int>([&] { return videoCamera.stops; }), 1);
}

struct StopKey {
  const char* name;
  UINT key;
  char how;
};

class MovieStopKeys : public MovieStateTest, public ::testing::WithParamInterface<StopKey> {};

TEST_P(MovieStopKeys, StopARunningRecording) {
  open();
  startRecording();
  key(GetParam().key, GetParam().how);
  EXPECT_EQ(query<int>([&] { return videoCamera.stops; }), 1);
  // The menu does not open over a recording.
  EXPECT_EQ(query<State*>([] { return StateManager::GetInstance()->GetTopState(); }), movie);
}

INSTANTIATE_TEST_SUITE_P(Keys, MovieStopKeys,
                         ::testing::Values(StopKey{"FullPress", MovieState::kKeyFullPress, 'd'},
                                           StopKey{"HalfPress", MovieState::kKeyHalfPress, 'd'},
                                           StopKey{"Action", VK_RETURN, 'd'},
                                           StopKey{"BottomCorner", MovieState::kKeyMenu, 'u'}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MovieStateTest, TheVolumeIsSilencedWhileRecordingAndGivenBackWhenTheClipEnds) {
  // The user's volume is the one the settings keep.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD user = 0x80008000;
  RegSetValueExW(key, u"Volume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&user), sizeof user);
  RegCloseKey(key);
  waveOutSetVolume(nullptr, 0x40004000);
  open();
  startRecording();
  EXPECT_EQ(volume(), 0u);
  onEventThread([&] { videoCamera.endClip(0); });
  EXPECT_TRUE(eventually([&] { return volume() == 0x80008000; }));
  EXPECT_EQ(SoundMuter::instance(), nullptr);
}

TEST_F(MovieStateTest, AFinishedClipFreesItsNameAndBufferOnceThroughTheReviewAndTheLiveView) {
  open();
  startRecording();
  onEventThread([&] { videoCamera.endClip(0); });
  EXPECT_TRUE(eventually([&] { return movie->fileName() == nullptr; }));
  // The frozen frame stays up for the review time, then the live view returns and frees nothing twice.
  advance(MovieState::kReviewMs + 100);
  EXPECT_TRUE(eventually([&] { return movie->recordState() == MovieState::IDLE && movie->freezeImage() == nullptr; }));
  EXPECT_EQ(query<DialogBox*>([&] { return movie->dialog(); }), nullptr);
  // A second clip works the same way.
  onEventThread([&] { videoCamera.focusState = FOCUS_NONE; });
  key(MovieState::kKeyFullPress, 'd');
  onEventThread([&] { videoCamera.completeFocus(true); });
  EXPECT_TRUE(eventually([&] { return videoCamera.captures == 2; }));
  EXPECT_NE(query<std::u16string>([&] { return videoCamera.fileName; }).find(u"MOV_0002.3gp"), std::u16string::npos);
}

TEST_F(MovieStateTest, AFailedClipShowsTheCaptureFailedDialogAndClosingItReturnsToLiveView) {
  open();
  startRecording();
  onEventThread([&] { videoCamera.endClip(3); });
  EXPECT_TRUE(eventually([&] { return movie->dialog() != nullptr; }));
  EXPECT_EQ(query<uint32_t>([&] { return movie->errorCode(); }), uint32_t{MovieState::ERROR_CAPTURE});
  onEventThread([&] { movie->onDialogResult(0, 0, 0); });
  EXPECT_EQ(query<uint32_t>([&] { return movie->recordState(); }), uint32_t{MovieState::IDLE});
  EXPECT_EQ(query<DialogBox*>([&] { return movie->dialog(); }), nullptr);
}

TEST_F(MovieStateTest, ARefusedRecordingShowsTheDialogAndStartsNothing) {
  videoCamera.videoAnswer = CAM_FAILED;
  open();
  key(MovieState::kKeyFullPress, 'd');
  onEventThread([&] { videoCamera.completeFocus(true); });
  EXPECT_TRUE(eventually([&] { return movie->dialog() != nullptr; }));
  EXPECT_EQ(volume(), 0x80008000u);
  EXPECT_EQ(query<uint32_t>([&] { return movie->errorCode(); }), uint32_t{MovieState::ERROR_CAPTURE});
}

TEST_F(MovieStateTest, AVolumeKeySaysZoomIsNotPossibleOncePerPress) {
  open();
  key(MovieState::kKeyZoomIn, 'd');
  EXPECT_TRUE(eventually([&] { return movie->dialog() != nullptr; }));
  std::lock_guard lock(s_soundLock);
  EXPECT_EQ(std::count(s_movieSounds.begin(), s_movieSounds.end(), MovieState::kSoundLimit), 1);
}

TEST_F(MovieStateTest, APictureMessageClipIsSizeLimitedToAtMostTheFreeSpace) {
  setSetting(PROPERTY_VIDEO_SHOOT_MODE, 1);
  setSetting(PROPERTY_MAX_MMS_SIZE, 300 * 1024);
  open();
  startRecording();
  const VideoRequest request = query<VideoRequest>([&] { return videoCamera.copy; });
  uint32_t freeKB = 0;
  ASSERT_EQ(DCIM::instance()->getFreeKB(DCIM_STORAGE_PHONE, &freeKB), DCIM_OK);
  // The messaging client's largest message, scaled by its share for a clip, when it has one; else the setting.
  const uint64_t clientMax = query<uint32_t>([] { return Settings_Instance()->getMmsClientLimit(1); });
  const uint64_t ratio = query<uint32_t>([] { return Settings_Instance()->getMmsClientLimit(0); });
  const uint64_t limit = clientMax == 0 ? 300 * 1024 : ratio == 0 ? clientMax : clientMax * ratio / 100;
  EXPECT_EQ(request.sizeLimit, std::min<uint64_t>(limit, static_cast<uint64_t>(freeKB) * 1024));
  EXPECT_EQ(request.timeLimit, 0u);
  // The clip stopped at its size limit ends without a dialog.
  onEventThread([&] { videoCamera.endClip(0); });
  EXPECT_TRUE(eventually([&] { return movie->fileName() == nullptr; }));
  EXPECT_EQ(query<DialogBox*>([&] { return movie->dialog(); }), nullptr);
}

TEST_F(MovieStateTest, TheMicrophoneSettingTurnsTheSoundOff) {
  setSetting(PROPERTY_VIDEO_MIC, 1);
  setSetting(PROPERTY_VIDEO_FRAMERATE, 1);
  open();
  startRecording();
  const VideoRequest request = query<VideoRequest>([&] { return videoCamera.copy; });
  EXPECT_EQ(request.soundOff, 1u);
  EXPECT_EQ(request.frameRate, 30u);
}

TEST_F(MovieStateTest, AnEmbeddedCaptureWithoutSoundEndsWithTheClipsPathForTheCaller) {
  SHCAMERACAPTURE caller{};
  caller.cbSize = kCameraCaptureStandardSize;
  caller.Mode = 1;  // video without sound
  caller.nResolutionWidth = 320;
  caller.nResolutionHeight = 240;
  onEventThread([&] { StateManager::GetInstance()->setCaptureRequest(&caller); });
  open();
  EXPECT_EQ(settingValue(PROPERTY_VIDEO_MIC), 1u);
  EXPECT_EQ(settingValue(PROPERTY_VIDEO_RESOLUTION), 1u);
  startRecording();
  EXPECT_EQ(query<VideoRequest>([&] { return videoCamera.copy; }).soundOff, 1u);
  const std::u16string name = query<std::u16string>([&] { return videoCamera.fileName; });
  onEventThread([&] { videoCamera.endClip(0); });
  EXPECT_TRUE(eventually([&] { return StateManager::GetInstance()->GetTopState() == nullptr; }));
  EXPECT_EQ(std::u16string(caller.szFile), name);
  onEventThread([] { StateManager::GetInstance()->setCaptureRequest(nullptr); });
  movie = nullptr;
}

TEST_F(MovieStateTest, AnEmbeddedCaptureWhoseClipFailedGivesTheCallerNoPath) {
  SHCAMERACAPTURE caller{};
  caller.cbSize = kCameraCaptureStandardSize;
  caller.Mode = 2;
  onEventThread([&] { StateManager::GetInstance()->setCaptureRequest(&caller); });
  open();
  startRecording();
  onEventThread([&] { videoCamera.endClip(3); });
  EXPECT_TRUE(eventually([&] { return movie->dialog() != nullptr; }));
  EXPECT_EQ(caller.szFile[0], 0);
  onEventThread([] { StateManager::GetInstance()->setCaptureRequest(nullptr); });
}

TEST(SoundMuterTest, UnmutingWithoutAMuteTouchesNothing) {
  waveOutSetVolume(nullptr, 0x12341234);
  SoundMuter::create();
  ASSERT_NE(SoundMuter::instance(), nullptr);
  EXPECT_EQ(SoundMuter::instance()->setMuted(FALSE), S_OK);
  DWORD volume = 0;
  waveOutGetVolume(nullptr, &volume);
  EXPECT_EQ(volume, 0x12341234u);
  SoundMuter::destroy();
  EXPECT_EQ(SoundMuter::instance(), nullptr);
}

TEST(SoundMuterTest, TheUsersVolumeSettingIsWhatComesBack) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD user = 0x66666666;
  RegSetValueExW(key, u"Volume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&user), sizeof user);
  waveOutSetVolume(nullptr, 0x11111111);
  SoundMuter::create();
  SoundMuter* muter = SoundMuter::instance();
  ASSERT_EQ(muter->setMuted(TRUE), S_OK);
  DWORD volume = 1;
  waveOutGetVolume(nullptr, &volume);
  EXPECT_EQ(volume, 0u);
  // A second mute must not save the silence as the user's volume.
  EXPECT_EQ(muter->setMuted(TRUE), S_OK);
  EXPECT_EQ(muter->setMuted(FALSE), S_OK);
  waveOutGetVolume(nullptr, &volume);
  EXPECT_EQ(volume, user);
  EXPECT_FALSE(muter->isMuted());
  SoundMuter::destroy();
  RegDeleteValueW(key, u"Volume");
  RegCloseKey(key);
}

}  // namespace
