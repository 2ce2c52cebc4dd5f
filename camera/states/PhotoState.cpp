/*
 * Runs the still-picture screen: keys start focusing, the focus result or a full press leads
 * through the self-timer to takePicture, and the camera's shutter, preview and done events carry
 * the shot to finishShot. From there the screen returns to the live view, stays behind the review,
 * shows an error or ends the application for a calling program. The request, file name and preview
 * buffer are lent to the camera from capturePhoto until its done event, and m_shotInFlight and
 * m_requestReserved record that loan. A watchdog timer ends a shot whose done event does not come.
 * Shot events that arrive without the focus are stored as bits and replayed in onFocus.
 */
#include "PhotoState.h"

#include <cstring>
#include <new>
#include <string>

#include "MainMenuState.h"
#include "MovieState.h"
#include "StateManager.h"
#include "ViewfinderAdapter.h"
#include "camera/CameraManager.h"
#include "platform/cameracapture.h"
#include "resources/ResourceManager.h"
#include "runtime/KeyManager.h"
#include "runtime/Log.h"
#include "settings/Settings.h"
#include "storage/DCIM.h"
#include "ui/CentredImageScreen.h"
#include "CaptureReviewState.h"
#include "PopupState.h"
#include "ui/DialogBox.h"
#include "ui/FreezeImage.h"
#include "ui/UI_Manager.h"
#include "ui/UiResources.h"

namespace {
constexpr UINT kPhotoTopCorner = 17;
constexpr UINT kPhotoBottomCorner = 6;
constexpr uint32_t kFocusTouch = 0;
constexpr uint32_t kFocusMacro = 2;
constexpr uint32_t kFocusInfinite = 3;
constexpr uint32_t kLightOn = 1;
constexpr uint32_t kLightAuto = 2;
// On is 0 and off is 1, so these values cannot be used as a truth value.
constexpr uint32_t kFlashOn = 0;
constexpr uint32_t kFlashOff = 1;
// The exposure setting runs from 0 to this value, both included.
constexpr uint32_t kMaxExposure = 8;
constexpr int kSavingText = 371;
constexpr UINT kErrorIcon = 134;
constexpr UINT kInfoIcon = 133;
constexpr int kCaptureFailedTitle = 125;
constexpr int kCaptureFailedBody = 148;
constexpr int kSaveFailedTitle = 137;
constexpr int kCardRemovedBody = 159;
constexpr int kErrorTitle = 128;
constexpr int kPolicyBody = 184;
constexpr int kNotAvailableTitle = 132;
constexpr int kFrontCameraTitle = 329;
constexpr int kUnavailableBody = 160;
constexpr int kZoomNotPossibleBody = 4;
constexpr uint32_t kOverlayUnavailable = 7;
// The longest path the caller's szFile can take with its terminator.
constexpr size_t kMaxCallerPath = MAX_PATH - 1;

void defaultSoundPlayer(uint32_t id) {
  if (ResourceManager* resources = ResourceManager::Instance()) resources->playSound(id);
}

PhotoState::SoundPlayer s_soundPlayer = &defaultSoundPlayer;
ViewfinderFactory s_viewfinderFactory = &ViewfinderAdapter::create;

// A non-null answer means another program asked for a picture and waits for its file name.
SHCAMERACAPTURE* captureRequest() {
  StateManager* states = StateManager::GetInstance();
  return states ? states->getCaptureRequest() : nullptr;
}
}  // namespace

// Null restores the normal viewfinder. The factory is called in onAdd, so a change affects screens
// added afterwards.
void PhotoState::setViewfinderFactory(ViewfinderFactory factory) {
  s_viewfinderFactory = factory ? factory : &ViewfinderAdapter::create;
}

void PhotoState::setSoundPlayer(SoundPlayer player) {
  s_soundPlayer = player ? player : &defaultSoundPlayer;
}

PhotoState::PhotoState(CameraDevice* camera) : m_camera(camera ? camera : CameraManager::Instance()) {
  std::memset(&m_request, 0, sizeof m_request);
  m_storageOk = 1;
}

PhotoState::~PhotoState() {
  // The camera may still be writing into the request and the preview buffer, which are members or
  // freed below, so it has to finish first.
  if (m_camera) m_camera->waitUntilIdle();
  if (!m_viewfinderHandedOver) delete m_viewfinder;
  delete m_freezeImage;
  delete m_frontLight;
  delete m_dialog;
  delete[] m_fileName;
  delete[] m_previewBuffer;
}

// ---- small helpers

uint32_t PhotoState::setting(uint32_t id) const {
  // The answer is 0 when there is no settings store. Callers cannot tell this from a stored 0,
  // which is a real choice for some settings, touch focus for one.
  uint32_t value = 0;
  if (Settings* settings = Settings_Instance()) settings->getValue(id, &value, PropertyScope::Session);
  return value;
}

void PhotoState::storeSetting(uint32_t id, uint32_t value) {
  // Written to both scopes: setting() reads the session value, and the persistent one outlasts the
  // session.
  if (Settings* settings = Settings_Instance()) settings->setValue(id, value, PropertyScope::SessionAndPersistent);
}

void PhotoState::playSound(uint32_t id) {
  if (s_soundPlayer) s_soundPlayer(id);
}

void PhotoState::setCornerButtons(UINT top, UINT bottom) {
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(top, bottom);
}

void PhotoState::setInactivityTimer(bool run) {
  if (KeyManager* keys = KeyManager::instance()) keys->setInactivityTimer(run ? TRUE : FALSE);
}

void PhotoState::paintNow() {
  if (UI_Manager* ui = UI_Manager::instance()) ui->paint();
}

void PhotoState::addWidget(Widget* widget) {
  if (UI_Manager* ui = UI_Manager::instance()) ui->addWidget(widget);
}

// Takes the widget off the screen without deleting it, and marks its area so that what lay beneath
// is painted again.
void PhotoState::removeWidget(Widget* widget) {
  if (!widget) return;
  if (UI_Manager* ui = UI_Manager::instance()) {
    ui->removeWidget(widget);
    ui->invalidate(widget->rect());
  }
}

// The handle is cleared in every case, so a null handle means that no timer is pending.
void PhotoState::cancelTimer(HANDLE* timer) {
  if (*timer)
    if (EventManager* events = EventManager::instance()) events->cancelTimer(this, *timer);
  *timer = nullptr;
}

// ---- life cycle

void PhotoState::onAdd() {
  Settings* settings = Settings_Instance();
  if (settings) settings->setValue(PROPERTY_MODE, 0, PropertyScope::Persistent);
  m_hasFocus = 1;
  // The events must exist before the camera receives the disable event and before a shot or a
  // focus run can use the others.
  if (EventManager* events = EventManager::instance()) {
    m_focusOkEvent = events->registerListener(this);
    m_focusFailedEvent = events->registerListener(this);
    m_shutterEvent = events->registerListener(this);
    m_previewEvent = events->registerListener(this);
    m_doneEvent = events->registerListener(this);
    m_disabledEvent = events->registerListener(this);
  }
  if (m_camera) m_camera->setDisableNotifyEvent(m_disabledEvent);
  if (settings) settings->applyAllToCamera();
  if (!m_viewfinder) {
    m_viewfinder = s_viewfinderFactory(kColourKey);
    if (m_viewfinder) addWidget(m_viewfinder->widget());
  }
  if (m_camera) m_camera->setZoom(0, 0);
  if (DCIM* dcim = DCIM::instance()) dcim->addStorageListener(this);
  if (settings) settings->addListener(this);
  if (m_viewfinder) m_viewfinder->setModeListener(this);
  // For a calling program the requested size is turned into this screen's own camera, aspect and
  // size settings, so the rest of the code needs no special case for it.
  if (SHCAMERACAPTURE* request = captureRequest()) {
    m_embedded = true;
    if (m_viewfinder) m_viewfinder->setEmbedded(true);
    uint32_t index = 0, cameraIndex = 0, aspect = 0;
    if (m_camera &&
        m_camera->photoResolutionForSize(request->nResolutionWidth, request->nResolutionHeight, &index, &cameraIndex,
                                         &aspect) == CAM_OK &&
        settings) {
      settings->setValue(PROPERTY_SOURCE_CAMERA, cameraIndex != 0 ? 1 : 0, PropertyScope::Persistent);
      settings->setValue(PROPERTY_PHOTO_ASPECT_RATIO, aspect != 0 ? 1 : 0, PropertyScope::Persistent);
      static constexpr uint32_t kSizeOfIndex[] = {4, 3, 2, 1, 0};
      // The size setting counts in the opposite direction to the camera's index: index 0 is stored
      // as 4 and index 4 as 0. An index beyond the table is stored as 4.
      settings->setValue(PROPERTY_PHOTO_PICTURE_SIZE, index < 5 ? kSizeOfIndex[index] : 4, PropertyScope::Persistent);
    }
  }
  m_lightMode = setting(PROPERTY_PHOTO_LIGHT);
}

namespace {
// The shot's events and timers, as kept while the screen does not have the focus.
constexpr uint32_t kDeferredPreview = 1;
constexpr uint32_t kDeferredDone = 2;
constexpr uint32_t kDeferredFreeze = 4;
constexpr uint32_t kDeferredShotTimeout = 8;
}  // namespace

void PhotoState::onFocus() {
  Log(__FILE__, __LINE__, 1, "Photostate got focus!");
  m_hasFocus = 1;
  // Cleared before the stored events run; otherwise finishShot would believe the review is still
  // up and would not bring back the live view.
  m_inReview = 0;
  // What the shot signalled meanwhile is handled now, in its order; its end returns to the live view itself.
  const uint32_t deferred = m_deferredShotEvents;
  // Copied and cleared before the handlers run, so an event stored while they work is not lost.
  m_deferredShotEvents = 0;
  if (deferred & kDeferredPreview) onPreview();
  if (deferred & kDeferredDone) onDone();
  if (deferred & kDeferredFreeze) finishShot();
  if (deferred & kDeferredShotTimeout) onShotTimeout();
  // Skipped when events were replayed, because it would take down a frozen picture that may still
  // have to stay up for its minimum time.
  if (deferred == 0) returnToLiveView();
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
  if (m_viewfinder) m_viewfinder->enableInput(true);
  m_shotTick = GetTickCount();
}

void PhotoState::onBlur() {
  Log(__FILE__, __LINE__, 1, "PhotoState lost focus");
  // The shot goes on without the focus; from now on onEvent stores its events instead of handling
  // them.
  m_hasFocus = 0;
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

void PhotoState::onRemove() {
  if (Settings* settings = Settings_Instance()) settings->removeListener(this);
  if (DCIM* dcim = DCIM::instance()) dcim->removeStorageListener(this);
  // The camera must stop using the event before unregisterAll gives it up.
  if (m_camera) m_camera->setDisableNotifyEvent(nullptr);
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  // These handles are no longer valid after unregisterAll. Null keeps later comparisons and
  // cancelTimer from using them.
  m_focusOkEvent = m_focusFailedEvent = m_shutterEvent = m_previewEvent = m_doneEvent = m_disabledEvent = nullptr;
  m_selfTimerTimer = m_storageRetryTimer = m_freezeTimer = m_shotTimer = nullptr;
  if (KeyManager* keys = KeyManager::instance()) {
    keys->removeInputListener(this);
    keys->releaseHeldKey();
  }
  if (m_viewfinder) m_viewfinder->setModeListener(nullptr);
  if (m_viewfinder && !m_viewfinderHandedOver) removeWidget(m_viewfinder->widget());
  removeFreezeImage();
  removeFrontLight();
  if (m_dialog) removeWidget(m_dialog);
  // A screen removed in the middle of a shot may have left painting switched off, and the next
  // screen would stay invisible.
  if (UI_Manager* ui = UI_Manager::instance()) ui->enablePaint(true);
}

// ---- live view

void PhotoState::readShotSettings() {
  // A capture for another program is always one picture under the caller's one file name.
  m_multiShot = setting(PROPERTY_PHOTO_SHOOT_MODE) == 1 && !m_embedded ? 1 : 0;
  // The stored value is inverted: 0 means the review is shown.
  m_reviewOn = setting(PROPERTY_GEN_AUTO_REVIEW) == 0 ? 1 : 0;
  // Choice 1 is a silent 2-second timer and choice 2 is 10 seconds with beeps. The countdown uses
  // up m_selfTimerSeconds, so it has to be read again before each shot.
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
}

// The common way back to a known state after a shot, an error, a cancelled timer or another
// screen. It is also used when no shot took place, so each step copes with having nothing to undo.
void PhotoState::returnToLiveView() {
  if (UI_Manager* ui = UI_Manager::instance())
    if (!ui->isPaintEnabled()) ui->enablePaint(true);
  removeFreezeImage();
  removeFrontLight();
  cancelTimer(&m_selfTimerTimer);
  cancelTimer(&m_freezeTimer);
  setInactivityTimer(true);
  readShotSettings();
  m_idle = 1;
  m_captureRequested = 0;
  setCornerButtons(kPhotoTopCorner, kPhotoBottomCorner);
  if (m_viewfinder) m_viewfinder->setMode(ViewfinderControl::MODE_PHOTO);
  m_storageOk = checkStorage() ? 1 : 0;
  if (m_viewfinder) m_viewfinder->enableInput(true);
  // Forced because takePicture closes the overlay without changing its width, and an unforced call
  // would then leave it closed.
  updateViewfinderGeometry(Force::Yes);
  // A focus still held counts as busy, and the menu, exit, zoom and exposure keys would remain
  // without effect.
  if (m_camera && m_camera->getFocusState() != FOCUS_NONE) m_camera->stopFocus();
  if (m_viewfinder) m_viewfinder->setTouchFocusMarker(setting(PROPERTY_PHOTO_FOCUS) == kFocusTouch);
  updateJpegQuality();
}

void PhotoState::updateViewfinderGeometry(Force force) {
  if (!m_camera) return;
  const uint32_t aspect = setting(PROPERTY_PHOTO_ASPECT_RATIO);
  // The standard aspect uses 640 columns; the wide one uses 800, or 736 for picture size 4.
  int width = 640;
  if (aspect != 0) width = setting(PROPERTY_PHOTO_PICTURE_SIZE) == 4 ? 736 : 800;
  const bool changed = width != m_viewfinderWidth;
  m_viewfinderWidth = width;
  // An overlay open at another width cannot stay, so it is closed here and opened again below.
  uint32_t openWidth = 0, openHeight = 0;
  if (m_camera->getViewfinderSize(&openWidth, &openHeight) == CAM_OK && static_cast<int>(openWidth) != width) {
    m_camera->CloseOverlayVF();
    if (UI_Manager* ui = UI_Manager::instance()) ui->invalidateAll();
  }
  // A closed overlay is opened only when forced or when the width changed, so an unrelated
  // property change does not bring it up.
  if (!m_camera->isViewfinderOpen() && (force == Force::Yes || changed)) {
    m_camera->setWidescreen(aspect == 1 ? 1 : 0);
    // Centred on the 800-pixel screen: a width of 640 starts at 80, 736 at 32 and 800 at 0.
    const uint32_t result = m_camera->OpenOverlayVF(kColourKey, (800 - width) / 2, 0, width, kViewfinderHeight);
    if (result == kOverlayUnavailable && m_viewfinder) m_viewfinder->setUnavailable(true);
  }
}

// Also selects where the next file goes, so it has to run before a file name is requested. False
// means that no picture can be stored now.
bool PhotoState::checkStorage() {
  DCIM* dcim = DCIM::instance();
  if (!dcim) return false;
  if (setting(PROPERTY_GEN_SAVE_TO) == 1) {
    // No retry timer is needed for a missing card, since the storage listener reports when one is
    // inserted.
    if (dcim->isCardPresent(DCIM_STORAGE_CARD) != DCIM_OK) return false;
    dcim->setStorage(DCIM_STORAGE_CARD);
  } else {
    dcim->setStorage(DCIM_STORAGE_PHONE);
  }
  uint32_t left = 0;
  if (!dcim->estimatePhotosLeft(&left) || left == 0) {
    // One timer at a time. When it fires, onEvent clears the handle and checks again, so the check
    // repeats while there is no room.
    if (!m_storageRetryTimer)
      if (EventManager* events = EventManager::instance())
        m_storageRetryTimer = events->registerTimer(this, kStorageRetryMs, FALSE);
    return false;
  }
  return true;
}

// The policy applies to the camera manager; a different camera passed to the constructor is not
// considered disabled.
bool PhotoState::disabledByPolicy() {
  CameraManager* manager = CameraManager::Instance();
  return manager && m_camera == manager && manager->isDisabledByPolicy();
}

// More than a question: it refreshes the storage state, and under a policy block it closes the
// viewfinder and pushes a message. The answer is also no while the camera still holds the request
// of a timed-out shot.
bool PhotoState::canCapture() {
  m_storageOk = checkStorage() ? 1 : 0;
  const bool disabled = disabledByPolicy();
  if (disabled) {
    if (m_camera) m_camera->CloseOverlayVF();
    setCornerButtons(kPhotoTopCorner, kPhotoBottomCorner);
    pushPopup(kErrorTitle, kPolicyBody, kErrorIcon);
  }
  return m_storageOk && !disabled && m_camera && !m_camera->isDriverSuspended() && !m_requestReserved;
}

// A held or failed focus counts as busy, not just a running shot, so the menu, zoom and exposure
// wait until the half press ends. m_captureRequested covers the self-timer countdown, when the
// camera itself is idle.
bool PhotoState::isBusy() {
  return (m_camera && m_camera->isBusy()) || m_captureRequested || m_viewfinderHandedOver ||
         (m_camera && m_camera->getFocusState() != FOCUS_NONE);
}

void PhotoState::updateJpegQuality() {
  switch (setting(PROPERTY_PHOTO_QUALITY)) {
    case 0:
      m_jpegQuality = 90;
      break;
    case 2:
      m_jpegQuality = 60;
      break;
    default:  // 1, and any value the store should not hold
      m_jpegQuality = 75;
      break;
  }
}

// ---- keys

UINT PhotoState::onKeyDown(UINT key) {
  // While one of this screen's dialogs is up, its keys belong to the dialog.
  if (m_dialog) return 0;
  switch (key) {
    case kKeyZoomIn:
      zoom(Direction::Up, Repeat::No);
      return 1;
    case kKeyZoomOut:
      zoom(Direction::Down, Repeat::No);
      return 1;
    case VK_LEFT:
    case VK_RIGHT:
      // Makes onKeyRepeat skip the first repeat, so a slightly long press moves the exposure by
      // one step and not two.
      m_leftRightHeld = 1;
      exposure(key == VK_LEFT ? Direction::Down : Direction::Up, Repeat::No);
      return 1;
    case VK_RETURN:
    case kKeyFullPress:
      if (canCapture()) {
        // A press while a shot is already requested starts no second one. It sets m_idle, which
        // the next selfTimerTick takes as a cancellation.
        if (m_captureRequested) {
          m_idle = 1;
        } else {
          Log(__FILE__, __LINE__, 1, "Take it!");
          // Set at the press and cleared at the release; onDone reads it to decide whether another
          // picture follows.
          if (m_multiShot) m_burstRunning = 1;
          focusOrCapture(Capture::Yes);
        }
      }
      return 1;
    case kKeyHalfPress:
      Log(__FILE__, __LINE__, 1, "CAMERA KEY HALF DOWN");
      if (canCapture()) {
        // With infinite focus there is nothing to prepare on a half press. During a countdown the
        // half press cancels, as a full press does.
        if (m_captureRequested || setting(PROPERTY_PHOTO_FOCUS) == kFocusInfinite)
          m_idle = 1;
        else
          focusOrCapture(Capture::No);
      }
      return 1;
    case kKeyMenu:
    // The menu and exit keys act on release; the press is consumed so that it is not passed on as
    // unhandled.
    case kKeyExit:
      return 1;
    default:
      return 0;
  }
}

UINT PhotoState::onKeyRepeat(UINT key) {
  if (m_dialog) return 0;
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
      // The first repeat only clears the flag; the second and later ones change the exposure.
      if (m_leftRightHeld)
        m_leftRightHeld = 0;
      else
        exposure(key == VK_LEFT ? Direction::Down : Direction::Up, Repeat::Yes);
      return 1;
    case kKeyZoomOut:
      zoom(Direction::Down, Repeat::Yes);
      return 1;
    case kKeyZoomIn:
      zoom(Direction::Up, Repeat::Yes);
      return 1;
    default:
      return 0;
  }
}

UINT PhotoState::onKeyUp(UINT key) {
  if (m_dialog) {
    // A key released after the dialog opened still ends a held burst or half press.
    if ((key == VK_RETURN || key == kKeyFullPress) && m_multiShot) m_burstRunning = 0;
    return 0;
  }
  StateManager* states = StateManager::GetInstance();
  switch (key) {
    case VK_RETURN:
    case kKeyFullPress:
      // The picture being taken is still completed; onDone then finds the burst ended and finishes
      // the shot.
      if (m_multiShot) m_burstRunning = 0;
      return 1;
    case VK_LEFT:
    case VK_RIGHT:
      m_leftRightHeld = 0;
      return 1;
    case kKeyMenu:
      if (!isBusy() && states) {
        if (m_viewfinder) m_viewfinder->setMode(ViewfinderControl::MODE_BUSY);
        if (State* menu = new (std::nothrow) MainMenuState()) states->PushState(menu);
      }
      return 1;
    case kKeyExit:
      if (!isBusy() && states) {
        // The overlay is closed before the screens go, while this one can still reach the camera.
        if (m_camera) m_camera->CloseOverlayVF();
        states->PopAllStates();
      }
      return 1;
    case kKeyHalfPress:
      endHalfPress();
      return 1;
    default:
      return 0;
  }
}

void PhotoState::endHalfPress() {
  // Once a shot has been requested the focus belongs to it, and releasing the half press must not
  // undo it. The shot releases the focus itself when it ends.
  if (!m_captureRequested) {
    if (m_camera) m_camera->stopFocus();
    setCornerButtons(kPhotoTopCorner, kPhotoBottomCorner);
    if (m_viewfinder) {
      m_viewfinder->setFocusIndicatorMode(ViewfinderControl::FRAME_OFF);
      m_viewfinder->setTouchFocusMarker(setting(PROPERTY_PHOTO_FOCUS) == kFocusTouch);
      m_viewfinder->setMode(ViewfinderControl::MODE_PHOTO);
      m_viewfinder->enableInput(true);
    }
  }
  // The automatic light may have been switched on for focusing; without a shot to follow, it goes
  // off again.
  if (!isBusy() && m_lightMode == kLightAuto) switchLightOff();
}

// ---- focus and shot

void PhotoState::focusOrCapture(Capture capture) {
  // Called for a half press, a full press and again by the focus events. The camera's focus state
  // decides whether to start focusing, wait, or go on to the shot.
  if (!m_camera) return;
  if (m_camera->isDriverSuspended()) {
    returnToLiveView();
    return;
  }
  if (!m_camera->isViewfinderOpen()) return;
  m_idle = 0;
  // A full press during focusing only records the wish here; when the focus event arrives, onEvent
  // calls this again with Capture::Yes.
  m_captureRequested = capture == Capture::Yes ? 1 : 0;
  const uint32_t state = m_camera->getFocusState();
  if (state == FOCUS_FOCUSING) return;  // the focus result continues the shot
  // A failed focus does not prevent the picture. The freeze image is made now because it also
  // shows the countdown digits.
  if (state == FOCUS_LOCKED || state == FOCUS_FAILED) {
    if (!m_freezeImage) {
      m_freezeImage = new (std::nothrow) FreezeImage();
      if (m_freezeImage) addWidget(m_freezeImage);
    }
    if (m_viewfinder) m_viewfinder->setFocusIndicatorMode(ViewfinderControl::FRAME_OFF);
    setCornerButtons(0, 0);
    if (m_selfTimerSeconds == 0)
      takePicture();
    else
      selfTimerTick();
    return;
  }
  startFocus();
}

void PhotoState::startFocus() {
  const uint32_t focus = setting(PROPERTY_PHOTO_FOCUS);
  uint32_t kind = 1;
  uint32_t position = 0;
  if (focus == kFocusTouch) {
    kind = 5;
    int x = 0, y = 0;
    if (m_viewfinder) m_viewfinder->getFocusPoint(&x, &y);
    // The horizontal position goes into the low 16 bits and the vertical one into the high 16:
    // (400, 240) becomes 0x00F00190.
    position = (static_cast<uint32_t>(x) & 0xFFFF) | (static_cast<uint32_t>(y) << 16);
  } else if (focus == kFocusMacro) {
    kind = 2;
  } else if (focus == kFocusInfinite) {
    kind = 0;
  }
  if (m_viewfinder) m_viewfinder->clearFocusZones();
  // Returns before the focus is found; one of the two events brings the result to onEvent.
  m_camera->startFocus(kind, position, m_focusOkEvent, m_focusFailedEvent);
  setCornerButtons(0, 0);
  if (m_viewfinder) {
    // Input stays off until endHalfPress or returnToLiveView switches it on again.
    m_viewfinder->enableInput(false);
    m_viewfinder->setMode(ViewfinderControl::MODE_BEFORE_CAPTURE);
  }
  autoLightCheck();
  if (focus != kFocusInfinite && m_viewfinder) m_viewfinder->setFocusIndicatorMode(ViewfinderControl::FRAME_FOCUSING);
}

// Switches the light on only in automatic mode, in low light and when it is known to be off. If
// the flash state cannot be read, it is left alone.
void PhotoState::autoLightCheck() {
  if (m_lightMode != kLightAuto || !m_camera) return;
  uint32_t flash = kFlashOff;
  if (m_camera->getFlashmode(&flash) == CAM_OK && flash == kFlashOff && m_camera->isLowLight())
    m_camera->setFlashmode(kFlashOn);
}

void PhotoState::switchLightOff() {
  if (m_camera) m_camera->setFlashmode(kFlashOff);
}

// Automatic mode starts with the light off; autoLightCheck switches it on when a focus run needs
// it.
void PhotoState::applyLight() {
  m_lightMode = setting(PROPERTY_PHOTO_LIGHT);
  if (m_camera) m_camera->setFlashmode(m_lightMode == kLightOn ? kFlashOn : kFlashOff);
}

// Entered directly for the first step and by the timer afterwards. For 2 seconds it shows "2",
// waits 500 and 500 ms, shows "1", waits 500 and 500 ms, and takes the picture on the fifth call.
void PhotoState::selfTimerTick() {
  m_selfTimerTimer = nullptr;
  // A key press during the countdown set this flag; the shot is dropped before any file name is
  // requested.
  if (m_idle) {
    if (m_lightMode == kLightAuto) switchLightOff();
    returnToLiveView();
    return;
  }
  if (m_selfTimerSeconds == 0 && m_halfPhase == 0) {
    takePicture();
    return;
  }
  DWORD next = 1000;
  if (m_halfPhase) {
    if (m_selfTimerBeeps) playSound(kSoundBeep);
    m_halfPhase = 0;
    next = 500;
  } else {
    WCHAR text[16];
    // Builds the digits from the last to the first. The do loop gives "0" for zero, and a 32-bit
    // number has at most 10 digits, which fit the 16 characters with the terminator.
    const std::u16string digits = [](uint32_t n) {
      std::u16string s;
      do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
      } while (n);
      return s;
    }(m_selfTimerSeconds);
    std::memcpy(text, digits.c_str(), (digits.size() + 1) * sizeof(WCHAR));
    if (m_freezeImage) m_freezeImage->setCaption(text);
    if (m_selfTimerBeeps) playSound(kSoundBeep);
    --m_selfTimerSeconds;
    // From the displayed "3" onwards each second is split into two halves, so the beeps come twice
    // as fast when they are enabled.
    if (m_selfTimerSeconds < 3) {
      m_halfPhase = 1;
      next = 500;
    }
  }
  if (EventManager* events = EventManager::instance()) m_selfTimerTimer = events->registerTimer(this, next, FALSE);
}

// May be called only when the camera no longer holds the request, because the request points to
// both buffers.
void PhotoState::releaseShot() {
  delete[] m_fileName;
  m_fileName = nullptr;
  delete[] m_previewBuffer;
  m_previewBuffer = nullptr;
}

void PhotoState::takePicture() {
  // Checked again because storage or policy may have changed during the countdown. It also
  // guarantees that the camera does not hold the old buffers released below.
  if (!canCapture()) {
    returnToLiveView();
    return;
  }
  // The device should not go idle while the picture is taken; onDone or returnToLiveView starts
  // the timer again.
  setInactivityTimer(false);
  releaseShot();
  std::memset(&m_request, 0, sizeof m_request);
  m_fileName = new (std::nothrow) WCHAR[MAX_PATH];
  DCIM* dcim = DCIM::instance();
  if (!m_fileName || !dcim || dcim->getNextFileName(DCIM_KIND_PICTURE, m_fileName, MAX_PATH) != DCIM_OK) {
    m_lastResult = cameradriver::kStillFailed;
    releaseShot();
    m_captureRequested = 0;
    showFailureDialog();
    return;
  }
  // Removes the last countdown digit before the screen is painted for the shot.
  if (m_freezeImage) m_freezeImage->setCaption(nullptr);
  if (setting(PROPERTY_SOURCE_CAMERA) == 1 && setting(PROPERTY_PHOTO_LIGHT) == kLightOn && !m_frontLight) {
    m_frontLight = new (std::nothrow) CentredImageScreen();
    if (m_frontLight) addWidget(m_frontLight);
  }
  // The screen must be drawn now, since painting is switched off below and stays off until the
  // preview arrives.
  paintNow();
  if (m_camera) m_camera->CloseOverlayVF();
  if (!startCapture()) {
    releaseShot();
    m_captureRequested = 0;
    m_lastResult = cameradriver::kStillFailed;
    showFailureDialog();
    return;
  }
  // From here onPreview, the failure dialog or returnToLiveView has to switch painting on again.
  if (UI_Manager* ui = UI_Manager::instance()) ui->enablePaint(false);
}

bool PhotoState::startCapture() {
  // Three bytes for each pixel of 480 lines: a width of 640 needs 640 x 1440 = 921600 bytes.
  const uint32_t bufferSize = static_cast<uint32_t>(m_viewfinderWidth) * 1440;
  // In a burst the buffer of the previous picture is used again.
  if (!m_previewBuffer) m_previewBuffer = new (std::nothrow) BYTE[bufferSize];
  if (!m_previewBuffer || !m_camera) return false;
  // Cleared so that the result of the previous shot cannot be read as that of this one.
  std::memset(&m_request, 0, sizeof m_request);
  m_request.fileName = m_fileName;
  m_request.kind = cameradriver::kStillKindRaw;
  m_request.quality = m_jpegQuality;
  if (setting(PROPERTY_PHOTO_TIME_DATE) != 0) {
    Log(__FILE__, __LINE__, 1, "Time&Date is enabled!");
    m_request.dateStamp = 1;
  }
  m_request.previewBuffer = m_previewBuffer;
  m_request.previewBufferSize = bufferSize;
  m_request.previewWidth = static_cast<DWORD>(m_viewfinderWidth);
  m_request.previewHeight = kViewfinderHeight;
  if (m_camera->capturePhoto(&m_request, m_shutterEvent, m_previewEvent, m_doneEvent) != CAM_OK) return false;
  // Marks the coming done event as belonging to a live shot; without it onDone would ignore the
  // event.
  m_shotInFlight = 1;
  cancelTimer(&m_shotTimer);
  // The watchdog: if no done event arrives within this time, onShotTimeout ends the shot with an
  // error.
  if (EventManager* events = EventManager::instance()) m_shotTimer = events->registerTimer(this, kShotTimeoutMs, FALSE);
  return true;
}

void PhotoState::onShutter() {
  static constexpr uint32_t kShutterSounds[] = {1, 2, 3, 4};
  const uint32_t choice = setting(PROPERTY_PHOTO_SHUTTER_SOUND);
  // Choices 0 to 3 select sounds 1 to 4; any other value leaves the shutter silent.
  if (choice < 4) playSound(kShutterSounds[choice]);
}

// Shows the frozen picture while the file is still being written. For a failed shot it only
// restores the display, and onDone reports the error.
void PhotoState::onPreview() {
  removeFrontLight();
  if (m_request.result == cameradriver::kStillSaved) {
    if (m_freezeImage)
      m_freezeImage->setCaption(m_reviewOn && !m_burstRunning ? UiResources::getString(kSavingText) : nullptr);
    // The minimum display time of the frozen picture is measured from here.
    m_shotTick = GetTickCount();
    Log(__FILE__, __LINE__, 1, "Preview image size is %dx%d", m_request.previewWidth, m_request.previewHeight);
    const bool yuv = m_request.previewLayout == cameradriver::kPreviewLayoutYuv420;
    // Counted in halves because YUV 4:2:0 takes 1.5 bytes a pixel and the other layout 3. For 640
    // x 480 that is 460800 or 921600, the latter filling the buffer exactly. The 64-bit product
    // cannot wrap for ordinary sizes.
    const uint64_t needed = static_cast<uint64_t>(m_request.previewWidth) * m_request.previewHeight * (yuv ? 3 : 6) / 2;
    // The camera fills the three preview words; a preview that would not fit the buffer is not shown.
    if (m_freezeImage && m_previewBuffer && needed <= m_request.previewBufferSize)
      m_freezeImage->setImage(m_previewBuffer, setting(PROPERTY_PHOTO_PICTURE_SIZE) == 4, yuv,
                              static_cast<int>(m_request.previewWidth), static_cast<int>(m_request.previewHeight));
  }
  if (UI_Manager* ui = UI_Manager::instance()) ui->enablePaint(true);
}

void PhotoState::onDone() {
  if (!m_shotInFlight) {
    // The done event of a shot the watchdog already ended: the camera has let go of the request now.
    if (m_requestReserved) {
      m_requestReserved = 0;
      releaseShot();
    }
    return;
  }
  m_shotInFlight = 0;
  cancelTimer(&m_shotTimer);
  // Copied because startCapture below clears the request for the next picture.
  uint32_t result = m_request.result;
  // While the key is held, the next picture starts from here with a new name in the same buffer,
  // and the function returns without ending the shot.
  if (m_multiShot && m_burstRunning) {
    if (result == cameradriver::kStillSaved && canCapture()) {
      DCIM* dcim = DCIM::instance();
      if (dcim && m_fileName && dcim->getNextFileName(DCIM_KIND_PICTURE, m_fileName, MAX_PATH) == DCIM_OK) {
        if (startCapture() && m_request.result == cameradriver::kStillSaved) return;
      } else {
        result = cameradriver::kStillFailed;
      }
    }
    m_burstRunning = 0;
  }
  m_lastResult = result;
  // Reached only after the last picture, so a burst keeps one focus for all its pictures.
  if (m_camera) m_camera->stopFocus();
  if (m_lightMode == kLightAuto) switchLightOff();
  if (m_embedded) {
    // The caller learns the name only of a picture that was saved, and only when it fits its record.
    SHCAMERACAPTURE* request = captureRequest();
    // Emptied first, so that the caller does not read an old name after a failure.
    if (request) request->szFile[0] = 0;
    if (request && result == cameradriver::kStillSaved && m_fileName) {
      const size_t length = std::char_traits<WCHAR>::length(m_fileName);
      // With MAX_PATH at 260, up to 259 characters fit beside the terminator. A longer name is
      // reported as a failed shot and is not cut off.
      if (length <= kMaxCallerPath)
        std::memcpy(request->szFile, m_fileName, (length + 1) * sizeof(WCHAR));
      else
        m_lastResult = cameradriver::kStillFailed;
    }
  } else {
    setInactivityTimer(true);
    if (result == cameradriver::kStillSaved) {
      if (m_viewfinder) m_viewfinder->setMode(ViewfinderControl::MODE_BLANK);
      // The review takes over the frozen picture, so no minimum display time is needed here.
      if (m_reviewOn && pushReview()) return finishShot();
      // Unsigned subtraction stays correct when the tick counter wraps around to zero.
      const DWORD elapsed = GetTickCount() - m_shotTick;
      Log(__FILE__, __LINE__, 1, "We should delay %dms, time elapsed %d", kMinimumFreezeMs, elapsed);
      if (elapsed < kMinimumFreezeMs) {
        Log(__FILE__, __LINE__, 1, "Sleeping %dms", kMinimumFreezeMs - elapsed);
        if (EventManager* events = EventManager::instance()) {
          m_freezeTimer = events->registerTimer(this, kMinimumFreezeMs - elapsed, FALSE);
          // If no timer could be made, the shot ends at once instead of waiting for an event that
          // would not come.
          if (m_freezeTimer) return;
        }
      }
    }
  }
  finishShot();
}

// The single end of a shot after its done event, reached directly from onDone or through the
// freeze timer.
void PhotoState::finishShot() {
  m_freezeTimer = nullptr;
  releaseShot();
  m_captureRequested = 0;
  // Failure is tested first, also for a calling program: the dialog leads back to the live view,
  // where the user can try again.
  if (m_lastResult != cameradriver::kStillSaved) {
    showFailureDialog();
  } else if (m_embedded) {
    if (StateManager* states = StateManager::GetInstance()) states->PopAllStates();
  } else if (m_inReview) {
    // The review is up; the live view comes back when this screen gets the focus again.
    if (UI_Manager* ui = UI_Manager::instance()) ui->enablePaint(true);
  } else {
    returnToLiveView();
  }
}

bool PhotoState::pushReview() {
  StateManager* states = StateManager::GetInstance();
  if (!states || !m_fileName) return false;
  // The frozen picture passes to the review.
  FreezeImage* frozen = m_freezeImage;
  // The picture leaves the widget list before its ownership passes on, and the member is cleared
  // so that this screen does not delete it later.
  if (frozen) removeWidget(frozen);
  m_freezeImage = nullptr;
  CaptureReviewState* review = new (std::nothrow) CaptureReviewState(frozen, m_fileName, 0);
  if (!review) {
    // Without a review the picture still belongs to this function.
    delete frozen;
    return false;
  }
  m_inReview = 1;
  states->PushState(review);
  return true;
}

// Puts a message on top as a state of its own, unlike showPopup, whose dialog belongs to this
// screen and reports back to it.
void PhotoState::pushPopup(int title, int body, UINT icon) {
  StateManager* states = StateManager::GetInstance();
  if (!states) return;
  if (PopupState* popup = new (std::nothrow) PopupState(title, body, icon)) states->PushState(popup);
}

void PhotoState::onShotTimeout() {
  m_shotTimer = nullptr;
  // The done event was handled before the timer's, so there is nothing left to end.
  if (!m_shotInFlight) return;
  Log(__FILE__, __LINE__, 4, "PhotoState: no end of the shot after %u ms", kShotTimeoutMs);
  m_shotInFlight = 0;
  m_burstRunning = 0;
  // A busy camera still owns the buffers, so they are kept. Its late done event releases them in
  // onDone, and canCapture refuses new shots until then.
  if (m_camera && m_camera->isBusy())
    m_requestReserved = 1;  // the camera may still write into the request and its buffer
  else
    releaseShot();
  if (m_camera) m_camera->stopFocus();
  if (m_lightMode == kLightAuto) switchLightOff();
  if (m_embedded)
    if (SHCAMERACAPTURE* request = captureRequest()) request->szFile[0] = 0;
  m_captureRequested = 0;
  m_lastResult = cameradriver::kStillFailed;
  removeFrontLight();
  showFailureDialog();
}

void PhotoState::onDisabledChanged() {
  // When the camera is allowed again, the whole live view is rebuilt, including the overlay that
  // was closed.
  if (!disabledByPolicy()) {
    if (m_viewfinder) m_viewfinder->setUnavailable(false);
    returnToLiveView();
    return;
  }
  // A requested shot is left to finish; its overlay and focus are not touched here.
  if (!m_captureRequested) {
    if (m_camera) {
      m_camera->stopFocus();
      m_camera->CloseOverlayVF();
    }
    setCornerButtons(kPhotoTopCorner, kPhotoBottomCorner);
    if (m_viewfinder) {
      m_viewfinder->setTouchFocusMarker(setting(PROPERTY_PHOTO_FOCUS) == kFocusTouch);
      m_viewfinder->setMode(ViewfinderControl::MODE_PHOTO);
      m_viewfinder->enableInput(true);
    }
  }
  if (m_viewfinder) m_viewfinder->setUnavailable(true);
}

// Replaces a dialog that is still up. While m_dialog is set the key handlers leave keys to it, and
// its answer arrives in onDialogResult.
void PhotoState::showPopup(int title, int body, UINT icon) {
  if (m_dialog) {
    removeWidget(m_dialog);
    delete m_dialog;
  }
  m_dialog = new (std::nothrow) OkDialog(title, body, icon, this);
  if (!m_dialog) return;
  addWidget(m_dialog);
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidateAll();
}

void PhotoState::showFailureDialog() {
  // takePicture may have switched painting off, and the dialog would then be invisible.
  if (UI_Manager* ui = UI_Manager::instance()) ui->enablePaint(true);
  DCIM* dcim = DCIM::instance();
  // With the card chosen as storage, a missing card is taken as the cause and gets its own
  // message.
  const bool cardGone =
      setting(PROPERTY_GEN_SAVE_TO) == 1 && (!dcim || dcim->isCardPresent(DCIM_STORAGE_CARD) != DCIM_OK);
  if (cardGone)
    showPopup(kSaveFailedTitle, kCardRemovedBody, kErrorIcon);
  else
    showPopup(kCaptureFailedTitle, kCaptureFailedBody, kErrorIcon);
}

// The message has one outcome, so the button is ignored and the screen returns to the live view.
void PhotoState::onDialogResult(UINT, int, int) {
  if (m_dialog) {
    removeWidget(m_dialog);
    delete m_dialog;
    m_dialog = nullptr;
  }
  returnToLiveView();
}

void PhotoState::removeFreezeImage() {
  if (!m_freezeImage) return;
  // Removed from the widget list before the delete, so that the list keeps no pointer to freed
  // memory.
  removeWidget(m_freezeImage);
  delete m_freezeImage;
  m_freezeImage = nullptr;
}

void PhotoState::removeFrontLight() {
  if (!m_frontLight) return;
  removeWidget(m_frontLight);
  delete m_frontLight;
  m_frontLight = nullptr;
}

// ---- zoom and exposure

void PhotoState::zoom(Direction direction, Repeat repeat) {
  // A new press allows the limit sound again; while the key is held it is played once.
  if (repeat == Repeat::No) m_limitSoundPlayed = 0;
  const bool busy = isBusy();
  const bool frontCamera = setting(PROPERTY_SOURCE_CAMERA) != 0;
  const uint32_t steps = m_camera ? m_camera->getZoomSteps() : 0;
  if (!busy && !frontCamera && steps != 0) {
    const uint32_t current = m_camera->getZoom(0);
    if (direction == Direction::Up) {
      // If the camera refuses a step beyond its range, the highest step is set instead.
      if (m_camera->setZoom(0, current + 1) == CAM_BAD_ARGUMENT) m_camera->setZoom(0, steps);
    } else {
      // Zero is tested first because subtracting one from an unsigned 0 would give a huge step.
      if (current == 0 || m_camera->setZoom(0, current - 1) == CAM_BAD_ARGUMENT) m_camera->setZoom(0, 0);
    }
    // Read back from the camera: an unchanged step means that the end of the range was reached.
    const bool atLimit = m_camera->getZoom(0) == current;
    if (m_viewfinder) m_viewfinder->setMode(ViewfinderControl::MODE_ZOOM);
    if (atLimit && !m_limitSoundPlayed) {
      playSound(kSoundLimit);
      m_limitSoundPlayed = 1;
    }
    return;
  }
  // Explains why zoom is unavailable on a new press only, since a held key would otherwise push
  // one message after another.
  if (repeat == Repeat::No && !busy) {
    if (frontCamera)
      pushPopup(kFrontCameraTitle, kUnavailableBody, kInfoIcon);
    else
      pushPopup(kNotAvailableTitle, kZoomNotPossibleBody, kInfoIcon);
    if (m_viewfinder) m_viewfinder->setMode(ViewfinderControl::MODE_BUSY);
    if (!m_limitSoundPlayed) {
      playSound(kSoundLimit);
      m_limitSoundPlayed = 1;
    }
  }
}

void PhotoState::exposure(Direction direction, Repeat repeat) {
  if (repeat == Repeat::No) m_limitSoundPlayed = 0;
  if (isBusy()) return;
  // Signed and wider than the setting, so that one step below 0 gives -1 and is rejected instead
  // of wrapping. At 8, a step up gives 9 and is rejected too.
  const int64_t ev = static_cast<int64_t>(setting(PROPERTY_EV)) + (direction == Direction::Up ? 1 : -1);
  if (ev >= 0 && ev <= kMaxExposure) {
    storeSetting(PROPERTY_EV, static_cast<uint32_t>(ev));
  } else if (!m_limitSoundPlayed) {
    playSound(kSoundLimit);
    m_limitSoundPlayed = 1;
  }
  if (m_viewfinder) m_viewfinder->setMode(ViewfinderControl::MODE_EXPOSURE);
  // Painted at once so that the displayed value keeps up with a held key.
  paintNow();
}

// ---- events and listeners

void PhotoState::onEvent(HANDLE handle) {
  // Timer handles are null while no timer runs, so a null handle would match the first idle timer
  // compared below.
  if (!handle) return;
  // While another screen has the focus the shot's events are not handled; they are kept, and handled when the
  // focus comes back, so the shot still ends (a late shutter sound is of no use and is dropped).
  if (!m_hasFocus) {
    if (handle == m_previewEvent) m_deferredShotEvents |= kDeferredPreview;
    if (handle == m_doneEvent) m_deferredShotEvents |= kDeferredDone;
    if (handle == m_freezeTimer && m_freezeTimer) m_deferredShotEvents |= kDeferredFreeze;
    if (handle == m_shotTimer && m_shotTimer) m_deferredShotEvents |= kDeferredShotTimeout;
    return;
  }
  if (handle == m_shutterEvent) return onShutter();
  if (handle == m_previewEvent) return onPreview();
  if (handle == m_doneEvent) return onDone();
  if (handle == m_freezeTimer) return finishShot();
  if (handle == m_shotTimer) return onShotTimeout();
  if (handle == m_selfTimerTimer) return selfTimerTick();
  if (handle == m_storageRetryTimer) {
    // Cleared first, because checkStorage starts a new timer only when none is recorded.
    m_storageRetryTimer = nullptr;
    m_storageOk = checkStorage() ? 1 : 0;
    return;
  }
  if (handle == m_disabledEvent) return onDisabledChanged();
  if (handle != m_focusOkEvent && handle != m_focusFailedEvent) return;
  const uint32_t state = m_camera ? m_camera->getFocusState() : FOCUS_NONE;
  // The focus was stopped after the event had been set, so the result no longer applies.
  if (state == FOCUS_NONE) return;
  if (handle == m_focusOkEvent) {
    Log(__FILE__, __LINE__, 1, "Focus OK - State: %d", state);
    // A full press came during focusing, so the shot goes on at once without the locked frame or
    // its sound.
    if (m_captureRequested) return focusOrCapture(Capture::Yes);
    const uint32_t focus = setting(PROPERTY_PHOTO_FOCUS);
    if (focus == kFocusInfinite) return;
    autoLightCheck();
    if (m_viewfinder && (focus == 1 || focus == kFocusMacro)) {
      uint8_t count = 0;
      // With null positions the call gives the number of zones; then each zone is read by passing
      // its index through the same parameter. At most three are shown.
      if (m_camera->getFocusZones(&count, nullptr, nullptr) == CAM_OK) {
        for (uint8_t i = 0; i < count && i < 3; ++i) {
          uint8_t index = i;
          uint32_t x = 0, y = 0;
          if (m_camera->getFocusZones(&index, &x, &y) == CAM_OK)
            m_viewfinder->addFocusZone(static_cast<int>(x), static_cast<int>(y));
        }
      }
    }
    if (m_viewfinder) m_viewfinder->setFocusIndicatorMode(ViewfinderControl::FRAME_LOCKED);
    playSound(kSoundFocused);
    return;
  }
  Log(__FILE__, __LINE__, 1, "Focus Failed - State: %d", state);
  // With a shot requested the picture is taken all the same; otherwise the failed frame stays
  // until the half press ends.
  if (m_viewfinder) m_viewfinder->setFocusIndicatorMode(ViewfinderControl::FRAME_FAILED);
  if (m_captureRequested) focusOrCapture(Capture::Yes);
}

void PhotoState::onModeSelected(UINT position) {
  // Only the two end positions of the selector lead anywhere; others are ignored.
  if (position != 0 && position != 2) return;
  if (position == 2 && !isBusy()) {
    StateManager* states = StateManager::GetInstance();
    State* movie = new (std::nothrow) MovieState();
    if (states && movie) {
      // Nothing here may be touched after the replacement, so the function returns at once.
      states->ReplaceState(this, movie);
      return;
    }
    // Reached when there is no state manager to take the new screen; deleting null is harmless.
    delete movie;
  }
  // The album is not part of the application yet: the photo screen stays, and the selector goes back to the
  // photo position.
  if (position == 0) Log(__FILE__, __LINE__, 2, "PhotoState: no album yet");
  if (m_viewfinder && !isBusy()) m_viewfinder->setMode(ViewfinderControl::MODE_PHOTO);
}

void PhotoState::onTouchFocusPoint(int x, int y) {
  m_focusPoint = (static_cast<uint32_t>(x) & 0xFFFF) | (static_cast<uint32_t>(y) << 16);
}

void PhotoState::onStorageChanged(BOOL) {
  // The argument is not needed, since checkStorage asks for the actual state of the card and the
  // space left.
  m_storageOk = checkStorage() ? 1 : 0;
}

void PhotoState::onPropertyChanged(uint32_t id) {
  switch (id) {
    case PROPERTY_PHOTO_ASPECT_RATIO:
    case PROPERTY_PHOTO_PICTURE_SIZE:
    case PROPERTY_SOURCE_CAMERA:
    case PROPERTY_PHOTO_FRONT_CAMERA_PICTURE_SIZE:
      // Unforced: an overlay closed for a shot stays closed unless the new setting changes the
      // width.
      updateViewfinderGeometry(Force::No);
      break;
    case PROPERTY_PHOTO_QUALITY:
      updateJpegQuality();
      break;
    case PROPERTY_PHOTO_LIGHT:
      applyLight();
      break;
    default:
      break;
  }
}
