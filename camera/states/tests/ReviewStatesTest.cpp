// The screens over the capture screens: the capture review after a shot, the self-closing popup, and clip
// playback with its player widget against a scripted media player, all on the event thread and the manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <iterator>
#include <string>
#include <vector>

#include "PhotoTestSupport.h"
#include "camera/MediaPlayerObj.h"
#include "runtime/KeyManager.h"
#include "settings/Settings.h"
#include "states/CaptureReviewState.h"
#include "states/MediaInfoSource.h"
#include "states/MovieState.h"
#include "states/PhotoState.h"
#include "states/PopupState.h"
#include "states/StateManager.h"
#include "states/VideoPlaybackState.h"
#include "ui/DialogBox.h"
#include "ui/FreezeImage.h"
#include "internal/Device.h"
#include "ui/ImageButton.h"
#include "ui/UI_Manager.h"
#include "ui/VideoPlayer.h"

namespace {

// A media player the test scripts: what opening and running answer, and what the player was asked.
class ScriptedPlayer : public SharedMediaPlayer {
 public:
  // The player is made inside the UI manager by a factory, so the tests reach it through s_last
  // and watch its deletion through s_alive. The two answers are static because they must be set
  // before a player exists.
  static ScriptedPlayer* s_last;
  static int s_alive;
  static bool s_openAnswer;
  static bool s_runs;  // whether Run takes

  ScriptedPlayer() {
    s_last = this;
    ++s_alive;
  }
  ~ScriptedPlayer() override {
    --s_alive;
    // Cleared only by the newest player, so a late deletion of an older one does not lose the
    // pointer to its successor.
    if (s_last == this) s_last = nullptr;
  }
  // The name is noted even when opening is refused, so the size of opened counts the attempts.
  // Each attempt starts stopped at position 0, and without a graph the playing and positioning
  // calls below refuse.
  bool openMediaFile(const WCHAR* name) override {
    opened.push_back(name);
    hasGraph = s_openAnswer;
    running = false;
    at = 0;
    return s_openAnswer;
  }
  bool play() override {
    // Playing while already running is refused, so a widget that starts the clip twice gets a
    // failure and does not pass unnoticed.
    if (!hasGraph || running || !s_runs) return false;
    running = true;
    return true;
  }
  bool pause() override {
    if (!hasGraph || !running) return false;
    running = false;
    return true;
  }
  bool setVideoVisible(int flag) override {
    if (!hasGraph) return false;
    // Just the value 1 shows the video; another value hides it.
    visible = flag == 1;
    return true;
  }
  // Positions are in units of 100 ns, so 10000000 is one second.
  LONGLONG position() override { return hasGraph ? at : 0; }
  bool setPosition(LONGLONG where) override {
    if (!hasGraph) return false;
    at = where;
    return true;
  }
  bool setPlayerListener(PlayerListener* next) override {
    // One listener at a time: a second is turned down until the first has been taken away with
    // null, which is accepted at any time.
    if (listener && next) return false;
    listener = next;
    return true;
  }
  // Drops the listener and the graph but leaves the position alone. The next openMediaFile() is
  // what sets it back to 0, and the focus test near the end builds on that.
  bool removeMediaPlayerWindow() override {
    ++removals;
    listener = nullptr;
    hasGraph = running = false;
    return true;
  }
  void wake() override {}
  void stop() override { removeMediaPlayerWindow(); }

  std::vector<std::u16string> opened;
  PlayerListener* listener = nullptr;
  bool hasGraph = false;
  bool running = false;
  bool visible = true;
  int removals = 0;
  LONGLONG at = 0;
};
ScriptedPlayer* ScriptedPlayer::s_last = nullptr;
int ScriptedPlayer::s_alive = 0;
bool ScriptedPlayer::s_openAnswer = true;
bool ScriptedPlayer::s_runs = true;

// The screen at the bottom of the stack in these tests.
class BottomState : public State {};

// A plain screen lies at the bottom of the stack throughout, so a test can tell that the screen
// above it closed by finding bottom on top again.
class ReviewStates : public PhotoFixture {
 protected:
  void SetUp() override {
    PhotoFixture::SetUp();
    // The answers are static and some tests turn them off, so they are set again for each test.
    ScriptedPlayer::s_openAnswer = true;
    ScriptedPlayer::s_runs = true;
    // Installed before a playback screen is pushed, since the UI manager calls the factory when it
    // needs a player. The window argument is not used.
    UI_Manager::setMediaPlayerFactory([](HWND) -> SharedMediaPlayer* { return new ScriptedPlayer(); });
    CaptureReviewState::setSendScreenFactory(nullptr);
    setSetting(PROPERTY_PHOTO_FOCUS, 1);  // auto
    setSetting(PROPERTY_GEN_SELF_TIMER, 0);
    setSetting(PROPERTY_PHOTO_SHOOT_MODE, 0);
    setSetting(PROPERTY_SOURCE_CAMERA, 0);
    setSetting(PROPERTY_GEN_SAVE_TO, 0);
    onEventThread([&] {
      bottom = new BottomState();
      StateManager::GetInstance()->PushState(bottom);
    });
  }
  void TearDown() override {
    PhotoFixture::TearDown();
    // Both factories are shared by the process, so they are withdrawn for the tests that follow.
    UI_Manager::setMediaPlayerFactory(nullptr);
    CaptureReviewState::setSendScreenFactory(nullptr);
  }
  State* top() {
    return query<State*>([] { return StateManager::GetInstance()->GetTopState(); });
  }
  void push(State* state) {
    onEventThread([&] { StateManager::GetInstance()->PushState(state); });
  }
  // Calls the given screen directly, even when another one covers it. Some tests use this to hand
  // a review a key release whose press it never saw.
  void keyOn(State* state, UINT code, char how) {
    onEventThread([&] {
      if (how == 'd') state->onKeyDown(code);
      if (how == 'u') state->onKeyUp(code);
    });
  }
  // Gives the kinds of picture shown in the top and bottom corner, in that order. 0 means none.
  std::pair<UINT, UINT> corners() {
    UINT top = 0, bottom = 0;
    onEventThread([&] { KeyManager::instance()->getCornerButtons(&top, &bottom); });
    return {top, bottom};
  }
  // Takes a picture with the photo screen and lets the camera save it.
  PhotoState* shoot() {
    // The full press is left without its release on purpose: a test can send that release to the
    // review that has opened meanwhile. The screen may still be dealing with the saved picture
    // when this returns, so callers poll.
    PhotoState* photo = nullptr;
    onEventThread([&] {
      photo = new PhotoState(&camera);
      StateManager::GetInstance()->PushState(photo);
    });
    keyOn(photo, PhotoState::kKeyFullPress, 'd');
    onEventThread([&] { camera.completeFocus(true); });
    // completeShot() needs a running shot, so the capture must have reached the camera first. This
    // is an EXPECT because a fatal assertion cannot be used in a function that returns a value.
    EXPECT_TRUE(eventually([&] { return camera.shotNames.size() == 1; }));
    onEventThread([&] { camera.completeShot(); });
    return photo;
  }
  BottomState* bottom = nullptr;
};

// ---- PopupState

TEST_F(ReviewStates, APopupClosesItselfAtThreeSecondsAndNotBefore) {
  PopupState* popup = new PopupState();
  push(popup);
  EXPECT_EQ(query<int>([&] { return popup->titleText(); }), 132);
  EXPECT_TRUE(query<bool>([&] { return popup->dialog() != nullptr; }));
  // Device time is stopped short of the limit at 2900 ms and then taken to 3100 ms, which pins the
  // lifetime to about three seconds from both sides.
  advance(2900);
  EXPECT_EQ(top(), popup);
  advance(200);
  EXPECT_TRUE(eventually([&] { return StateManager::GetInstance()->GetTopState() == bottom; }));
}

TEST_F(ReviewStates, APopupsTimerRemovesThePopupNotTheScreenPushedOverIt) {
  PopupState* popup = new PopupState(128, 184, 134);
  push(popup);
  advance(1000);
  BottomState* over = new BottomState();
  push(over);
  // 1000 and 2100 ms make 3100, so the deadline passes while another screen covers the popup.
  advance(2100);
  // The popup has gone from under it; the screen on top stays.
  EXPECT_EQ(top(), over);
  onEventThread([&] { StateManager::GetInstance()->RemoveState(over); });
  // If the popup were still in the stack, it would be on top now.
  EXPECT_EQ(top(), bottom);
}

TEST_F(ReviewStates, APopupComingBackToTheFrontKeepsItsFirstDeadline) {
  PopupState* popup = new PopupState();
  push(popup);
  advance(2000);
  BottomState* over = new BottomState();
  push(over);
  onEventThread([&] { StateManager::GetInstance()->RemoveState(over); });
  // 2000 and 1100 ms make 3100. A timer started afresh on the popup's return would have run for
  // just 1100 of its 3000 ms, and the popup would still be up.
  advance(1100);
  EXPECT_TRUE(eventually([&] { return StateManager::GetInstance()->GetTopState() == bottom; }));
}

TEST_F(ReviewStates, ClosingThePopupsDialogClosesThePopup) {
  PopupState* popup = new PopupState();
  push(popup);
  // The dialog's answer is given directly in place of a tap. The popup is gone by the time the
  // call returns, so nothing is polled.
  onEventThread([&] { popup->onDialogResult(DIALOG_OK, -1, -1); });
  EXPECT_EQ(top(), bottom);
}

// ---- auto review

TEST_F(ReviewStates, WithAutoReviewOnTheSavedPictureIsReviewedWithItsFrozenFrame) {
  setSetting(PROPERTY_GEN_AUTO_REVIEW, 0);  // on
  PhotoState* photo = shoot();
  ASSERT_TRUE(eventually([&] { return dynamic_cast<CaptureReviewState*>(StateManager::GetInstance()->GetTopState()); }));
  // The wait above has proved the type of the top screen, so a static cast is enough.
  auto* review = static_cast<CaptureReviewState*>(top());
  const std::u16string path = query<std::u16string>([&] { return std::u16string(review->path()); });
  EXPECT_NE(path.find(u"DSC_0001.jpg"), std::u16string::npos);
  EXPECT_TRUE(query<bool>([&] { return review->freezeImage() && review->freezeImage()->hasFrame(); }));
  EXPECT_TRUE(query<bool>([&] { return photo->freezeImage() == nullptr; })) << "the frozen picture passed over";
  // Top: back to the camera with the picture's kind; bottom: send. Both kinds have pictures of their own (a kind
  // the corner widget does not know is drawn as a placeholder text).
  EXPECT_EQ(corners(), std::make_pair(4u, 3u));
  EXPECT_TRUE(query<bool>([&] { return review->playButton() == nullptr; }));
  // The frozen picture stays however long the review is up.
  advance(5000);
  EXPECT_EQ(top(), review);
}

TEST_F(ReviewStates, TheShotsOwnKeyReleaseDoesNotCloseTheReviewButANewPressDoes) {
  setSetting(PROPERTY_GEN_AUTO_REVIEW, 0);
  PhotoState* photo = shoot();
  ASSERT_TRUE(eventually([&] { return dynamic_cast<CaptureReviewState*>(StateManager::GetInstance()->GetTopState()); }));
  State* review = top();
  // This is the release of the full press from shoot(). The review saw no press for it and must
  // leave it alone, or it would close as soon as the finger left the key.
  keyOn(review, CaptureReviewState::kKeyFullPress, 'u');
  EXPECT_EQ(top(), review);
  keyOn(review, CaptureReviewState::kKeyHalfPress, 'd');
  keyOn(review, CaptureReviewState::kKeyHalfPress, 'u');
  EXPECT_EQ(top(), photo);
  // Coming back reopens the viewfinder, and the photo screen keeps no frozen picture since it gave
  // its own to the review.
  EXPECT_TRUE(query<bool>([&] { return camera.viewfinderOpen && photo->freezeImage() == nullptr; }));
}

TEST_F(ReviewStates, WithAutoReviewOffNoReviewIsPushed) {
  setSetting(PROPERTY_GEN_AUTO_REVIEW, 1);  // off
  PhotoState* photo = shoot();
  // Timers run on the manual clock, so what the screen does some time after a shot happens only
  // when the test moves the time on.
  advance(1100);
  ASSERT_TRUE(eventually([&] { return !photo->captureRequested(); }));
  EXPECT_EQ(top(), photo);
}

TEST_F(ReviewStates, AClipJustRecordedIsReviewedAndItsPlayButtonPlaysThatClipBackToTheReview) {
  setSetting(PROPERTY_GEN_AUTO_REVIEW, 0);  // on
  setSetting(PROPERTY_VIDEO_FOCUS, 2);      // infinite: no focus before recording
  // A local camera is destroyed when the test returns, which is before TearDown() pops the
  // screens. That is why the test has to end with clearStates().
  RecordingCamera video;
  MovieState* movie = nullptr;
  onEventThread([&] {
    movie = new MovieState(&video);
    StateManager::GetInstance()->PushState(movie);
  });
  keyOn(movie, MovieState::kKeyFullPress, 'd');
  onEventThread([&] { video.completeFocus(true); });
  ASSERT_TRUE(eventually([&] { return video.recording; }));
  // The movie screen gets its own key release before the clip ends, so no key is pending when the
  // review appears.
  keyOn(movie, MovieState::kKeyFullPress, 'u');
  onEventThread([&] { video.endClip(0); });
  ASSERT_TRUE(eventually([&] { return dynamic_cast<CaptureReviewState*>(StateManager::GetInstance()->GetTopState()); }));
  auto* review = static_cast<CaptureReviewState*>(top());
  // The top corner differs by kind: 5 for a clip against 4 for a picture. The bottom one is 3 for
  // both.
  EXPECT_EQ(corners(), std::make_pair(5u, 3u));
  ASSERT_TRUE(query<bool>([&] { return review->playButton() != nullptr; }));
  // This stands for a tap on the play button, which reports to the review like a dialog's button.
  onEventThread([&] { review->onDialogResult(0, -1, -1); });
  ASSERT_NE(dynamic_cast<VideoPlaybackState*>(top()), nullptr);
  ASSERT_NE(ScriptedPlayer::s_last, nullptr);
  // The player must be asked once, and for exactly the path the movie screen gave the camera,
  // folder included.
  EXPECT_EQ(ScriptedPlayer::s_last->opened, std::vector<std::u16string>{video.fileName});
  EXPECT_NE(video.fileName.find(u"MOV_0001.3gp"), std::u16string::npos);
  // The scripted player never ends a clip by itself, so the test reports the end through the
  // listener the playback registered.
  onEventThread([] { ScriptedPlayer::s_last->listener->onPlayMediaEnd(); });
  EXPECT_TRUE(eventually([&] { return StateManager::GetInstance()->GetTopState() == review; }));
  // The camera key closes the review and the movie screen takes over again.
  keyOn(review, CaptureReviewState::kKeyHalfPress, 'd');
  keyOn(review, CaptureReviewState::kKeyHalfPress, 'u');
  EXPECT_EQ(top(), movie);
  EXPECT_EQ(query<uint32_t>([&] { return movie->recordState(); }), uint32_t{MovieState::IDLE});
  clearStates();  // the movie screen goes before its camera
}

TEST_F(ReviewStates, TheTopCornerClosesTheReview) {
  // The last argument is 0 for a picture and 1 for a clip. The null means that no frozen frame is
  // handed over.
  CaptureReviewState* review = new CaptureReviewState(nullptr, u"\\My Documents\\a.jpg", 0);
  push(review);
  keyOn(review, CaptureReviewState::kKeyExit, 'd');
  keyOn(review, CaptureReviewState::kKeyExit, 'u');
  EXPECT_EQ(top(), bottom);
}

// The factory is a function without captures, so it leaves its arguments here for the test. The
// path is copied and so does not depend on the caller's pointer.
struct SendRequest {
  std::u16string path;
  SendResultListener* listener = nullptr;
  uint32_t isVideo = 0;
  uint32_t menuDimmed = 0;
};
SendRequest s_sendRequest;

TEST_F(ReviewStates, TheSendCornerOpensTheSendScreenWithThePathAndTheKind) {
  CaptureReviewState* review = new CaptureReviewState(nullptr, u"\\My Documents\\MOV_0001.3gp", 1);
  push(review);
  // Without a send screen the corner does nothing.
  keyOn(review, CaptureReviewState::kKeyMenu, 'u');
  EXPECT_EQ(top(), review);
  CaptureReviewState::setSendScreenFactory([](const WCHAR* path, SendResultListener* listener, uint32_t isVideo,
                                              uint32_t dimmed) -> State* {
    s_sendRequest = SendRequest{path, listener, isVideo, dimmed};
    return new BottomState();
  });
  // The send corner acts on the release alone, with no press sent before it.
  keyOn(review, CaptureReviewState::kKeyMenu, 'u');
  State* send = top();
  EXPECT_NE(send, review);
  EXPECT_EQ(s_sendRequest.path, u"\\My Documents\\MOV_0001.3gp");
  EXPECT_EQ(s_sendRequest.listener, static_cast<SendResultListener*>(review));
  EXPECT_EQ(s_sendRequest.isVideo, 1u);
  EXPECT_EQ(s_sendRequest.menuDimmed, 1u);
  // The file was deleted from the send screen: back from it, the review closes at once.
  onEventThread([&] {
    // The order counts: the review is told of the deletion while it is still covered, and acts on
    // it when the removal of the send screen brings it to the front.
    s_sendRequest.listener->onSendResult(1);
    StateManager::GetInstance()->RemoveState(send);
  });
  EXPECT_EQ(top(), bottom);
}

// ---- clips: the play button, the playback screen and its player

TEST_F(ReviewStates, AClipsReviewHasAPlayButtonThatOpensThePlayback) {
  CaptureReviewState* review = new CaptureReviewState(nullptr, u"\\My Documents\\MOV_0001.3gp", 1);
  push(review);
  EXPECT_EQ(corners(), std::make_pair(5u, 3u));
  ASSERT_TRUE(query<bool>([&] { return review->playButton() != nullptr; }));
  onEventThread([&] { review->onDialogResult(0, -1, -1); });
  auto* playback = dynamic_cast<VideoPlaybackState*>(top());
  ASSERT_NE(playback, nullptr);
  ASSERT_NE(ScriptedPlayer::s_last, nullptr);
  EXPECT_EQ(ScriptedPlayer::s_last->opened, std::vector<std::u16string>{u"\\My Documents\\MOV_0001.3gp"});
  EXPECT_TRUE(ScriptedPlayer::s_last->running);
  // Nothing is drawn in the corners while the clip is playing.
  EXPECT_EQ(corners(), std::make_pair(0u, 0u));
  // A second play request while a player exists is ignored.
  onEventThread([&] { review->onDialogResult(0, -1, -1); });
  EXPECT_EQ(top(), playback);
}

TEST_F(ReviewStates, TheEndOfTheClipReturnsToThePreviousScreen) {
  VideoPlaybackState* playback = new VideoPlaybackState();
  // The tests choose the clip before the push and look at the player after it.
  ASSERT_EQ(playback->open(u"\\a.3gp"), 1u);
  push(playback);
  onEventThread([] { ScriptedPlayer::s_last->listener->onPlayMediaEnd(); });
  EXPECT_TRUE(eventually([&] { return StateManager::GetInstance()->GetTopState() == bottom; }));
  // Leaving the screen must also give up its reference to the shared player; a reference kept by
  // mistake would leave the count at 1.
  EXPECT_TRUE(eventually([] { return ScriptedPlayer::s_alive == 0; })) << "the last reference deletes the player";
}

TEST_F(ReviewStates, ANullPathIsNotOpened) {
  // This one can be a local because it is never pushed; pushed screens are deleted by the stack.
  VideoPlaybackState playback;
  EXPECT_EQ(playback.open(nullptr), 0u);
}

TEST_F(ReviewStates, ATapPausesAndShowsCloseAndPlayAndTheNextTapResumes) {
  VideoPlaybackState* playback = new VideoPlaybackState();
  playback->open(u"\\a.3gp");
  push(playback);
  // Taps at the same spot switch between pause and play. Paused, the corners show 1 for close and
  // 9 for play.
  onEventThread([&] { playback->onTouchDown(400, 240); });
  EXPECT_FALSE(ScriptedPlayer::s_last->running);
  EXPECT_EQ(corners(), std::make_pair(1u, 9u));
  onEventThread([&] { playback->onTouchDown(400, 240); });
  EXPECT_TRUE(ScriptedPlayer::s_last->running);
  EXPECT_EQ(corners(), std::make_pair(0u, 0u));
}

TEST_F(ReviewStates, AKeyReleasedWithoutItsPressInThisScreenIsNotHandled) {
  VideoPlaybackState* playback = new VideoPlaybackState();
  playback->open(u"\\a.3gp");
  push(playback);
  // 0 means not handled and 1 handled. The screen remembers which presses it saw, so the release
  // of a key pressed on the previous screen cannot pause a clip that has just started.
  EXPECT_EQ(query<UINT>([&] { return playback->onKeyUp(VK_RETURN); }), 0u);
  EXPECT_TRUE(ScriptedPlayer::s_last->running);
  keyOn(playback, VK_RETURN, 'd');
  EXPECT_EQ(query<UINT>([&] { return playback->onKeyUp(VK_RETURN); }), 1u);
  EXPECT_FALSE(ScriptedPlayer::s_last->running);
  // Paused: the top corner key closes.
  keyOn(playback, VideoPlaybackState::kKeyExit, 'd');
  keyOn(playback, VideoPlaybackState::kKeyExit, 'u');
  EXPECT_EQ(top(), bottom);
}

TEST_F(ReviewStates, AClipThatCannotBeOpenedShowsTheErrorPictureAndOnlyTheCloseButton) {
  // Must be set before the push, as the player is asked to open the clip while the screen comes
  // up.
  ScriptedPlayer::s_openAnswer = false;
  VideoPlaybackState* playback = new VideoPlaybackState();
  playback->open(u"\\broken.3gp");
  push(playback);
  EXPECT_EQ(query<DWORD>([&] { return playback->player()->playState(); }), DWORD{VideoPlayer::Failed});
  // With nothing to play, the bottom corner stays empty, unlike in the paused state.
  EXPECT_EQ(corners(), std::make_pair(1u, 0u));
  // A tap does nothing in the failed state; pause keeps it failed.
  onEventThread([&] { playback->onTouchDown(400, 240); });
  onEventThread([&] { playback->player()->pause(); });
  EXPECT_EQ(query<DWORD>([&] { return playback->player()->playState(); }), DWORD{VideoPlayer::Failed});
  // The error picture is drawn in the middle of the screen.
  paintNow();
  gditest::Picture shown = capture(RECT{VideoPlayer::kErrorX, VideoPlayer::kErrorY, VideoPlayer::kErrorX + 40,
                                        VideoPlayer::kErrorY + 40});
  size_t drawn = 0;
  // Counts the pixels that differ from the first one, with the top byte masked out as it holds no
  // colour. An area of a single colour gives 0, so a count above that shows something was drawn
  // there.
  for (uint32_t pixel : shown.pixels) drawn += (pixel & 0xFFFFFF) != (shown.pixels[0] & 0xFFFFFF) ? 1 : 0;
  EXPECT_GT(drawn, 0u) << "the error picture was not drawn";
}

TEST_F(ReviewStates, APlayerThatRefusesToRunFails) {
  // Opening succeeds here and starting is refused, which has to end in the same failed state as a
  // clip that cannot be opened.
  ScriptedPlayer::s_runs = false;
  VideoPlaybackState* playback = new VideoPlaybackState();
  playback->open(u"\\a.3gp");
  push(playback);
  EXPECT_EQ(query<DWORD>([&] { return playback->player()->playState(); }), DWORD{VideoPlayer::Failed});
  EXPECT_EQ(corners(), std::make_pair(1u, 0u));
}

TEST_F(ReviewStates, AnErrorDuringPlaybackFailsThePlayerAndTheCloseButtonPops) {
  VideoPlaybackState* playback = new VideoPlaybackState();
  playback->open(u"\\a.3gp");
  push(playback);
  onEventThread([] { ScriptedPlayer::s_last->listener->onPlayError(); });
  EXPECT_EQ(query<DWORD>([&] { return playback->player()->playState(); }), DWORD{VideoPlayer::Failed});
  // The video is hidden so that its last frame does not cover the error picture.
  EXPECT_FALSE(ScriptedPlayer::s_last->visible);
  EXPECT_EQ(corners(), std::make_pair(1u, 0u));
  EXPECT_EQ(top(), playback) << "an error does not close the screen by itself";
  keyOn(playback, VideoPlaybackState::kKeyExit, 'd');
  keyOn(playback, VideoPlaybackState::kKeyExit, 'u');
  EXPECT_EQ(top(), bottom);
}

TEST_F(ReviewStates, LosingTheFocusTearsThePlaybackDownAndRegainingItPlaysAgainWithOneReference) {
  VideoPlaybackState* playback = new VideoPlaybackState();
  playback->open(u"\\a.3gp");
  push(playback);
  // The pointer is kept to show that the same player is used again after the interruption and not
  // replaced by a new one.
  ScriptedPlayer* player = ScriptedPlayer::s_last;
  player->at = 12345678;  // 1.23 s into the clip
  BottomState* over = new BottomState();
  push(over);
  EXPECT_EQ(player->removals, 1);
  EXPECT_EQ(player->listener, nullptr);
  EXPECT_FALSE(player->running);
  onEventThread([&] { StateManager::GetInstance()->RemoveState(over); });
  // The second opening set the position back to 0, so finding 12345678 again proves that the
  // playback remembered the place and set it once more.
  EXPECT_EQ(player->opened.size(), 2u);
  EXPECT_EQ(player->at, 12345678) << "plays on from where it was";
  EXPECT_TRUE(player->running);
  // Taking another reference on the way back would make this 2, and the player would then survive
  // the removal of the screen below.
  EXPECT_EQ(query<int>([] { return UI_Manager::instance()->mediaPlayerReferences(); }), 1);
  onEventThread([&] { StateManager::GetInstance()->RemoveState(playback); });
  EXPECT_TRUE(eventually([] { return ScriptedPlayer::s_alive == 0; }));
}

}  // namespace

namespace {

// ---- what the properties page is given

std::string seed(const std::string& name) {
  // Reads the whole file as bytes. A missing file gives an empty string and no error, so callers
  // check for that before they use the content.
  std::ifstream in(std::string(TAVELO_SOURCE_DIR) + "/fuzz/seeds/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ReviewStates, ThePropertiesOfAPictureComeFromTheFileAndItsExif) {
  const std::string jpeg = seed("jpeg/camera-gps.jpg");
  ASSERT_FALSE(jpeg.empty());
  // A device path such as \My Documents\gps.jpg lies below "root" in the device's folder on the
  // host.
  uitest::writeFile((platform::deviceRoot() / "root" / "My Documents" / "gps.jpg").string(), jpeg);
  MediaInfoSource source;
  ASSERT_TRUE(source.read(u"\\My Documents\\gps.jpg", false));
  const MediaInfo& info = source.info();
  // The size is in whole KB, rounded down: 2047 bytes count as 1.
  EXPECT_EQ(info.sizeKB, static_cast<int32_t>(jpeg.size() / 1024));
  EXPECT_EQ(info.locationText, MediaInfoSource::kPhoneMemoryText);
  ASSERT_NE(info.dateText, nullptr);
  EXPECT_NE(std::u16string(info.dateText), u"");
  EXPECT_EQ(info.exifPresent, 1u);
  EXPECT_EQ(info.resolutionText, 307);  // "VGA"
  // A picture has no length, and -1 says so; the clip in the next test gets 0, which is a real
  // length.
  EXPECT_EQ(info.lengthSeconds, -1);
  MediaInfoView view(nullptr, info, info.titleText);
  EXPECT_EQ(view.valueOf(MediaInfoView::RowName), u"gps.jpg");
  // Five characters cover the hemisphere, the space, the two digits and the degree sign; the rest
  // of the coordinates is not compared.
  EXPECT_EQ(view.valueOf(MediaInfoView::RowCoordinates).substr(0, 5), u"N 48\u00B0");
}

TEST_F(ReviewStates, ThePropertiesOfAClipHaveItsSizeAndLength) {
  const std::string clip = seed("playback/camera-mpeg4.3gp");
  ASSERT_FALSE(clip.empty());
  uitest::writeFile((platform::deviceRoot() / "root" / "My Documents" / "clip.3gp").string(), clip);
  MediaInfoSource source;
  ASSERT_TRUE(source.read(u"\\My Documents\\clip.3gp", true));
  EXPECT_EQ(source.info().resolutionText, 305);  // "QVGA"
  EXPECT_EQ(source.info().lengthSeconds, 0);
  EXPECT_EQ(source.info().exifPresent, 0u);
  // A file that is not there makes the reading fail, so the caller learns that there is nothing to
  // show.
  EXPECT_FALSE(source.read(u"\\My Documents\\gone.3gp", true));
}

}  // namespace

namespace {

// ---- the real player and the phone's filter graph

// The graph's notification reaches the application window; its procedure hands it to the event manager's window
// listeners, as the application's does.
void deliverGraphMessages(HWND window) {
  MSG message{};
  // Giving the same message as lower and upper bound takes out the graph's notifications and
  // leaves other messages queued. PeekMessageW looks at the calling thread's queue, so this has to
  // run on the thread that owns the window.
  while (PeekMessageW(&message, window, MediaPlayerObj::kGraphNotifyMessage, MediaPlayerObj::kGraphNotifyMessage,
                      PM_REMOVE))
    EventManager::instance()->dispatchWindowMessage(message.message, message.wParam, message.lParam);
}

// The same screens with MediaPlayerObj in place of the scripted player, so ScriptedPlayer::s_last
// says nothing in these tests.
class RealPlayback : public ReviewStates {
 protected:
  void SetUp() override {
    // The base installs the scripted factory, so it has to run before the real one is set or it
    // would replace it. The inherited TearDown() withdraws either.
    ReviewStates::SetUp();
    // The phone's filter graph module, installed in this device's module folder.
    const std::filesystem::path windows = platform::deviceRoot() / "root" / "Windows";
    std::filesystem::create_directories(windows);
    // A copy that is already in the folder is kept, so a second test finding the module there does
    // not fail.
    std::filesystem::copy_file(PLAYBACK_GRAPH_MODULE, windows / "libPlaybackGraph.so",
                               std::filesystem::copy_options::skip_existing);
    // With nothrow a failed allocation gives a null player and no exception.
    UI_Manager::setMediaPlayerFactory(
        [](HWND owner) -> SharedMediaPlayer* { return new (std::nothrow) MediaPlayerObj(owner); });
  }
  VideoPlaybackState* play(const std::u16string& path) {
    auto* playback = new VideoPlaybackState();
    // The path is kept in the fixture so that the pointer given to open() stays valid for as long
    // as the screen may use it.
    m_path = path;
    playback->open(m_path.c_str());
    push(playback);
    return playback;
  }
  std::u16string m_path;
};

TEST_F(RealPlayback, AClipMadeByAnotherProgramPlaysToItsEndAndTheScreenCloses) {
  const std::string clip = seed("playback/h264-aac.mp4");
  ASSERT_FALSE(clip.empty());
  uitest::writeFile((platform::deviceRoot() / "root" / "My Documents" / "other.mp4").string(), clip);
  VideoPlaybackState* playback = play(u"\\My Documents\\other.mp4");
  ASSERT_EQ(query<DWORD>([&] { return playback->player()->playState(); }), DWORD{VideoPlayer::Playing});
  EXPECT_EQ(corners(), std::make_pair(0u, 0u));
  // The clip lasts 0.3 s on the device clock.
  for (int i = 0; i < 10 && top() == playback; ++i) {
    advance(100);
    // The window belongs to this thread: its messages are taken here.
    for (int look = 0; look < 50 && top() == playback; ++look) {
      deliverGraphMessages(m_window);
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  }
  EXPECT_EQ(top(), bottom);
  EXPECT_TRUE(eventually([] { return !UI_Manager::instance()->hasMediaPlayer(); })) << "the last reference went";
}

TEST_F(RealPlayback, ABrokenClipShowsTheErrorPictureAndOnlyTheCloseButton) {
  std::string broken = seed("playback/camera-mpeg4.3gp");
  // Makes sure the resize below really cuts the clip; on a shorter file it would pad it with
  // zeros.
  ASSERT_GT(broken.size(), 600u);
  broken.resize(600);
  uitest::writeFile((platform::deviceRoot() / "root" / "My Documents" / "broken.3gp").string(), broken);
  VideoPlaybackState* playback = play(u"\\My Documents\\broken.3gp");
  EXPECT_EQ(query<DWORD>([&] { return playback->player()->playState(); }), DWORD{VideoPlayer::Failed});
  // The graph was made and refused the clip (not a missing player).
  EXPECT_TRUE(query<bool>([] { return UI_Manager::instance()->hasMediaPlayer(); }));
  EXPECT_TRUE(query<bool>([&] {
    // The cast is valid because this fixture's factory makes no other kind of player.
    auto* player = static_cast<MediaPlayerObj*>(playback->player()->mediaPlayer());
    return player && player->hasGraph();
  }));
  EXPECT_EQ(corners(), std::make_pair(1u, 0u));
  // In the failed state the top corner closes the screen with an ordinary press and release, as it
  // does with the scripted player.
  keyOn(playback, VideoPlaybackState::kKeyExit, 'd');
  keyOn(playback, VideoPlaybackState::kKeyExit, 'u');
  EXPECT_EQ(top(), bottom);
}

}  // namespace
