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
#include "states/CaptureReviewState.h"
#include "states/MovieState.h"
#include "states/PopupState.h"
#include "states/StateManager.h"
#include "storage/DCIM.h"
#include "ui/DialogBox.h"
#include "ui/FreezeImage.h"

namespace {

// The screen is handed a plain function with no context, so the list it fills has to stand at
// namespace scope. The lock lets a screen on the event thread add an id while the test's thread
// clears or counts the list.
std::mutex s_soundLock;
std::vector<uint32_t> s_movieSounds;

void recordMovieSound(uint32_t id) {
  std::lock_guard lock(s_soundLock);
  s_movieSounds.push_back(id);
}

// A test opens the screen, starts a clip with startRecording(), then plays the camera's part with
// endClip(). The screen gets videoCamera, not the base fixture's camera. Since videoCamera is a
// member, the screens must be gone before the fixture is destroyed, which clearStates() in
// TearDown() sees to.
class MovieStateTest : public PhotoFixture {
 protected:
  void SetUp() override {
    // The base comes first: the settings and the event thread used below belong to it.
    PhotoFixture::SetUp();
    {
      std::lock_guard lock(s_soundLock);
      // The list outlives a single test, so it is emptied before the recorder is installed.
      s_movieSounds.clear();
    }
    MovieState::setSoundPlayer(&recordMovieSound);
    setSetting(PROPERTY_VIDEO_FOCUS, 2);  // infinite: no focus before recording
    setSetting(PROPERTY_GEN_SELF_TIMER, 0);
    // For this setting 0 is on and 1 is off. With 1 a finished clip stays on the movie screen as a
    // frozen frame, and no review is pushed over it.
    setSetting(PROPERTY_GEN_AUTO_REVIEW, 1);
    setSetting(PROPERTY_VIDEO_ASPECT_RATIO, 0);
    setSetting(PROPERTY_VIDEO_RESOLUTION, 1);
    setSetting(PROPERTY_VIDEO_SHOOT_MODE, 0);
    setSetting(PROPERTY_VIDEO_MIC, 0);
    setSetting(PROPERTY_GEN_SAVE_TO, 0);
    // The low word is the left channel and the high word the right, so this is about half volume
    // on both. The refused recording later compares against this value.
    waveOutSetVolume(nullptr, 0x80008000);
  }
  void TearDown() override {
    // A clip still running is ended while its screen exists, because endClip() writes the status
    // into the request the screen owns. With no clip running it returns at once.
    onEventThread([&] { videoCamera.endClip(3); });
    clearStates();
    MovieState::setSoundPlayer(nullptr);
    // instance() is shared by the whole process, so a muter left by one test would be met by the
    // next.
    SoundMuter::destroy();
    PhotoFixture::TearDown();
  }
  // The screen stack deletes the screen when it is popped, so movie is just a borrowed pointer.
  // Tests in which the screen goes away by itself set it to null afterwards.
  void open() {
    onEventThread([&] {
      movie = new MovieState(&videoCamera);
      StateManager::GetInstance()->PushState(movie);
    });
  }
  // 'd' is a press and 'u' a release; another letter sends nothing. The screen is called directly,
  // so it gets the key whether or not it is on top of the stack.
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
    // The state is polled because the recording need not have begun when the call above returns.
    ASSERT_TRUE(eventually([&] { return movie->recordState() == MovieState::RECORDING; }));
    ASSERT_EQ(query<uint32_t>([&] { return movie->recordState(); }), uint32_t{MovieState::RECORDING});
    // The count of exactly one makes this helper fit for the first clip of a test. Tests with a
    // second clip repeat the steps by hand and wait for a count of 2.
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
  // captureVideo() copied the request when the clip started, so the values are read here without
  // touching the screen's own structure.
  const VideoRequest request = query<VideoRequest>([&] { return videoCamera.copy; });
  EXPECT_EQ(request.kind, cameradriver::kVideoKindClip);
  EXPECT_EQ(request.bitRate, 512u);
  EXPECT_EQ(request.frameRate, 25u);
  EXPECT_EQ(request.soundOff, 0u);
  // In shoot mode 0 the clip is bounded by time and not by size; the picture-message test below
  // expects the reverse.
  EXPECT_EQ(request.sizeLimit, 0u);
  EXPECT_GT(request.timeLimit, 0u);
  EXPECT_LE(request.timeLimit, MovieState::kMaxTimeLimitSeconds);
  // Three bytes for each pixel of a 320 by 240 frame, 230400 bytes in total.
  EXPECT_EQ(request.thumbnailBufferSize, 320u * 240 * 3);
  // The resolution setting and the camera's index are numbered differently: SetUp() stored 1 and
  // the camera is given 2.
  EXPECT_EQ(query<uint32_t>([&] { return videoCamera.videoResolution; }), 2u);
  EXPECT_NE(query<std::u16string>([&] { return videoCamera.fileName; }).find(u"MOV_0001.3gp"), std::u16string::npos);
  key(MovieState::kKeyFullPress, 'd');
  // captureVideoStop() just counts and notes the reason, so the clip is still running here and
  // TearDown() ends it.
  EXPECT_EQ(query<int>([&] { return videoCamera.stops; }), 1);
}

TEST_F(MovieStateTest, TheScreenClosedWhileRecordingStopsItAsClosing) {
  open();
  startRecording();
  // Both calls share one run on the event thread, so nothing comes between the end of the screen
  // and the camera letting go of its request. Without forgetClip(), the endClip(3) in TearDown()
  // would write into a request whose owner is gone.
  onEventThread([&] {
    StateManager::GetInstance()->PopAllStates();
    videoCamera.forgetClip();
  });
  movie = nullptr;
  EXPECT_EQ(query<std::vector<RecordingStopReason>>([&] { return videoCamera.stopReasons; }),
            std::vector<RecordingStopReason>{RecordingStopReason::Closing});
}

// The letter in how is the one key() takes. The menu corner acts on its release, the other keys on
// their press.
struct StopKey {
  const char* name;
  UINT key;
  char how;
};

class MovieStopKeys : public MovieStateTest, public ::testing::WithParamInterface<StopKey> {};

TEST_P(MovieStopKeys, StopARunningRecording) {
  open();
  startRecording();
  // A single event must be enough. The full press from startRecording() was not released, so the
  // first case sends a second press in a row, and the corner case sends a release without a press.
  key(GetParam().key, GetParam().how);
  EXPECT_EQ(query<int>([&] { return videoCamera.stops; }), 1);
  EXPECT_EQ(query<std::vector<RecordingStopReason>>([&] { return videoCamera.stopReasons; }),
            std::vector<RecordingStopReason>{RecordingStopReason::User});
  // The menu does not open over a recording.
  EXPECT_EQ(query<State*>([] { return StateManager::GetInstance()->GetTopState(); }), movie);
}

// The generator turns the name into the end of the test's name, such as "/Action", so names must
// be unique and made of letters, digits or underscores.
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
  // The device volume is made different from the stored setting on purpose. Getting 0x40004000
  // back would mean the muter restored what it found, while 0x80008000 shows that it took the
  // setting.
  waveOutSetVolume(nullptr, 0x40004000);
  open();
  startRecording();
  EXPECT_EQ(volume(), 0u);
  onEventThread([&] { videoCamera.endClip(0); });
  // The volume returns when the screen handles the done event, which may be after endClip() has
  // returned, hence the polling.
  EXPECT_TRUE(eventually([&] { return volume() == 0x80008000; }));
  EXPECT_EQ(SoundMuter::instance(), nullptr);
}

TEST_F(MovieStateTest, AFinishedClipFreesItsNameAndBufferOnceThroughTheReviewAndTheLiveView) {
  open();
  startRecording();
  // Status 0 makes the camera fill in the 320 by 240 last frame and signal it before the done
  // event.
  onEventThread([&] { videoCamera.endClip(0); });
  // A null name is the sign that the screen has dealt with the finished clip, so these tests wait
  // for it before looking further.
  EXPECT_TRUE(eventually([&] { return movie->fileName() == nullptr; }));
  // The frozen frame stays up for the review time, then the live view returns and frees nothing twice.
  advance(MovieState::kReviewMs + 100);
  EXPECT_TRUE(eventually([&] { return movie->recordState() == MovieState::IDLE && movie->freezeImage() == nullptr; }));
  EXPECT_EQ(query<DialogBox*>([&] { return movie->dialog(); }), nullptr);
  // A second clip works the same way.
  onEventThread([&] { videoCamera.focusState = FOCUS_NONE; });
  // The focus state had to be reset first, since the camera still held the one left by the first
  // clip. startRecording() cannot be used again because it insists on a single capture.
  key(MovieState::kKeyFullPress, 'd');
  onEventThread([&] { videoCamera.completeFocus(true); });
  EXPECT_TRUE(eventually([&] { return videoCamera.captures == 2; }));
  // The number moved on from 0001 although this camera never writes a file.
  EXPECT_NE(query<std::u16string>([&] { return videoCamera.fileName; }).find(u"MOV_0002.3gp"), std::u16string::npos);
}

TEST_F(MovieStateTest, AFailedClipShowsTheCaptureFailedDialogAndClosingItReturnsToLiveView) {
  open();
  startRecording();
  // With a status other than 0 the camera delivers no last frame, just the done event.
  onEventThread([&] { videoCamera.endClip(3); });
  EXPECT_TRUE(eventually([&] { return movie->dialog() != nullptr; }));
  EXPECT_EQ(query<uint32_t>([&] { return movie->errorCode(); }), uint32_t{MovieState::ERROR_CAPTURE});
  onEventThread([&] { movie->onDialogResult(0, 0, 0); });
  EXPECT_EQ(query<uint32_t>([&] { return movie->recordState(); }), uint32_t{MovieState::IDLE});
  EXPECT_EQ(query<DialogBox*>([&] { return movie->dialog(); }), nullptr);
}

TEST_F(MovieStateTest, ARefusedRecordingShowsTheDialogAndStartsNothing) {
  // Set before the screen exists, so the event thread cannot be reading it meanwhile. The camera
  // then counts the attempt but keeps no request and does not report itself as recording.
  videoCamera.videoAnswer = CAM_FAILED;
  open();
  key(MovieState::kKeyFullPress, 'd');
  onEventThread([&] { videoCamera.completeFocus(true); });
  EXPECT_TRUE(eventually([&] { return movie->dialog() != nullptr; }));
  // This would read 0 if the failed start had left the sound silenced.
  EXPECT_EQ(volume(), 0x80008000u);
  EXPECT_EQ(query<uint32_t>([&] { return movie->errorCode(); }), uint32_t{MovieState::ERROR_CAPTURE});
}

TEST_F(MovieStateTest, AVolumeKeySaysZoomIsNotPossibleInANoticeThatClosesItself) {
  open();
  key(MovieState::kKeyZoomIn, 'd');
  // Gives 0 when the top screen is not a popup, so a missing notice shows up as a wrong number and
  // not as a crash.
  auto popupTitle = [&] {
    return query<int>([] {
      auto* popup = dynamic_cast<PopupState*>(StateManager::GetInstance()->GetTopState());
      return popup ? popup->titleText() : 0;
    });
  };
  EXPECT_EQ(popupTitle(), 132);  // "Not available"
  EXPECT_EQ(query<DialogBox*>([&] { return movie->dialog(); }), nullptr) << "no dialog the user has to close";
  {
    std::lock_guard lock(s_soundLock);
    // Other sounds may be in the list too; what matters is that the limit sound was played exactly
    // once.
    EXPECT_EQ(std::count(s_movieSounds.begin(), s_movieSounds.end(), MovieState::kSoundLimit), 1);
  }
  advance(PopupState::kLifetimeMs + 100);
  ASSERT_TRUE(eventually([&] { return StateManager::GetInstance()->GetTopState() == movie; }));
  // Back on the movie screen, the next clip starts as usual.
  startRecording();
}

struct AutoReviewCase {
  const char* name;
  uint32_t setting;
  bool reviewed;
};

class MovieAutoReview : public MovieStateTest, public ::testing::WithParamInterface<AutoReviewCase> {};

TEST_P(MovieAutoReview, AClipIsReviewedWithItsPlayButtonOnlyWhenAutoReviewIsOn) {
  setSetting(PROPERTY_GEN_AUTO_REVIEW, GetParam().setting);
  open();
  startRecording();
  onEventThread([&] { videoCamera.endClip(0); });
  // The top screen is not settled before the clip has been handled. Looking too early would find
  // the movie screen and pass the "Off" case for the wrong reason.
  ASSERT_TRUE(eventually([&] { return movie->fileName() == nullptr; }));
  // The cast gives null when another screen is on top, which is the answer expected with auto
  // review off.
  auto* review = query<CaptureReviewState*>(
      [] { return dynamic_cast<CaptureReviewState*>(StateManager::GetInstance()->GetTopState()); });
  if (!GetParam().reviewed) {
    EXPECT_EQ(review, nullptr);
    EXPECT_TRUE(query<bool>([&] { return movie->freezeImage() != nullptr; })) << "the frozen frame stays a while";
    advance(MovieState::kReviewMs + 100);
    EXPECT_TRUE(
        eventually([&] { return movie->recordState() == MovieState::IDLE && movie->freezeImage() == nullptr; }));
    return;
  }
  ASSERT_NE(review, nullptr);
  EXPECT_NE(query<std::u16string>([&] { return std::u16string(review->path()); }).find(u"MOV_0001.3gp"),
            std::u16string::npos);
  EXPECT_TRUE(query<bool>([&] { return review->playButton() != nullptr; })) << "a clip's review can play it";
  EXPECT_TRUE(query<bool>([&] { return review->freezeImage() && review->freezeImage()->hasFrame(); }));
  EXPECT_TRUE(query<bool>([&] { return movie->freezeImage() == nullptr; })) << "the last frame passed over";
  // No timer takes the review away.
  advance(MovieState::kReviewMs + 2000);
  EXPECT_EQ(query<State*>([] { return StateManager::GetInstance()->GetTopState(); }), review);
  // Closing the review brings the live view back, ready for the next clip.
  onEventThread([&] {
    // The review needs the press as well as the release, since a release alone may belong to the
    // key press that took the shot.
    review->onKeyDown(CaptureReviewState::kKeyHalfPress);
    review->onKeyUp(CaptureReviewState::kKeyHalfPress);
  });
  ASSERT_TRUE(eventually([&] { return StateManager::GetInstance()->GetTopState() == movie; }));
  EXPECT_EQ(query<uint32_t>([&] { return movie->recordState(); }), uint32_t{MovieState::IDLE});
  onEventThread([&] { videoCamera.focusState = FOCUS_NONE; });
  key(MovieState::kKeyFullPress, 'd');
  onEventThread([&] { videoCamera.completeFocus(true); });
  EXPECT_TRUE(eventually([&] { return videoCamera.captures == 2; }));
}

INSTANTIATE_TEST_SUITE_P(Setting, MovieAutoReview,
                         ::testing::Values(AutoReviewCase{"On", 0, true}, AutoReviewCase{"Off", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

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
  // A client maximum of 600000 with a ratio of 50 gives 300000 bytes, a ratio of 0 gives the whole
  // 600000, and a maximum of 0 falls back to 307200. The 64-bit operands keep the product from
  // wrapping before the division.
  const uint64_t limit = clientMax == 0 ? 300 * 1024 : ratio == 0 ? clientMax : clientMax * ratio / 100;
  // Free space is counted in KB and widened before the multiplication: 4194304 KB times 1024 is
  // 2^32, which would become 0 in 32 bits.
  EXPECT_EQ(request.sizeLimit, std::min<uint64_t>(limit, static_cast<uint64_t>(freeKB) * 1024));
  EXPECT_EQ(request.timeLimit, 0u);
  // The clip stopped at its size limit ends without a dialog.
  onEventThread([&] { videoCamera.endClip(0); });
  EXPECT_TRUE(eventually([&] { return movie->fileName() == nullptr; }));
  EXPECT_EQ(query<DialogBox*>([&] { return movie->dialog(); }), nullptr);
}

TEST_F(MovieStateTest, TheMicrophoneSettingTurnsTheSoundOff) {
  setSetting(PROPERTY_VIDEO_MIC, 1);
  // Rate setting 1 gives 30 frames a second, against the 25 expected in the first test, which
  // leaves this setting alone.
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
  // The request goes in before the screen opens, because opening is when the caller's wishes are
  // put into the settings. The stack is given a pointer to a local, so it is set back to null
  // before the test returns.
  onEventThread([&] { StateManager::GetInstance()->setCaptureRequest(&caller); });
  open();
  // SetUp() stored 0 here, so the 1 comes from the caller's mode.
  EXPECT_EQ(settingValue(PROPERTY_VIDEO_MIC), 1u);
  EXPECT_EQ(settingValue(PROPERTY_VIDEO_RESOLUTION), 1u);
  startRecording();
  EXPECT_EQ(query<VideoRequest>([&] { return videoCamera.copy; }).soundOff, 1u);
  const std::u16string name = query<std::u16string>([&] { return videoCamera.fileName; });
  onEventThread([&] { videoCamera.endClip(0); });
  // An embedded capture ends with its clip: the movie screen was the only one on the stack, so the
  // top becomes null.
  EXPECT_TRUE(eventually([&] { return StateManager::GetInstance()->GetTopState() == nullptr; }));
  EXPECT_EQ(std::u16string(caller.szFile), name);
  onEventThread([] { StateManager::GetInstance()->setCaptureRequest(nullptr); });
  movie = nullptr;
}

struct CallerLimitCase {
  const char* name;
  DWORD videoTypes;
  DWORD seconds;    // the caller's time limit
  bool screenOwn;   // the screen's own limit (at most 1800 s, and what the storage holds) is the shorter
};

class MovieCallerTimeLimit : public MovieStateTest, public ::testing::WithParamInterface<CallerLimitCase> {};

TEST_P(MovieCallerTimeLimit, TheShorterOfTheCallersAndTheScreensLimitApplies) {
  SHCAMERACAPTURE caller{};
  caller.cbSize = kCameraCaptureStandardSize;
  caller.Mode = 2;
  caller.VideoTypes = GetParam().videoTypes;
  caller.nVideoTimeLimit = GetParam().seconds;
  caller.nResolutionWidth = 320;
  caller.nResolutionHeight = 240;
  onEventThread([&] { StateManager::GetInstance()->setCaptureRequest(&caller); });
  open();
  startRecording();
  const VideoRequest request = query<VideoRequest>([&] { return videoCamera.copy; });
  if (GetParam().screenOwn) {
    // The screen's own limit depends on the free storage, so it is held to a range and not to one
    // number.
    EXPECT_GT(request.timeLimit, 0u);
    EXPECT_LE(request.timeLimit, MovieState::kMaxTimeLimitSeconds);
    EXPECT_LT(request.timeLimit, GetParam().seconds);
  } else {
    EXPECT_EQ(request.timeLimit, GetParam().seconds);
  }
  // A picture-message clip is limited in size as well.
  EXPECT_EQ(request.sizeLimit != 0, GetParam().videoTypes == 2);
  onEventThread([&] { videoCamera.endClip(0); });
  EXPECT_TRUE(eventually([&] { return StateManager::GetInstance()->GetTopState() == nullptr; }));
  onEventThread([] { StateManager::GetInstance()->setCaptureRequest(nullptr); });
  movie = nullptr;
}

// 4000 is above the screen's ceiling of 1800 whatever the storage holds, and one second is the
// smallest limit a caller can state in whole seconds.
INSTANTIATE_TEST_SUITE_P(Requests, MovieCallerTimeLimit,
                         ::testing::Values(CallerLimitCase{"Fifteen", 1, 15, false},
                                           CallerLimitCase{"OneSecond", 1, 1, false},
                                           CallerLimitCase{"BeyondTheScreensOwn", 1, 4000, true},
                                           CallerLimitCase{"PictureMessage", 2, 15, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MovieStateTest, AnEmbeddedCaptureWhoseClipFailedGivesTheCallerNoPath) {
  SHCAMERACAPTURE caller{};
  caller.cbSize = kCameraCaptureStandardSize;
  caller.Mode = 2;
  onEventThread([&] { StateManager::GetInstance()->setCaptureRequest(&caller); });
  open();
  startRecording();
  onEventThread([&] { videoCamera.endClip(3); });
  EXPECT_TRUE(eventually([&] { return movie->dialog() != nullptr; }));
  // The structure started out zeroed, so a zero first character means no path was written. The
  // dialog is still open here, and TearDown() removes the screen.
  EXPECT_EQ(caller.szFile[0], 0);
  onEventThread([] { StateManager::GetInstance()->setCaptureRequest(nullptr); });
}

// These tests need no fixture: the muter is called directly on the test's thread and has no screen
// or event thread around it.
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
  // Again different from the stored setting, so the last comparison can tell which of the two
  // values was restored.
  waveOutSetVolume(nullptr, 0x11111111);
  SoundMuter::create();
  SoundMuter* muter = SoundMuter::instance();
  ASSERT_EQ(muter->setMuted(TRUE), S_OK);
  // Starts at 1 so that the 0 expected below has to come from the device and not from the initial
  // value.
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
  // The registry value would outlast this test, so it is removed while the key is still open.
  RegDeleteValueW(key, u"Volume");
  RegCloseKey(key);
}

}  // namespace
