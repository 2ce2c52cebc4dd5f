/*
 * Records clips and shows the live view around them, as a state machine over m_recordState: IDLE,
 * STARTING, RECORDING, STOPPING. A key press passes canRecord and reaches focusOrRecord; the focus
 * event calls that again, and it leads through an optional countdown to startRecording. From there
 * the camera's events drive onPreview and onCompleted, which ends in finishRecording or an error
 * dialog, and returnToLiveView resets the screen for the next clip. The camera works on m_request
 * and the buffers it points to, so these must stay in place until completion. m_errorCode carries
 * the outcome from step to step.
 */
#include "MovieState.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "BrowseState.h"
#include "CaptureReviewState.h"
#include "MainMenuState.h"
#include "PhotoState.h"
#include "PopupState.h"
#include "StateManager.h"
#include "ViewfinderAdapter.h"
#include "app/SoundMuter.h"
#include "camera/CameraManager.h"
#include "platform/cameracapture.h"
#include "resources/ResourceManager.h"
#include "runtime/KeyManager.h"
#include "runtime/Log.h"
#include "settings/Settings.h"
#include "storage/DCIM.h"
#include "ui/DialogBox.h"
#include "ui/FreezeImage.h"
#include "ui/UI_Manager.h"
#include "ui/UiResources.h"

namespace {
constexpr UINT kMovieTopCorner = 17;
constexpr UINT kMovieBottomCorner = 6;
constexpr UINT kStopCorner = 10;
constexpr uint32_t kFocusAuto = 0;
constexpr uint32_t kFocusMacro = 1;
constexpr uint32_t kFocusInfinite = 2;
constexpr uint32_t kMaxExposure = 8;
constexpr int kSavingText = 371;
constexpr UINT kErrorIcon = 134;
constexpr UINT kInfoIcon = 133;
constexpr int kRecordingStoppedTitle = 134;
constexpr int kNoSpaceBody = 167;
constexpr int kMmsLimitBody = 168;
constexpr int kCaptureFailedTitle = 125;
constexpr int kCaptureFailedBody = 149;
constexpr int kSaveFailedTitle = 137;
constexpr int kCardRemovedBody = 159;
constexpr int kErrorTitle = 128;
constexpr int kPolicyBody = 184;
constexpr int kNotAvailableTitle = 132;
constexpr int kZoomNotPossibleBody = 3;
constexpr uint32_t kOverlayUnavailable = 7;
// Three bytes a pixel: 921,600 bytes for 640 x 480 and 230,400 for 320 x 240. startRecording sizes
// m_frameBuffer by these.
constexpr uint32_t kVgaFrameBytes = 640 * 480 * 3;
constexpr uint32_t kQvgaFrameBytes = 320 * 240 * 3;
// One less than MAX_PATH leaves room for the closing zero when the name is copied into the
// caller's szFile.
constexpr size_t kMaxCallerPath = MAX_PATH - 1;

void defaultSoundPlayer(uint32_t id) {
  if (ResourceManager* resources = ResourceManager::Instance()) resources->playSound(id);
}

MovieState::SoundPlayer s_soundPlayer = &defaultSoundPlayer;
ViewfinderFactory s_viewfinderFactory = &ViewfinderAdapter::create;

SHCAMERACAPTURE* captureRequest() {
  StateManager* states = StateManager::GetInstance();
  return states ? states->getCaptureRequest() : nullptr;
}
}  // namespace

void MovieState::setViewfinderFactory(ViewfinderFactory factory) {
  s_viewfinderFactory = factory ? factory : &ViewfinderAdapter::create;
}

void MovieState::setSoundPlayer(SoundPlayer player) {
  s_soundPlayer = player ? player : &defaultSoundPlayer;
}

MovieState::MovieState(CameraDevice* camera) : m_camera(camera ? camera : CameraManager::Instance()) {
  std::memset(&m_request, 0, sizeof m_request);
  m_storageOk = 1;
  m_byteRate = capacityRate();
}

// captureVideo was given m_request, which points to the file name and the frame buffer, so the
// camera has to be idle before releaseClip frees them and this object goes away.
MovieState::~MovieState() {
  if (m_camera) m_camera->waitUntilIdle();
  if (!m_viewfinderHandedOver) delete m_viewfinder;
  delete m_freezeImage;
  delete m_dialog;
  releaseClip();
}

// ---- small helpers

uint32_t MovieState::setting(uint32_t id) const {
  // Without settings the answer is 0, so callers take the branch they have for a stored 0.
  uint32_t value = 0;
  if (Settings* settings = Settings_Instance()) settings->getValue(id, &value, PropertyScope::Session);
  return value;
}

void MovieState::playSound(uint32_t id) {
  if (s_soundPlayer) s_soundPlayer(id);
}

void MovieState::setCornerButtons(UINT top, UINT bottom) {
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(top, bottom);
}

void MovieState::setInactivityTimer(bool run) {
  if (KeyManager* keys = KeyManager::instance()) keys->setInactivityTimer(run ? TRUE : FALSE);
}

void MovieState::paintNow() {
  if (UI_Manager* ui = UI_Manager::instance()) ui->paint();
}

void MovieState::addWidget(Widget* widget) {
  if (UI_Manager* ui = UI_Manager::instance()) ui->addWidget(widget);
}

// The widget's rectangle is read after it has left the UI manager, so callers must delete a widget
// after this call and not before. Invalidating the rectangle gets the area it covered redrawn.
void MovieState::removeWidget(Widget* widget) {
  if (!widget) return;
  if (UI_Manager* ui = UI_Manager::instance()) {
    ui->removeWidget(widget);
    ui->invalidate(widget->rect());
  }
}

// The handle is cleared even when there is no event manager. onEvent compares handles, so a late
// event of a cancelled timer then matches nothing.
void MovieState::cancelTimer(HANDLE* timer) {
  if (*timer)
    if (EventManager* events = EventManager::instance()) events->cancelTimer(this, *timer);
  *timer = nullptr;
}

// Each pointer is freed once and forgotten: finishing a clip and the return to live view both let go of it.
void MovieState::releaseClip() {
  delete[] m_fileName;
  m_fileName = nullptr;
  delete[] m_frameBuffer;
  m_frameBuffer = nullptr;
}

void MovieState::unmute() {
  SoundMuter::release();
}

// ---- life cycle

void MovieState::onAdd() {
  // The order matters here: the events are registered first, a caller's request is written into
  // the settings next, and the camera gets the settings after that, so that it starts with the
  // values the request asked for.
  Settings* settings = Settings_Instance();
  if (settings) settings->setValue(PROPERTY_MODE, 1, PropertyScope::Persistent);
  m_hasFocus = 1;
  if (EventManager* events = EventManager::instance()) {
    m_focusOkEvent = events->registerListener(this);
    m_focusFailedEvent = events->registerListener(this);
    m_previewEvent = events->registerListener(this);
    m_completedEvent = events->registerListener(this);
    m_disabledEvent = events->registerListener(this);
  }
  if (m_camera) m_camera->setDisableNotifyEvent(m_disabledEvent);
  if (SHCAMERACAPTURE* request = captureRequest()) {
    m_embedded = true;
    // The values in use (the session copies) too: the screen reads those.
    if (settings) {
      const PropertyScope scope = PropertyScope::SessionAndPersistent;
      // Mode 1 turns the sound off: startRecording reads this setting into soundOff. VideoTypes 2
      // chooses the messaging shoot mode, which brings the lower bit rate and the size limit.
      if (request->Mode == 1) settings->setValue(PROPERTY_VIDEO_MIC, 1, scope);
      if (request->VideoTypes == 2) settings->setValue(PROPERTY_VIDEO_SHOOT_MODE, 1, scope);
      // The requested size is looked up in the camera's list and turned into settings. Index 3
      // becomes resolution 0 and other indexes become 1; startRecording maps back, 0 to 3 and 1 to
      // 2. When the size is not found, the user's own settings stay.
      uint32_t index = 0, cameraIndex = 0, aspect = 0;
      if (m_camera && m_camera->videoResolutionForSize(request->nResolutionWidth, request->nResolutionHeight, &index,
                                                       &cameraIndex, &aspect) == CAM_OK) {
        settings->setValue(PROPERTY_SOURCE_CAMERA, cameraIndex != 0 ? 1 : 0, scope);
        settings->setValue(PROPERTY_VIDEO_ASPECT_RATIO, aspect != 0 ? 1 : 0, scope);
        settings->setValue(PROPERTY_VIDEO_RESOLUTION, index != 3 ? 1 : 0, scope);
      }
    }
  }
  if (settings) settings->applyAllToCamera();
  // The viewfinder is kept once made, so adding the screen again does not create a second one.
  if (!m_viewfinder) {
    Log(__FILE__, __LINE__, 1, "New viewfinder!");
    m_viewfinder = s_viewfinderFactory(kColourKey);
    if (m_viewfinder) addWidget(m_viewfinder->widget());
  }
  if (m_viewfinder && m_embedded) m_viewfinder->setEmbedded(true);
  if (m_camera) m_camera->setZoom(1, 0);
  if (DCIM* dcim = DCIM::instance()) dcim->addStorageListener(this);
  // Added after the writes above, so the request's own values do not come back through
  // onPropertyChanged while the screen is still being set up.
  if (settings) settings->addListener(this);
  if (m_viewfinder) m_viewfinder->setModeListener(this);
}

void MovieState::onFocus() {
  Log(__FILE__, __LINE__, 1, "Moviestate got focus");
  m_hasFocus = 1;
  if (UI_Manager* ui = UI_Manager::instance())
    if (!ui->isPaintEnabled()) ui->enablePaint(true);
  // Coming back from the menu, a popup or the review starts from a clean IDLE state with the
  // settings read afresh, since the screen above may have changed them.
  returnToLiveView();
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
  if (m_viewfinder) m_viewfinder->enableInput(true);
}

// The camera events stay registered, so a recording can still complete while another screen is on
// top. Keys and viewfinder touches stop here.
void MovieState::onBlur() {
  Log(__FILE__, __LINE__, 1, "MovieState lost focus");
  m_hasFocus = 0;
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
  if (m_camera) m_camera->stopFocus();
  if (m_viewfinder) m_viewfinder->enableInput(false);
}

void MovieState::onRemove() {
  // The stop is just requested; the completed event is unregistered a few lines below, so
  // onCompleted will not follow. The destructor waits for the camera to become idle.
  if ((m_recordState == RECORDING || m_recordState == STOPPING) && m_camera)
    m_camera->captureVideoStop(RecordingStopReason::Closing);
  unmute();
  if (Settings* settings = Settings_Instance()) settings->removeListener(this);
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  // unregisterAll ends the timers as well as the listeners, so the handles are forgotten without
  // cancelling the timers one by one.
  m_focusOkEvent = m_focusFailedEvent = m_previewEvent = m_completedEvent = m_disabledEvent = nullptr;
  m_reviewTimer = m_selfTimerTimer = m_storageRetryTimer = nullptr;
  if (m_camera) m_camera->setDisableNotifyEvent(nullptr);
  if (KeyManager* keys = KeyManager::instance()) {
    keys->removeInputListener(this);
    keys->releaseHeldKey();
  }
  if (DCIM* dcim = DCIM::instance()) dcim->removeStorageListener(this);
  if (m_viewfinder) m_viewfinder->setModeListener(nullptr);
  if (m_viewfinder && !m_viewfinderHandedOver) removeWidget(m_viewfinder->widget());
  removeFreezeImage();
  if (m_dialog) removeWidget(m_dialog);
  setInactivityTimer(false);
  // startRecording may have switched painting off; the next screen needs it on.
  if (UI_Manager* ui = UI_Manager::instance()) ui->enablePaint(true);
}

// ---- live view

void MovieState::returnToLiveView() {
  // The common way back to IDLE, from onFocus, a cancelled countdown, a closed dialog and the end
  // of the review pause. It can be called in any of these because each step copes with nothing to
  // undo: null images, buffers and timers are skipped.
  removeFreezeImage();
  unmute();
  m_errorCode = ERROR_NONE;
  releaseClip();
  cancelTimer(&m_selfTimerTimer);
  cancelTimer(&m_reviewTimer);
  setInactivityTimer(true);
  // The setting is inverted: 0 means that auto review is on.
  m_reviewOn = setting(PROPERTY_GEN_AUTO_REVIEW) == 0 ? 1 : 0;
  // Setting 1 counts two seconds silently, setting 2 counts ten with beeps, and other values
  // record at once. m_selfTimerSeconds is used up by selfTimerTick, so it has to be loaded again
  // for the next clip.
  switch (setting(PROPERTY_GEN_SELF_TIMER)) {
    case 1:
      m_selfTimerSeconds = 2;
      m_selfTimerBeeps = 0;
      break;
    case 2:
      m_selfTimerSeconds = 10;
      m_selfTimerBeeps = 1;
      m_halfPhase = 0;
      break;
    default:
      m_selfTimerSeconds = 0;
      m_selfTimerBeeps = 0;
      break;
  }
  m_cancel = 0;
  m_recordState = IDLE;
  setCornerButtons(kMovieTopCorner, kMovieBottomCorner);
  if (m_viewfinder) m_viewfinder->setMode(ViewfinderControl::MODE_VIDEO);
  m_storageOk = checkStorage() ? 1 : 0;
  // Force::Yes opens the overlay even when no current size can be read, as after startRecording
  // has closed it.
  updateViewfinderGeometry(Force::Yes);
  if (m_camera && m_camera->getFocusState() != FOCUS_NONE) m_camera->stopFocus();
  if (m_viewfinder) m_viewfinder->setFocusIndicatorMode(ViewfinderControl::FRAME_OFF);
}

void MovieState::updateViewfinderGeometry(Force force) {
  if (!m_camera) return;
  // The width follows the shape of the clip: 640 for aspect 0, otherwise 736 for resolution 1 and
  // 800 for the rest.
  const uint32_t aspect = setting(PROPERTY_VIDEO_ASPECT_RATIO);
  int width = 640;
  if (aspect != 0) width = setting(PROPERTY_VIDEO_RESOLUTION) == 1 ? 736 : 800;
  m_viewfinderWidth = width;
  uint32_t openWidth = 0, openHeight = 0;
  // Read before the overlay may be closed, and used again below: an overlay closed for its wrong
  // width is reopened even with Force::No, because a size was known at this point.
  const bool sized = m_camera->getViewfinderSize(&openWidth, &openHeight) == CAM_OK;
  if (sized && static_cast<int>(openWidth) != width) {
    m_camera->CloseOverlayVF();
    if (UI_Manager* ui = UI_Manager::instance()) ui->invalidateAll();
  }
  if (!m_camera->isViewfinderOpen() && (force == Force::Yes || sized)) {
    m_camera->setWidescreen(aspect == 1 ? 1 : 0);
    // Centres the overlay across 800 pixels: a width of 640 starts at x 80, 736 at 32 and 800 at
    // 0.
    const uint32_t result = m_camera->OpenOverlayVF(kColourKey, (800 - width) / 2, 0, width, kViewfinderHeight);
    if (result == kOverlayUnavailable && m_viewfinder) m_viewfinder->setUnavailable(true);
  }
}

// The rate by which free space is turned into recording seconds. Outside the messaging mode it is
// fixed at 64; in it the stored rate applies with a floor of 16, the same floor startRecording
// uses for the bit rate (8 * 16 = 128).
uint32_t MovieState::capacityRate() const {
  if (setting(PROPERTY_VIDEO_SHOOT_MODE) != 1) return 64;
  const uint32_t rate =
      setting(setting(PROPERTY_VIDEO_RESOLUTION) == 0 ? PROPERTY_VIDEO_VGA_KBYTE_RATE : PROPERTY_VIDEO_QVGA_KBYTE_RATE);
  return rate <= 16 ? 16 : rate;
}

// More than a test: it also selects the card or the phone as the storage for the next file name
// and refreshes m_byteRate, which onCompleted uses for its own space check.
bool MovieState::checkStorage() {
  DCIM* dcim = DCIM::instance();
  if (!dcim) return false;
  if (setting(PROPERTY_GEN_SAVE_TO) == 1) {
    // A missing card fails without starting the retry timer; onStorageChanged runs the check again
    // when a card arrives.
    if (dcim->isCardPresent(DCIM_STORAGE_CARD) != DCIM_OK) return false;
    dcim->setStorage(DCIM_STORAGE_CARD);
  } else {
    dcim->setStorage(DCIM_STORAGE_PHONE);
  }
  m_byteRate = capacityRate();
  uint32_t seconds = 0;
  if (dcim->getCapacity(1, static_cast<int32_t>(m_byteRate), &seconds) == DCIM_OK && seconds > 0) return true;
  // A full storage or a failed reading is tried again after kStorageRetryMs. The test keeps
  // repeated checks from piling up timers; onEvent clears the handle first, so the next failing
  // check can start another.
  if (!m_storageRetryTimer)
    if (EventManager* events = EventManager::instance())
      m_storageRetryTimer = events->registerTimer(this, kStorageRetryMs, FALSE);
  return false;
}

// The policy is asked of the camera manager, so a different camera passed to the constructor does
// not count as disabled.
bool MovieState::disabledByPolicy() {
  CameraManager* manager = CameraManager::Instance();
  return manager && m_camera == manager && manager->isDisabledByPolicy();
}

// Has side effects: it refreshes m_storageOk and pushes the policy popup. That is why the key
// handlers test for IDLE before calling it. Bad storage or a suspended driver gives a plain false,
// and any message is left to the caller.
bool MovieState::canRecord() {
  m_storageOk = checkStorage() ? 1 : 0;
  if (disabledByPolicy()) {
    setCornerButtons(kMovieTopCorner, kMovieBottomCorner);
    pushPopup(kErrorTitle, kPolicyBody, kErrorIcon);
    return false;
  }
  return m_storageOk && m_camera && !m_camera->isDriverSuspended();
}

// A held focus counts as busy too, so while the camera key is half pressed the menu, exit,
// exposure and mode changes are refused.
bool MovieState::isBusy() {
  return m_recordState != IDLE || (m_camera && (m_camera->isBusy() || m_camera->getFocusState() != FOCUS_NONE));
}

// This asks the camera to stop and leaves m_recordState alone; the state moves on when the
// completed event reaches onCompleted.
void MovieState::stopRecording() {
  if (m_camera) m_camera->captureVideoStop(RecordingStopReason::User);
}

// ---- keys

UINT MovieState::onKeyDown(UINT key) {
  if (m_dialog) return 0;
  switch (key) {
    case kKeyZoomIn:
    case kKeyZoomOut:
      // Zooming is not offered while filming clips. When idle the key explains that with a popup;
      // when busy it is swallowed without a word.
      if (!isBusy()) {
        pushPopup(kNotAvailableTitle, kZoomNotPossibleBody, kInfoIcon);
        if (m_viewfinder) m_viewfinder->setMode(ViewfinderControl::MODE_BUSY);
        playSound(kSoundLimit);
      }
      return 1;
    case VK_LEFT:
    case VK_RIGHT: {
      // Marks a fresh press, so that onKeyRepeat skips the first repeat, and lets the limit sound
      // play once again for this hold.
      m_leftRightHeld = 1;
      m_limitSoundPlayed = 0;
      if (isBusy()) return 1;
      // Signed 64-bit arithmetic makes one step below 0 come out as -1, which the range test
      // catches. In uint32_t it would wrap to a huge value.
      const int64_t ev = static_cast<int64_t>(setting(PROPERTY_EV)) + (key == VK_RIGHT ? 1 : -1);
      if (ev >= 0 && ev <= kMaxExposure) {
        if (Settings* settings = Settings_Instance())
          settings->setValue(PROPERTY_EV, static_cast<uint32_t>(ev), PropertyScope::SessionAndPersistent);
      } else {
        playSound(kSoundLimit);
        m_limitSoundPlayed = 1;
      }
      if (m_viewfinder) m_viewfinder->setMode(ViewfinderControl::MODE_EXPOSURE);
      paintNow();
      return 1;
    }
    case VK_RETURN:
    case kKeyFullPress:
      // What the key means depends on the state: it stops a running clip, asks again while
      // stopping, and starts from IDLE. The error code is cleared on a user's stop because
      // startRecording sets ERROR_MMS_LIMIT in advance for a message clip.
      if (m_recordState == RECORDING) {
        stopRecording();
        m_errorCode = ERROR_NONE;
      } else if (m_recordState == STOPPING) {
        stopRecording();
      } else if (m_recordState == IDLE && canRecord()) {
        focusOrRecord(Record::Yes);
      } else {
        // During the countdown the next selfTimerTick sees this and goes back to the live view. In
        // IDLE it has no effect, since focusOrRecord clears it at the next start.
        m_cancel = 1;
      }
      return 1;
    case kKeyHalfPress:
      if (m_recordState == RECORDING) {
        stopRecording();
        // A half press stops a clip just as a full press does. From IDLE it focuses without
        // recording, except with infinite focus, where there is nothing to adjust.
        m_errorCode = ERROR_NONE;
      } else if (m_recordState == IDLE && canRecord() && setting(PROPERTY_VIDEO_FOCUS) != kFocusInfinite) {
        focusOrRecord(Record::No);
      } else if (m_recordState == STOPPING) {
        stopRecording();
      } else {
        m_cancel = 1;
      }
      return 1;
    case kKeyMenu:
    case kKeyExit:
      return 1;
    default:
      return 0;
  }
}

UINT MovieState::onKeyRepeat(UINT key) {
  if (m_dialog) return 0;
  if (key != VK_LEFT && key != VK_RIGHT) return 0;
  // The first repeat after a press is used up here, so a press held slightly too long still moves
  // the exposure by one step. Later repeats move it by one each.
  if (m_leftRightHeld) {
    m_leftRightHeld = 0;
    return 1;
  }
  if (isBusy()) return 1;
  const int64_t ev = static_cast<int64_t>(setting(PROPERTY_EV)) + (key == VK_RIGHT ? 1 : -1);
  if (ev >= 0 && ev <= kMaxExposure) {
    if (Settings* settings = Settings_Instance())
      settings->setValue(PROPERTY_EV, static_cast<uint32_t>(ev), PropertyScope::SessionAndPersistent);
  } else if (!m_limitSoundPlayed) {
    playSound(kSoundLimit);
    m_limitSoundPlayed = 1;
  }
  return 1;
}

UINT MovieState::onKeyUp(UINT key) {
  if (m_dialog) return 0;
  StateManager* states = StateManager::GetInstance();
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
      m_leftRightHeld = 0;
      return 1;
    case kKeyMenu:
      // During recording the bottom corner shows the stop button, and its key arrives here as the
      // menu key.
      if (m_recordState == RECORDING || m_recordState == STOPPING) {
        stopRecording();
        m_errorCode = ERROR_NONE;
      } else if (!isBusy() && states) {
        if (m_viewfinder) m_viewfinder->setMode(ViewfinderControl::MODE_BUSY);
        if (State* menu = new (std::nothrow) MainMenuState()) states->PushState(menu);
      }
      return 1;
    case kKeyExit:
      if (!isBusy() && states) {
        // The overlay is closed before the stack is emptied, while this screen and its camera are
        // still there.
        if (m_camera) m_camera->CloseOverlayVF();
        states->PopAllStates();
      }
      return 1;
    case kKeyHalfPress:
      // Letting go ends the focus when it was held for its own sake. Once a recording is starting
      // the focus is left alone, because its result drives the next step.
      if (m_recordState == IDLE) {
        if (m_camera) m_camera->stopFocus();
        setCornerButtons(kMovieTopCorner, kMovieBottomCorner);
        if (m_viewfinder) {
          m_viewfinder->setFocusIndicatorMode(ViewfinderControl::FRAME_OFF);
          m_viewfinder->setMode(ViewfinderControl::MODE_VIDEO);
        }
      }
      return 1;
    default:
      return 0;
  }
}

// ---- focus, self-timer and recording

void MovieState::focusOrRecord(Record record) {
  // Called twice for one clip: the key press starts the focus and returns, then the focus event
  // calls again and finds it locked or failed. If a half press has already locked the focus, the
  // full press goes straight through in one call.
  if (!m_camera) return;
  if (m_camera->isDriverSuspended()) {
    returnToLiveView();
    return;
  }
  if (!m_camera->isViewfinderOpen()) return;
  // Set before the returns below. When a full press comes while a half press is still focusing,
  // this is what tells onEvent to carry on to the recording once the result arrives.
  if (record == Record::Yes) m_recordState = STARTING;
  m_cancel = 0;
  const uint32_t state = m_camera->getFocusState();
  if (state == FOCUS_NONE) {
    const uint32_t focus = setting(PROPERTY_VIDEO_FOCUS);
    // Auto focus (0) becomes kind 1, macro (1) becomes 2, and infinite becomes 0. The infinite
    // case also goes through startFocus, so the recording waits for a focus event there too.
    const uint32_t kind = focus == kFocusAuto ? 1 : focus == kFocusMacro ? 2 : 0;
    if (m_viewfinder) m_viewfinder->clearFocusZones();
    m_camera->startFocus(kind, 0, m_focusOkEvent, m_focusFailedEvent);
    setCornerButtons(0, 0);
    if (m_viewfinder) {
      m_viewfinder->setMode(ViewfinderControl::MODE_BEFORE_CAPTURE);
      if (focus != kFocusInfinite) m_viewfinder->setFocusIndicatorMode(ViewfinderControl::FRAME_FOCUSING);
    }
    return;
  }
  if (state == FOCUS_FOCUSING) return;  // the focus result continues while recordState is 1
  // A failed focus does not prevent recording; the clip is started just as with a locked one.
  if (state != FOCUS_LOCKED && state != FOCUS_FAILED) return;
  // After a half press the state is still IDLE, so the focus is held and nothing more happens.
  if (m_recordState != STARTING) return;
  // Carries the countdown digits as its caption now and may take the clip's frame in onPreview
  // later.
  if (!m_freezeImage) {
    m_freezeImage = new (std::nothrow) FreezeImage();
    if (m_freezeImage) addWidget(m_freezeImage);
  }
  if (m_viewfinder) m_viewfinder->setFocusIndicatorMode(ViewfinderControl::FRAME_OFF);
  setCornerButtons(0, 0);
  if (m_selfTimerSeconds != 0)
    selfTimerTick();
  else
    startRecording();
}

// Runs the countdown, called directly for the first step and from the timer afterwards. From 10 it
// shows 10 down to 4 for one second each; for 3, 2 and 1 the second is split into two halves, each
// with a beep. That makes 7 + 3 = 10 seconds.
void MovieState::selfTimerTick() {
  m_selfTimerTimer = nullptr;
  if (m_cancel) {
    returnToLiveView();
    return;
  }
  // Both must be zero: after the digit 1 the seconds are already 0, but its second half is still
  // to come.
  if (m_selfTimerSeconds == 0 && m_halfPhase == 0) {
    if (m_freezeImage) m_freezeImage->setCaption(nullptr);
    paintNow();
    startRecording();
    return;
  }
  DWORD next = 1000;
  if (m_halfPhase) {
    if (m_selfTimerBeeps) playSound(kSoundBeep);
    m_halfPhase = 0;
    next = 500;
  } else {
    std::u16string digits;
    // The last digit is taken first and later ones go in front: 10 gives "0", then "10".
    uint32_t n = m_selfTimerSeconds;
    do {
      digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
      n /= 10;
    } while (n);
    digits += u"\n";
    if (m_freezeImage) m_freezeImage->setCaption(digits.c_str());
    if (m_selfTimerBeeps) playSound(kSoundBeep);
    --m_selfTimerSeconds;
    // Tested after the decrement, so the digit 3 is the first to be split into halves.
    if (m_selfTimerSeconds < 3) {
      m_halfPhase = 1;
      next = 500;
    }
  }
  if (EventManager* events = EventManager::instance()) m_selfTimerTimer = events->registerTimer(this, next, FALSE);
}

// Widened before multiplying, since 4,194,304 KB is exactly 4 GB and would become 0 in 32 bits. A
// failed reading gives 0.
uint64_t MovieState::freeBytesOfStorage() {
  DCIM* dcim = DCIM::instance();
  uint32_t kilobytes = 0;
  if (!dcim || dcim->getFreeKB(dcim->getStorage(), &kilobytes) != DCIM_OK) return 0;
  return static_cast<uint64_t>(kilobytes) * 1024;
}

void MovieState::startRecording() {
  // Checked again because the focus and the countdown may have taken seconds, in which a card can
  // be pulled out or the storage filled.
  if (!canRecord()) {
    m_errorCode = ERROR_CAPTURE;
    showErrorDialog();
    return;
  }
  playSound(kSoundRecord);
  m_recordState = RECORDING;
  // Clears the previous clip's status, sizes and pointers, so onPreview and onCompleted cannot
  // take an old result for the new one.
  std::memset(&m_request, 0, sizeof m_request);
  const uint32_t resolution = setting(PROPERTY_VIDEO_RESOLUTION);
  const bool messaging = setting(PROPERTY_VIDEO_SHOOT_MODE) == 1;
  const uint32_t frameBytes = resolution == 0 ? kVgaFrameBytes : kQvgaFrameBytes;
  if (m_camera) m_camera->setVideoResolution(resolution == 0 ? 3 : 2);
  uint32_t bitRate = kNormalBitRate;
  if (messaging) {
    const uint32_t rate = setting(resolution == 0 ? PROPERTY_VIDEO_VGA_KBYTE_RATE : PROPERTY_VIDEO_QVGA_KBYTE_RATE);
    // Kilobytes become kilobits: a rate of 40 gives 320, and rates up to 16 give 128.
    bitRate = rate <= 16 ? 128 : 8 * rate;
  }
  m_request.bitRate = bitRate;
  bool sizeLimited = false;
  if (messaging) {
    // Set in advance, as the expected end of a message clip is its size limit. onCompleted accepts
    // this code as a normal finish unless it finds a real error.
    m_errorCode = ERROR_MMS_LIMIT;
    uint64_t limit = setting(PROPERTY_MAX_MMS_SIZE);
    SHCAMERACAPTURE* request = captureRequest();
    // The size limit lies in the extended part of the structure, so cbSize is tested before the
    // field is read. A caller with the shorter structure, or with a limit of 0, leaves the stored
    // maximum in force.
    const bool requestHasLimit = request && request->cbSize >= kCameraCaptureExtendedSize && request->MessageSizeLimit;
    if (!request || requestHasLimit) {
      Settings* settings = Settings_Instance();
      const uint64_t base = requestHasLimit ? request->MessageSizeLimit : settings ? settings->getMmsClientLimit(1) : 0;
      if (base != 0) {
        const uint32_t ratio = settings ? settings->getMmsClientLimit(0) : 0;
        // The ratio is a percentage of the base, with 0 meaning the whole of it: 307,200 bytes at
        // 95 give 291,840.
        limit = ratio != 0 ? base * ratio / 100 : base;
      }
    }
    if (limit != 0) {
      // In 64 bits: four gigabytes free must not wrap to "no limit".
      limit = std::min(freeBytesOfStorage(), limit);
      m_request.sizeLimit = static_cast<DWORD>(std::min<uint64_t>(limit, UINT32_MAX));
      // With no free space read, the limit comes out as 0 and does not count as one; the clip then
      // gets a time limit below.
      sizeLimited = m_request.sizeLimit != 0;
      if (sizeLimited && m_viewfinder)
        m_viewfinder->setRecordingLimits(1, static_cast<int32_t>(m_request.sizeLimit / 1024));
    }
  }
  // Another program's capture request may limit the clip's length; the shorter of that and the screen's own
  // limit applies. A picture-message clip keeps its size limit as well and stops at whichever comes first.
  const SHCAMERACAPTURE* caller = captureRequest();
  // Zero stands for no limit from the caller, both when there is no request and when its field is
  // 0.
  const uint32_t callerSeconds = caller ? std::min<uint32_t>(caller->nVideoTimeLimit, kMaxTimeLimitSeconds) : 0;
  if (!sizeLimited) {
    uint32_t seconds = 0;
    // The divisor turns the bit rate into the rate getCapacity expects, and at least 1 is passed.
    // If this fails, seconds stays 0 and a caller's limit is then taken as it is; with 600 seconds
    // of space and a caller's 30, the clip stops at 30.
    if (DCIM* dcim = DCIM::instance()) dcim->getCapacity(1, static_cast<int32_t>(std::max(1u, bitRate / 8)), &seconds);
    m_request.timeLimit = std::min(seconds, kMaxTimeLimitSeconds);
    if (callerSeconds != 0 && (m_request.timeLimit == 0 || callerSeconds < m_request.timeLimit))
      m_request.timeLimit = callerSeconds;
    Log(__FILE__, __LINE__, 1, "Recording limit set to: %d", m_request.timeLimit);
    if (m_viewfinder) m_viewfinder->setRecordingLimits(0, static_cast<int32_t>(m_request.timeLimit));
  } else if (callerSeconds != 0) {
    m_request.timeLimit = callerSeconds;
    Log(__FILE__, __LINE__, 1, "Recording limit set to: %d", m_request.timeLimit);
  }
  releaseClip();
  m_fileName = new (std::nothrow) WCHAR[MAX_PATH];
  DCIM* dcim = DCIM::instance();
  // Starting from an error value covers a failed allocation and a missing DCIM, where no name is
  // asked for.
  DcimResult named = DCIM_OUT_OF_MEMORY;
  if (m_fileName && dcim) named = dcim->getNextFileName(DCIM_KIND_CLIP, m_fileName, MAX_PATH);
  if (named != DCIM_OK) {
    // A missing place is blamed on the card when the card is the chosen storage; other failures
    // count as a failed capture. Either code makes onDialogResult return to the live view.
    m_errorCode = setting(PROPERTY_GEN_SAVE_TO) == 1 && named == DCIM_NOT_FOUND ? ERROR_CARD : ERROR_CAPTURE;
    releaseClip();
    playSound(kSoundLimit);
    showErrorDialog();
    return;
  }
  // Running out of memory here is tolerated: the size is passed as 0, and the clip is recorded
  // without a last frame to show.
  m_frameBuffer = new (std::nothrow) BYTE[frameBytes];
  m_request.fileName = m_fileName;
  m_request.kind = cameradriver::kVideoKindClip;
  m_request.thumbnailBuffer = m_frameBuffer;
  m_request.thumbnailBufferSize = m_frameBuffer ? frameBytes : 0;
  m_request.thumbnailLayout = 1;
  m_request.frameRate = setting(PROPERTY_VIDEO_FRAMERATE) == 1 ? 30 : 25;
  m_request.soundOff = setting(PROPERTY_VIDEO_MIC) == 1 ? 1 : 0;
  setCornerButtons(0, kStopCorner);
  if (m_camera) m_camera->CloseOverlayVF();
  UI_Manager* ui = UI_Manager::instance();
  // Painting stays off while the camera takes over the screen. Both ways out below switch it on
  // again, and so they must, or the recording display or the error dialog would not appear.
  if (ui) ui->enablePaint(false);
  const uint32_t result = m_camera ? m_camera->captureVideo(&m_request, m_previewEvent, m_completedEvent)
                                   : static_cast<uint32_t>(CAM_FAILED);
  if (result == CAM_OK) {
    m_recordingInFlight = true;
    if (m_viewfinder) m_viewfinder->setMode(ViewfinderControl::MODE_RECORDING);
    setInactivityTimer(false);
    // Muted after the start sound has been requested. onPreview, onCompleted, returnToLiveView and
    // onRemove each release it, so the sound comes back whichever way the recording ends.
    SoundMuter::muteOutput();
    if (ui) ui->enablePaint(true);
    return;
  }
  if (ui) ui->enablePaint(true);
  Log(__FILE__, __LINE__, 2, "MovieState: captureVideo refused (%u)", result);
  m_errorCode = ERROR_CAPTURE;
  playSound(kSoundLimit);
  showErrorDialog();
}

// Shows the clip's frame on the frozen image when the clip was saved. It leaves m_recordState
// alone; the next step comes from onCompleted.
void MovieState::onPreview() {
  unmute();
  if (m_request.status == cameradriver::kVideoSaved) {
    if (!m_freezeImage) {
      m_freezeImage = new (std::nothrow) FreezeImage();
      if (m_freezeImage) addWidget(m_freezeImage);
    }
    if (m_freezeImage) {
      if (m_reviewOn) m_freezeImage->setCaption(UiResources::getString(kSavingText));
      // The frame takes 12 bits a pixel: 640 x 480 needs 460,800 bytes, half of what was
      // allocated. The sizes are filled in by the camera, so an empty frame or one larger than the
      // buffer is not drawn. The 64-bit product cannot wrap past the comparison.
      const uint64_t needed = static_cast<uint64_t>(m_request.thumbnailWidth) * m_request.thumbnailHeight * 3 / 2;
      if (m_frameBuffer && needed != 0 && needed <= m_request.thumbnailBufferSize)
        m_freezeImage->setImage(m_frameBuffer, setting(PROPERTY_VIDEO_RESOLUTION) == 1, m_request.thumbnailLayout == 2,
                                static_cast<int>(m_request.thumbnailWidth),
                                static_cast<int>(m_request.thumbnailHeight));
    }
  }
  setCornerButtons(0, 0);
  paintNow();
  playSound(kSoundRecord);
}

// Decides how the clip ended. A missing card is tested first, then a clip that was not saved, then
// a storage that is now full; when none applies the code set earlier stands.
void MovieState::onCompleted() {
  Log(__FILE__, __LINE__, 1, "Recording completed!");
  m_recordingInFlight = false;
  unmute();
  setInactivityTimer(true);
  DCIM* dcim = DCIM::instance();
  const bool cardChosen = setting(PROPERTY_GEN_SAVE_TO) == 1;
  if (cardChosen && (!dcim || dcim->isCardPresent(DCIM_STORAGE_CARD) != DCIM_OK)) {
    m_errorCode = ERROR_CARD;
  } else if (m_request.status != cameradriver::kVideoSaved) {
    m_errorCode = ERROR_CAPTURE;
  } else {
    uint32_t seconds = 0;
    // A full storage is reported although this clip was saved. onDialogResult then still calls
    // finishRecording, so the clip is not lost to the user.
    if (!dcim || dcim->getCapacity(1, static_cast<int32_t>(m_byteRate), &seconds) != DCIM_OK || seconds == 0)
      m_errorCode = ERROR_NO_SPACE;
  }
  if (m_viewfinder) m_viewfinder->setMode(ViewfinderControl::MODE_RECORDING_STORAGE);
  if (m_errorCode == ERROR_NONE || m_errorCode == ERROR_MMS_LIMIT)
    finishRecording();
  else
    showErrorDialog();
}

void MovieState::finishRecording() {
  // The screen counts as busy from here until returnToLiveView sets IDLE again, which keeps the
  // menu and mode changes out during the review pause.
  m_recordState = STOPPING;
  if (m_embedded) {
    SHCAMERACAPTURE* request = captureRequest();
    // Emptied first, so the calling program finds no name unless a clip was saved and its path
    // fits.
    if (request) request->szFile[0] = 0;
    if (request && m_fileName && m_request.status == cameradriver::kVideoSaved) {
      const size_t length = std::char_traits<WCHAR>::length(m_fileName);
      if (length <= kMaxCallerPath) std::memcpy(request->szFile, m_fileName, (length + 1) * sizeof(WCHAR));
    }
    releaseClip();
    if (StateManager* states = StateManager::GetInstance()) states->PopAllStates();
    return;
  }
  if (m_viewfinder) m_viewfinder->setMode(ViewfinderControl::MODE_BLANK);
  // With auto review the clip goes to the review (the live view comes back when this screen gets the focus
  // again); without it the frozen last frame stays up for a while.
  if (m_reviewOn && pushReview()) {
    // The review has made its own copy of the path, so the name can be freed here.
    releaseClip();
    return;
  }
  setCornerButtons(0, 0);
  if (EventManager* events = EventManager::instance()) m_reviewTimer = events->registerTimer(this, kReviewMs, FALSE);
  releaseClip();
  // Without a timer nothing would end the pause, and the screen would stay in STOPPING.
  if (!m_reviewTimer) returnToLiveView();
}

// Called when the disable event arrives, which tells of a change but not its direction, so the
// policy is asked again.
void MovieState::onDisabledChanged() {
  if (!disabledByPolicy()) {
    if (m_viewfinder) m_viewfinder->setUnavailable(false);
    returnToLiveView();
    return;
  }
  // A clip in progress is not broken off. A countdown is caught later, when startRecording calls
  // canRecord.
  if (m_recordState != IDLE) return;
  if (m_camera) {
    m_camera->stopFocus();
    m_camera->CloseOverlayVF();
  }
  setCornerButtons(kMovieTopCorner, kMovieBottomCorner);
  if (m_viewfinder) {
    m_viewfinder->setFocusIndicatorMode(ViewfinderControl::FRAME_OFF);
    m_viewfinder->setMode(ViewfinderControl::MODE_VIDEO);
    m_viewfinder->setUnavailable(true);
  }
}

bool MovieState::pushReview() {
  StateManager* states = StateManager::GetInstance();
  if (!states || !m_fileName) return false;
  // The frozen last frame passes to the review.
  FreezeImage* frozen = m_freezeImage;
  // The image leaves the UI manager and this object before it is handed over, because the review
  // adds it again and deletes it. With no image the review makes an empty one.
  if (frozen) removeWidget(frozen);
  m_freezeImage = nullptr;
  CaptureReviewState* review = new (std::nothrow) CaptureReviewState(frozen, m_fileName, 1);
  if (!review) {
    // Nobody took the image over, so it is freed here; finishRecording then falls back to the
    // timed pause.
    delete frozen;
    return false;
  }
  states->PushState(review);
  return true;
}

// A popup is a screen of its own: this one loses the focus, and onFocus restores the live view
// when it closes. The dialog of showOkDialog is a widget on this screen instead and blocks keys
// through m_dialog.
void MovieState::pushPopup(int title, int body, UINT icon) {
  StateManager* states = StateManager::GetInstance();
  if (!states) return;
  if (PopupState* popup = new (std::nothrow) PopupState(title, body, icon)) states->PushState(popup);
}

void MovieState::showOkDialog(int title, int body, UINT icon) {
  // An older dialog gives way to the new one, so at most one is up and m_dialog always means the
  // visible one.
  if (m_dialog) {
    removeWidget(m_dialog);
    delete m_dialog;
  }
  m_dialog = new (std::nothrow) OkDialog(title, body, icon, this);
  if (!m_dialog) return;
  addWidget(m_dialog);
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidateAll();
}

void MovieState::showErrorDialog() {
  Log(__FILE__, __LINE__, 2, "MovieState: An error occurred, code: %d", m_errorCode);
  // Painting may still be off from a start that was broken off, and the dialog has to be seen.
  if (UI_Manager* ui = UI_Manager::instance()) ui->enablePaint(true);
  switch (m_errorCode) {
    case ERROR_NO_SPACE:
      showOkDialog(kRecordingStoppedTitle, kNoSpaceBody, kInfoIcon);
      break;
    case ERROR_MMS_LIMIT:
      showOkDialog(kRecordingStoppedTitle, kMmsLimitBody, kInfoIcon);
      break;
    case ERROR_CARD:
      showOkDialog(kSaveFailedTitle, kCardRemovedBody, kErrorIcon);
      break;
    default:
      showOkDialog(kCaptureFailedTitle, kCaptureFailedBody, kErrorIcon);
      break;
  }
}

void MovieState::onDialogResult(UINT, int, int) {
  if (m_dialog) {
    removeWidget(m_dialog);
    delete m_dialog;
    m_dialog = nullptr;
  }
  // A dialog without an error code leaves the screen as it is.
  if (m_errorCode == ERROR_NONE && m_recordState == IDLE) return;
  // A failed capture or a lost card leaves no clip to present. With ERROR_NO_SPACE the state is
  // still RECORDING after onCompleted, so the saved clip goes on to finishRecording.
  if (m_errorCode == ERROR_CAPTURE || m_errorCode == ERROR_CARD || m_recordState != RECORDING)
    returnToLiveView();
  else
    finishRecording();
}

void MovieState::removeFreezeImage() {
  if (!m_freezeImage) return;
  removeWidget(m_freezeImage);
  delete m_freezeImage;
  m_freezeImage = nullptr;
}

// ---- events and listeners

void MovieState::onEvent(HANDLE handle) {
  // Cleared timers and failed registrations are null, and a null handle would match them in the
  // comparisons below.
  if (!handle) return;
  // The camera's two events and the end of the review pause come before the focus test, so a clip
  // is finished even while another screen is on top.
  if (handle == m_previewEvent) return onPreview();
  if (handle == m_completedEvent) return onCompleted();
  if (handle == m_reviewTimer) {
    // Forgotten first, so returnToLiveView does not try to cancel a timer that has already run.
    m_reviewTimer = nullptr;
    removeFreezeImage();
    return returnToLiveView();
  }
  if (!m_hasFocus) return;
  if (handle == m_selfTimerTimer) return selfTimerTick();
  if (handle == m_storageRetryTimer) {
    m_storageRetryTimer = nullptr;
    m_storageOk = checkStorage() ? 1 : 0;
    return;
  }
  if (handle == m_disabledEvent) return onDisabledChanged();
  if (handle != m_focusOkEvent && handle != m_focusFailedEvent) return;
  const uint32_t state = m_camera ? m_camera->getFocusState() : FOCUS_NONE;
  // The focus was stopped between the event and its delivery, for example by releasing the key, so
  // the late result is dropped.
  if (state == FOCUS_NONE) return;
  const bool infinite = setting(PROPERTY_VIDEO_FOCUS) == kFocusInfinite;
  if (handle == m_focusOkEvent) {
    if (!infinite && m_viewfinder) {
      // The first call, without coordinates, returns the number of zones; the later ones pass an
      // index in the same argument and get that zone's position. At most three are marked.
      uint8_t count = 0;
      if (m_camera->getFocusZones(&count, nullptr, nullptr) == CAM_OK) {
        for (uint8_t i = 0; i < count && i < 3; ++i) {
          // A copy, because the call takes a pointer and could change the loop counter.
          uint8_t index = i;
          uint32_t x = 0, y = 0;
          if (m_camera->getFocusZones(&index, &x, &y) == CAM_OK)
            m_viewfinder->addFocusZone(static_cast<int>(x), static_cast<int>(y));
        }
      }
      m_viewfinder->setFocusIndicatorMode(ViewfinderControl::FRAME_LOCKED);
    }
    if (!infinite) playSound(kSoundFocused);
  } else if (m_viewfinder) {
    m_viewfinder->setFocusIndicatorMode(ViewfinderControl::FRAME_FAILED);
  }
  // Reached after a failed focus as well as a locked one, so a recording already asked for goes
  // ahead in both cases.
  if (m_recordState == STARTING) focusOrRecord(Record::Yes);
}

// Position 1 opens the photo screen and 0 the album; other positions stay here and restore the
// video display. The new screen is made before anything is changed, so when that fails this one
// goes on as it was.
void MovieState::onModeSelected(UINT position) {
  if (isBusy()) return;
  if (position == 1) {
    StateManager* states = StateManager::GetInstance();
    State* photo = new (std::nothrow) PhotoState();
    if (!states || !photo) {
      delete photo;
      return;
    }
    if (m_camera) m_camera->setZoom(1, 0);
    // This screen gives up its place on the stack here, so the method returns without touching its
    // members again.
    states->ReplaceState(this, photo);
    return;
  }
  if (position == 0) {
    StateManager* states = StateManager::GetInstance();
    State* album = new (std::nothrow) BrowseState(m_camera);
    if (!states || !album) {
      delete album;
      return;
    }
    if (m_camera) m_camera->setZoom(1, 0);
    states->ReplaceState(this, album);
    return;
  }
  if (m_viewfinder) m_viewfinder->setMode(ViewfinderControl::MODE_VIDEO);
}

void MovieState::onStorageChanged(BOOL) {
  // Also selects the storage again, so a card put in while the screen is open is used for the next
  // clip.
  m_storageOk = checkStorage() ? 1 : 0;
}

void MovieState::onPropertyChanged(uint32_t id) {
  // These settings decide the overlay's width or source. Force::No keeps a change from opening an
  // overlay for which no size could be read.
  if (id == PROPERTY_VIDEO_ASPECT_RATIO || id == PROPERTY_VIDEO_RESOLUTION || id == PROPERTY_SOURCE_CAMERA)
    updateViewfinderGeometry(Force::No);
}
