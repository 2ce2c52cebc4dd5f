// The photo screen against a scriptable camera: focus and shot, the self-timer and multi-shot on the manual
// clock, zoom and exposure keys, storage and camera failures, the watchdog, and the end of an embedded capture.
#include <gtest/gtest.h>

#include <string>

#include "PhotoTestSupport.h"
#include "platform/cameracapture.h"
#include "runtime/KeyManager.h"
#include "settings/Settings.h"
#include "states/MainMenuState.h"
#include "states/MovieState.h"
#include "states/PhotoState.h"
#include "states/PopupState.h"
#include "states/StateManager.h"
#include "states/ViewfinderAdapter.h"
#include "ui/FreezeImage.h"
#include "ui/UI_Manager.h"

namespace {

// Drives the photo screen by calling its key handlers and lets a scripted camera answer. Focus and
// shots finish only when a test calls completeFocus or completeShot, and time passes only through
// advance(), so each moment between two events can be examined. A usual run opens the screen,
// presses the key, ends the focus, completes the shot and waits for the frozen picture to give way
// to the live view. State shared with the event thread is mostly read through query() or
// eventually(). Picture names are compared by their endings, so the folder in front of them does
// not matter.
bool endsWith(const std::u16string& text, const std::u16string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class PhotoStateTest : public PhotoFixture {
 protected:
  // Fixes the settings that the tests depend on, so each starts from the same state; a test then
  // changes only what it is about.
  void SetUp() override {
    PhotoFixture::SetUp();
    setSetting(PROPERTY_PHOTO_FOCUS, 1);  // auto
    setSetting(PROPERTY_GEN_SELF_TIMER, 0);
    setSetting(PROPERTY_GEN_AUTO_REVIEW, 1);  // off
    setSetting(PROPERTY_PHOTO_ASPECT_RATIO, 0);
    setSetting(PROPERTY_PHOTO_SHOOT_MODE, 0);
    setSetting(PROPERTY_SOURCE_CAMERA, 0);
    setSetting(PROPERTY_GEN_SAVE_TO, 0);
  }
  // Handing the screen to the state manager passes its ownership on; the fixture keeps a plain
  // pointer and never deletes it.
  void open() {
    onEventThread([&] {
      photo = new PhotoState(&camera);
      StateManager::GetInstance()->PushState(photo);
    });
  }
  // Calls the handler directly: d is down, u is up, r is a repeat, and another letter does
  // nothing. Holding a key produces no repeats by itself; a test sends each one. The block
  // captures its arguments by reference, so it has to finish before this call returns.
  void key(UINT code, char how) {
    onEventThread([&] {
      if (how == 'd') photo->onKeyDown(code);
      if (how == 'u') photo->onKeyUp(code);
      if (how == 'r') photo->onKeyRepeat(code);
    });
  }
  // Full press with auto focus: the shot starts once the focus ends.
  void pressAndFocus() {
    key(PhotoState::kKeyFullPress, 'd');
    // Runs as a separate block after the key press, because the focus must have been started
    // before it can be completed.
    onEventThread([&] { camera.completeFocus(true); });
  }
  size_t shots() {
    return query<size_t>([&] { return camera.shotNames.size(); });
  }
  bool dialogShown() {
    return query<bool>([&] { return photo->dialog() != nullptr; });
  }
  // Valid only while the state manager keeps the screen; a test that has it replaced must not use
  // the pointer afterwards.
  PhotoState* photo = nullptr;
};

TEST_F(PhotoStateTest, OpensTheViewfinderForTheAspectOfThePicture) {
  open();
  ASSERT_FALSE(camera.overlays.empty());
  // The picture is centred on a screen 800 wide: (800 - 640) / 2 = 80. The last case follows the
  // same rule, (800 - 736) / 2 = 32.
  EXPECT_EQ(camera.overlays.back().x, 80);
  EXPECT_EQ(camera.overlays.back().width, 640);
  EXPECT_EQ(camera.overlays.back().height, 480);
  // Changed while the screen is open: the viewfinder has to be placed anew at once, without
  // reopening the screen.
  setSetting(PROPERTY_PHOTO_ASPECT_RATIO, 1);
  EXPECT_EQ(query<int>([&] { return camera.overlays.back().width; }), 800);
  setSetting(PROPERTY_PHOTO_PICTURE_SIZE, 4);
  EXPECT_EQ(query<int>([&] { return camera.overlays.back().width; }), 736);
  EXPECT_EQ(query<int>([&] { return camera.overlays.back().x; }), 32);
}

TEST_F(PhotoStateTest, HalfPressFocusesAndFullPressTakesTheShot) {
  open();
  key(PhotoState::kKeyHalfPress, 'd');
  ASSERT_EQ(camera.focusCalls.size(), 1u);
  EXPECT_EQ(camera.focusCalls[0].kind, 1u);
  onEventThread([&] { camera.completeFocus(true); });
  ASSERT_TRUE(eventually([&] { return soundCount(PhotoState::kSoundFocused) == 1; }));
  key(PhotoState::kKeyFullPress, 'd');
  // The focus has already ended, so the full press starts the shot directly and no further
  // completion is needed.
  ASSERT_EQ(shots(), 1u);
  EXPECT_TRUE(endsWith(camera.shotNames[0], u"\\100TAVLO\\DSC_0001.jpg"));
  // During the shot the live view is closed and painting is off. Painting must be back on once the
  // frozen picture has its frame, or the screen would stay dead.
  EXPECT_FALSE(camera.viewfinderOpen);
  EXPECT_FALSE(query<bool>([] { return UI_Manager::instance()->isPaintEnabled(); }));
  EXPECT_TRUE(query<bool>([&] { return photo->captureRequested(); }));
  onEventThread([&] { camera.completeShot(); });
  ASSERT_TRUE(eventually([&] { return photo->freezeImage() && photo->freezeImage()->hasFrame(); }));
  EXPECT_EQ(soundCount(1), 1);  // shutter sound 1
  EXPECT_TRUE(query<bool>([] { return UI_Manager::instance()->isPaintEnabled(); }));
  // The frozen picture stays up for a second, then the live view returns.
  advance(900);
  EXPECT_TRUE(query<bool>([&] { return photo->captureRequested(); }));
  // Together with the 900 before, this makes 1100 ms, just past the second for which the picture
  // stays up.
  advance(200);
  ASSERT_TRUE(eventually([&] { return !photo->captureRequested() && photo->freezeImage() == nullptr; }));
  EXPECT_TRUE(query<bool>([&] { return camera.viewfinderOpen; }));
}

TEST_F(PhotoStateTest, ReleasingTheHalfPressStopsTheFocusAndRestoresTheCorners) {
  open();
  key(PhotoState::kKeyHalfPress, 'd');
  UINT top = 0, bottom = 0;
  KeyManager::instance()->getCornerButtons(&top, &bottom);
  // The corner buttons are taken away while the half press lasts; the values checked after the
  // release are the ones the photo screen normally shows.
  EXPECT_EQ(top, 0u);
  key(PhotoState::kKeyHalfPress, 'u');
  EXPECT_EQ(query<uint32_t>([&] { return camera.focusState; }), uint32_t{FOCUS_NONE});
  KeyManager::instance()->getCornerButtons(&top, &bottom);
  EXPECT_EQ(top, 17u);
  EXPECT_EQ(bottom, 6u);
}

TEST_F(PhotoStateTest, InfiniteFocusStartsNoFocusOnHalfPressButOneOfKindZeroOnFullPress) {
  setSetting(PROPERTY_PHOTO_FOCUS, 3);
  open();
  key(PhotoState::kKeyHalfPress, 'd');
  // The half press alone must not start a focus in this setting; the single call counted below
  // comes from the full press.
  EXPECT_TRUE(camera.focusCalls.empty());
  key(PhotoState::kKeyFullPress, 'd');
  ASSERT_EQ(camera.focusCalls.size(), 1u);
  EXPECT_EQ(camera.focusCalls[0].kind, 0u);
  onEventThread([&] { camera.completeFocus(false); });  // the shot follows even a failed focus
  EXPECT_TRUE(eventually([&] { return camera.shotNames.size() == 1; }));
}

struct TimerCase {
  const char* name;
  uint32_t setting;
  uint64_t delayMs;
  int beeps;
};

class SelfTimer : public PhotoStateTest, public testing::WithParamInterface<TimerCase> {};

TEST_P(SelfTimer, ShootsAfterItsDelayWithItsBeeps) {
  setSetting(PROPERTY_GEN_SELF_TIMER, GetParam().setting);
  open();
  pressAndFocus();
  // The freeze image appears when the countdown begins. Moving the clock before that would spend
  // time the timer never sees.
  ASSERT_TRUE(eventually([&] { return photo->freezeImage() != nullptr; }));
  // Stops one step of 250 ms short of the delay: at 1750 for the two seconds and at 9750 for the
  // ten. The next step reaches the delay exactly.
  advance(GetParam().delayMs - 250, 250);
  EXPECT_EQ(shots(), 0u);
  advance(250, 250);
  EXPECT_TRUE(eventually([&] { return camera.shotNames.size() == 1; }));
  EXPECT_EQ(soundCount(PhotoState::kSoundBeep), GetParam().beeps);
}

INSTANTIATE_TEST_SUITE_P(Delays, SelfTimer,
                         testing::Values(TimerCase{"TwoSecondsSilent", 1, 2000, 0},
                                         TimerCase{"TenSecondsWithBeeps", 2, 10000, 13}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoStateTest, AKeyDuringTheCountdownCancelsTheShotAtTheNextTick) {
  setSetting(PROPERTY_GEN_SELF_TIMER, 2);
  open();
  pressAndFocus();
  ASSERT_TRUE(eventually([&] { return photo->freezeImage() != nullptr; }));
  advance(3000, 250);
  // Arrives 3 seconds into the ten. The press only asks for the cancellation, which takes effect
  // at the following timer tick, hence the further advance.
  key(PhotoState::kKeyFullPress, 'd');
  advance(1000, 250);
  EXPECT_TRUE(eventually([&] { return photo->freezeImage() == nullptr && !photo->captureRequested(); }));
  // Brings the total to 12 seconds, beyond the full delay, so a shot that was merely postponed
  // would show up here.
  advance(8000, 500);
  EXPECT_EQ(shots(), 0u);
}

TEST_F(PhotoStateTest, MultiShotTakesConsecutivePicturesWhileTheKeyIsHeld) {
  setSetting(PROPERTY_PHOTO_SHOOT_MODE, 1);
  open();
  // No key release is sent, so the key counts as held, and each completed shot starts the next
  // one.
  pressAndFocus();
  ASSERT_TRUE(eventually([&] { return camera.shotNames.size() == 1; }));
  onEventThread([&] { camera.completeShot(); });
  ASSERT_TRUE(eventually([&] { return camera.shotNames.size() == 2; }));
  onEventThread([&] { camera.completeShot(); });
  ASSERT_TRUE(eventually([&] { return camera.shotNames.size() == 3; }));
  // Released while the third shot is still running: that shot is finished and saved, but no fourth
  // follows.
  key(PhotoState::kKeyFullPress, 'u');
  onEventThread([&] { camera.completeShot(); });
  advance(1200);
  EXPECT_TRUE(eventually([&] { return !photo->captureRequested(); }));
  ASSERT_EQ(shots(), 3u);
  EXPECT_TRUE(endsWith(camera.shotNames[0], u"DSC_0001.jpg"));
  EXPECT_TRUE(endsWith(camera.shotNames[1], u"DSC_0002.jpg"));
  EXPECT_TRUE(endsWith(camera.shotNames[2], u"DSC_0003.jpg"));
}

TEST_F(PhotoStateTest, ARefusedCaptureShowsTheFailureDialogAndClosingItReturnsToLiveView) {
  // The camera turns the request down at once, so no shot runs and no completion will come. The
  // screen has to restore painting and the live view by itself.
  camera.captureAnswer = CAM_FAILED;
  open();
  pressAndFocus();
  ASSERT_TRUE(eventually([&] { return photo->dialog() != nullptr; }));
  EXPECT_TRUE(query<bool>([] { return UI_Manager::instance()->isPaintEnabled(); }));
  // Plays the dialog's part by reporting a result to its listener, which is how the screen learns
  // that the dialog was closed.
  onEventThread([&] { static_cast<DialogListener*>(photo)->onDialogResult(3, -1, -1); });
  EXPECT_FALSE(dialogShown());
  EXPECT_TRUE(query<bool>([&] { return camera.viewfinderOpen && !photo->captureRequested(); }));
}

TEST_F(PhotoStateTest, AFailedSaveShowsTheFailureDialog) {
  open();
  pressAndFocus();
  ASSERT_TRUE(eventually([&] { return camera.shotNames.size() == 1; }));
  // Unlike a refused capture, the shot was accepted here and the failure arrives with its
  // completion.
  onEventThread([&] { camera.completeShot(cameradriver::kStillFailed); });
  EXPECT_TRUE(eventually([&] { return photo->dialog() != nullptr; }));
}

TEST_F(PhotoStateTest, AShotWithoutItsDoneEventEndsFailedAfterTheWatchdog) {
  open();
  pressAndFocus();
  ASSERT_TRUE(eventually([&] { return camera.shotNames.size() == 1; }));
  // Goes to one second before the limit, where the shot must still count as running; the next
  // second reaches the limit.
  advance(PhotoState::kShotTimeoutMs - 1000, 1000);
  EXPECT_FALSE(dialogShown());
  advance(1000, 500);
  EXPECT_TRUE(eventually([&] { return photo->dialog() != nullptr && !photo->captureRequested(); }));
  EXPECT_TRUE(query<bool>([] { return UI_Manager::instance()->isPaintEnabled(); }));
  // The camera still held the request: the next shot is refused until it lets go.
  onEventThread([&] { static_cast<DialogListener*>(photo)->onDialogResult(3, -1, -1); });
  key(PhotoState::kKeyFullPress, 'd');
  EXPECT_EQ(shots(), 1u);
  // The late completion does not bring the abandoned shot back; it only frees the camera, after
  // which a new press works.
  onEventThread([&] { camera.completeShot(); });
  EXPECT_TRUE(eventually([&] { return !camera.busy; }));
  pressAndFocus();
  EXPECT_TRUE(eventually([&] { return camera.shotNames.size() == 2; }));
}

TEST_F(PhotoStateTest, NoRoomForAPictureRefusesTheShot) {
  setSetting(PROPERTY_GEN_SAVE_TO, 1);  // the card, which is not there
  open();
  key(PhotoState::kKeyFullPress, 'd');
  // Storage is checked before the focus is started, so a refused press leaves the camera
  // untouched.
  EXPECT_TRUE(camera.focusCalls.empty());
  EXPECT_FALSE(query<bool>([&] { return photo->storageOk(); }));
}

TEST_F(PhotoStateTest, FrontCameraZoomSaysSoOncePerPressNeverOnRepeats) {
  setSetting(PROPERTY_SOURCE_CAMERA, 1);
  open();
  key(PhotoState::kKeyZoomIn, 'd');
  // Gives 0 when the screen in front is not a popup, so the later comparison with 0 means that no
  // popup came up.
  auto popupTitle = [&] {
    return query<int>([] {
      auto* popup = dynamic_cast<PopupState*>(StateManager::GetInstance()->GetTopState());
      return popup ? popup->titleText() : 0;
    });
  };
  EXPECT_EQ(popupTitle(), 329);  // "Front camera"
  EXPECT_EQ(soundCount(PhotoState::kSoundLimit), 1);
  // The popup has to expire first, or the repeats below would be tested while it still covers the
  // photo screen.
  advance(PopupState::kLifetimeMs + 100);
  ASSERT_TRUE(eventually([&] { return StateManager::GetInstance()->GetTopState() == photo; }));
  key(PhotoState::kKeyZoomIn, 'r');
  key(PhotoState::kKeyZoomIn, 'r');
  EXPECT_EQ(popupTitle(), 0);
  EXPECT_EQ(soundCount(PhotoState::kSoundLimit), 1);
  EXPECT_EQ(camera.zoom, 0u);
}

TEST_F(PhotoStateTest, ZoomStopsAtTheLastLevelWithOneLimitBeepPerPress) {
  open();
  key(PhotoState::kKeyZoomIn, 'd');
  // One press and 14 repeats are more steps than there are levels up to 11. The surplus ones run
  // into the limit, yet the whole press gives a single beep.
  for (int i = 0; i < 14; ++i) key(PhotoState::kKeyZoomIn, 'r');
  EXPECT_EQ(camera.zoom, 11u);
  EXPECT_EQ(soundCount(PhotoState::kSoundLimit), 1);
  key(PhotoState::kKeyZoomOut, 'd');
  EXPECT_EQ(camera.zoom, 10u);
  // The first of these two presses goes from 10 to 11, and the second finds no level left. Only
  // one more beep is expected, so reaching the last level does not beep by itself.
  key(PhotoState::kKeyZoomIn, 'd');
  key(PhotoState::kKeyZoomIn, 'd');
  EXPECT_EQ(soundCount(PhotoState::kSoundLimit), 2);
}

struct ExposureCase {
  const char* name;
  uint32_t start;
  UINT key;
  uint32_t expected;
  int limitBeeps;
};

class Exposure : public PhotoStateTest, public testing::WithParamInterface<ExposureCase> {};

// Four key events, of which the first repeat is dropped, leave three steps. From 4 they give 5, 6
// and 7. From 7 the press reaches 8 and the two remaining repeats hit the limit, which beeps once;
// from 1 the same happens at 0.
TEST_P(Exposure, StaysWithinZeroToEightAndBeepsOncePerPressAtTheLimit) {
  setSetting(PROPERTY_EV, GetParam().start);
  open();
  key(GetParam().key, 'd');
  key(GetParam().key, 'r');  // swallowed after the press
  key(GetParam().key, 'r');
  key(GetParam().key, 'r');
  key(GetParam().key, 'u');
  EXPECT_EQ(settingValue(PROPERTY_EV), GetParam().expected);
  EXPECT_EQ(soundCount(PhotoState::kSoundLimit), GetParam().limitBeeps);
}

INSTANTIATE_TEST_SUITE_P(Steps, Exposure,
                         testing::Values(ExposureCase{"UpFromTheMiddle", 4, VK_RIGHT, 7, 0},
                                         ExposureCase{"UpIntoTheTop", 7, VK_RIGHT, 8, 1},
                                         ExposureCase{"DownIntoTheBottom", 1, VK_LEFT, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoStateTest, EventsWhileAnotherScreenIsInFrontAreIgnored) {
  open();
  key(PhotoState::kKeyHalfPress, 'd');
  State* cover = nullptr;
  onEventThread([&] {
    cover = new State();
    StateManager::GetInstance()->PushState(cover);
    // The covering screen is pushed and the focus completed in one block, so the completion surely
    // reaches a photo screen that is no longer in front.
    camera.completeFocus(true);
  });
  advance(200);
  EXPECT_EQ(soundCount(PhotoState::kSoundFocused), 0);
}

// A screen in front during a shot: the shot's events wait (no shutter sound, no frozen picture behind it), and
// the shot ends once the photo screen has the focus again.
TEST_F(PhotoStateTest, AShotsEventsWaitWhileAnotherScreenIsInFront) {
  open();
  key(PhotoState::kKeyHalfPress, 'd');
  onEventThread([&] { camera.completeFocus(true); });
  ASSERT_TRUE(eventually([&] { return soundCount(PhotoState::kSoundFocused) == 1; }));
  key(PhotoState::kKeyFullPress, 'd');
  ASSERT_EQ(shots(), 1u);
  State* cover = nullptr;
  onEventThread([&] {
    cover = new State();
    StateManager::GetInstance()->PushState(cover);
    camera.completeShot();
  });
  // Longer than the second a frozen picture is shown, so a shot that did not wait would have ended
  // by now and failed the checks below.
  advance(1500);
  EXPECT_EQ(soundCount(1), 0) << "the shutter sounded behind another screen";
  EXPECT_FALSE(query<bool>([&] { return photo->freezeImage() && photo->freezeImage()->hasFrame(); }));
  EXPECT_TRUE(query<bool>([&] { return photo->captureRequested(); }));
  onEventThread([&] { StateManager::GetInstance()->PopState(); });
  // The frozen picture shows for its second, then the live view returns.
  advance(1100);
  ASSERT_TRUE(eventually([&] { return !photo->captureRequested(); }));
  EXPECT_TRUE(query<bool>([&] { return camera.viewfinderOpen; }));
}

TEST_F(PhotoStateTest, MenuKeyOpensTheQuickMenuUnlessBusy) {
  open();
  key(PhotoState::kKeyHalfPress, 'd');
  // The menu opens on the release of its key, so sending the release alone is enough.
  key(PhotoState::kKeyMenu, 'u');  // focusing: busy
  EXPECT_EQ(query<State*>([] { return StateManager::GetInstance()->GetTopState(); }), photo);
  key(PhotoState::kKeyHalfPress, 'u');
  key(PhotoState::kKeyMenu, 'u');
  EXPECT_NE(dynamic_cast<MainMenuState*>(query<State*>([] { return StateManager::GetInstance()->GetTopState(); })),
            nullptr);
}

TEST_F(PhotoStateTest, AShotRunsWithTheApplicationViewfinder) {
  // Must come before open(), so that the photo screen is created with the application's
  // viewfinder.
  PhotoState::setViewfinderFactory(&ViewfinderAdapter::create);
  open();
  EXPECT_EQ(query<UINT>([&] { return photo->viewfinder()->mode(); }), UINT{ViewfinderControl::MODE_PHOTO});
  key(PhotoState::kKeyHalfPress, 'd');
  EXPECT_EQ(query<UINT>([&] { return photo->viewfinder()->mode(); }), UINT{ViewfinderControl::MODE_BEFORE_CAPTURE});
  onEventThread([&] { camera.completeFocus(true); });
  key(PhotoState::kKeyFullPress, 'd');
  ASSERT_TRUE(eventually([&] { return camera.shotNames.size() == 1; }));
  onEventThread([&] { camera.completeShot(); });
  advance(1200);
  EXPECT_TRUE(eventually([&] { return !photo->captureRequested(); }));
  // The viewfinder goes back to its photo mode by itself after the shot; no key release was sent
  // to bring it there.
  EXPECT_EQ(query<UINT>([&] { return photo->viewfinder()->mode(); }), UINT{ViewfinderControl::MODE_PHOTO});
}

TEST_F(PhotoStateTest, TheAlbumPositionKeepsThePhotoScreen) {
  open();
  onEventThread([&] {
    auto* viewfinder = dynamic_cast<Viewfinder*>(photo->viewfinder()->widget());
    ASSERT_NE(viewfinder, nullptr);
    // Moves the selector and then reports the choice, as a user's turn would. The screen has to do
    // more than ignore it: it must put the selector back to position 1.
    viewfinder->modeSelector().setPosition(0);
    static_cast<ViewfinderOwner*>(photo)->onModeSelected(0);
  });
  EXPECT_EQ(query<State*>([] { return StateManager::GetInstance()->GetTopState(); }), photo);
  EXPECT_EQ(query<UINT>(
                [&] { return dynamic_cast<Viewfinder*>(photo->viewfinder()->widget())->modeSelector().position(); }),
            1u);
}

TEST_F(PhotoStateTest, TheVideoPositionReplacesThePhotoScreenByTheMovieScreen) {
  open();
  // The choice is reported straight to the screen's owner interface, without touching the selector
  // widget.
  onEventThread([&] { static_cast<ViewfinderOwner*>(photo)->onModeSelected(2); });
  State* top = query<State*>([] { return StateManager::GetInstance()->GetTopState(); });
  EXPECT_NE(top, photo);
  EXPECT_NE(dynamic_cast<MovieState*>(top), nullptr);
  photo = nullptr;  // the state manager deletes the photo screen it replaced
}

TEST_F(PhotoStateTest, AutoLightComesOnInLowLightWhileFocusingAndGoesOffWithTheHalfPress) {
  setSetting(PROPERTY_PHOTO_LIGHT, 2);
  camera.lowLight = true;
  open();
  // Drops the calls made while the screen was opening, so that only those caused by the half press
  // are compared. In this list 0 switches the light on and 1 switches it off.
  onEventThread([&] { camera.flashCalls.clear(); });
  key(PhotoState::kKeyHalfPress, 'd');
  EXPECT_EQ(query<std::vector<uint32_t>>([&] { return camera.flashCalls; }), std::vector<uint32_t>{0});
  key(PhotoState::kKeyHalfPress, 'u');
  EXPECT_EQ(query<std::vector<uint32_t>>([&] { return camera.flashCalls; }), (std::vector<uint32_t>{0, 1}));
}

TEST_F(PhotoStateTest, TheLightSettingSwitchesTheLight) {
  open();
  onEventThread([&] { camera.flashCalls.clear(); });
  setSetting(PROPERTY_PHOTO_LIGHT, 1);
  setSetting(PROPERTY_PHOTO_LIGHT, 2);
  setSetting(PROPERTY_PHOTO_LIGHT, 0);
  // Setting 1 switches the light on. Setting 2 switches it off until a focus needs it, and setting
  // 0 sends off once more although the light is already off.
  EXPECT_EQ(query<std::vector<uint32_t>>([&] { return camera.flashCalls; }), (std::vector<uint32_t>{0, 1, 1}));
}

class EmbeddedCapture : public PhotoStateTest {
 protected:
  void SetUp() override {
    PhotoStateTest::SetUp();
    request.cbSize = kCameraCaptureStandardSize;
    request.Mode = 0;
    // The state manager gets the address of a fixture member, and it must be set before the photo
    // screen is opened.
    onEventThread([&] { StateManager::GetInstance()->setCaptureRequest(&request); });
  }
  void TearDown() override {
    // Withdrawn before the base fixture is taken down, so that no pointer to the request outlives
    // it.
    onEventThread([] { StateManager::GetInstance()->setCaptureRequest(nullptr); });
    PhotoStateTest::TearDown();
  }
  // Zeroed, so the file name starts empty; the failed save test relies on this to show that
  // nothing was written.
  SHCAMERACAPTURE request{};
};

TEST_F(EmbeddedCapture, OnePictureEndsTheApplicationWithItsName) {
  setSetting(PROPERTY_PHOTO_SHOOT_MODE, 1);  // a stored multi-shot choice does not apply here
  open();
  pressAndFocus();
  ASSERT_TRUE(eventually([&] { return camera.shotNames.size() == 1; }));
  const std::u16string name = camera.shotNames[0];
  onEventThread([&] { camera.completeShot(); });
  // With no state left on the stack the application has ended. The photo screen is gone from here
  // on, so the remaining checks use only the camera and the request.
  ASSERT_TRUE(eventually([] { return StateManager::GetInstance()->GetTopState() == nullptr; }));
  EXPECT_EQ(std::u16string(request.szFile), name);
  EXPECT_EQ(shots(), 1u);
}

TEST_F(EmbeddedCapture, AFailedSaveGivesTheCallerNoName) {
  open();
  pressAndFocus();
  ASSERT_TRUE(eventually([&] { return camera.shotNames.size() == 1; }));
  onEventThread([&] { camera.completeShot(cameradriver::kStillFailed); });
  ASSERT_TRUE(eventually([&] { return photo->dialog() != nullptr; }));
  // The caller recognises the failure by the empty name, so a picture that was not saved must
  // leave no name behind, even though the camera had been given one.
  EXPECT_EQ(request.szFile[0], 0);
}

}  // namespace
