/*
 * Input, camera events and painting meet here in one screen state. Gaining the focus registers
 * three event handles, applies the picture settings and opens the viewfinder; losing it closes the
 * viewfinder but keeps the handles until destruction. A half press starts focusing with two of
 * those handles, and onEvent turns the one that was signalled into a mode of the focus frame. The
 * input text, the two viewfinder flags and the frame are shared under m_mutex, and paint draws
 * from a copy of them.
 */
#include "WelcomeState.h"

#include "AppHandler.h"
#include "camera/CameraManager.h"
#include "runtime/KeyManager.h"
#include "runtime/Log.h"
#include "settings/PropertyIds.h"
#include "settings/Settings.h"

namespace {
const WCHAR kPolicyText[] = u"Camera usage not allowed according to remote management policy";
}  // namespace

WelcomeState::~WelcomeState() {
  releaseEvents();
}

void WelcomeState::releaseEvents() {
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  // onFocus skips a handle that is already set, so only cleared handles let it register again.
  m_focusOk = m_focusFailed = m_policyChanged = nullptr;
}

void WelcomeState::repaint() {
  // FALSE skips the background erase: paint fills the full 800 by 480 area itself, and an erase
  // would only add flicker.
  if (g_theApp && g_theApp->window()) InvalidateRect(g_theApp->window(), nullptr, FALSE);
}

// The user's picture settings (effect, exposure, white balance, ...) go to the camera before the stream starts.
void WelcomeState::applySettingsToCamera() {
  CameraManager* camera = CameraManager::Instance();
  if (!camera) return;
  Settings settings;
  settings.beginSettingsSession();
  settings.setCameraControl(camera);
  settings.applyToCamera(PROPERTY_PHOTO_EFFECT);
  settings.applyToCamera(PROPERTY_PHOTO_WHITE_BALANCE);
  settings.applyToCamera(PROPERTY_EV);
  // The camera pointer is taken back before the local Settings goes out of scope.
  settings.setCameraControl(nullptr);
}

void WelcomeState::openViewfinder() {
  CameraManager* camera = CameraManager::Instance();
  if (!camera) return;
  uint32_t result = CAM_OK;
  // With a viewfinder that is already open, result stays CAM_OK and the flags below are simply
  // brought up to date.
  if (!camera->isViewfinderOpen()) {
    camera->setWidescreen(0);
    result = camera->OpenOverlayVF(kCameraColourKey, kViewfinderX, 0, kViewfinderWidth, kViewfinderHeight);
  }
  Log(__FILE__, __LINE__, result == CAM_OK ? LOG_INFO : LOG_WARNING, "[Camera] Viewfinder open answered %u\n", result);
  std::lock_guard<std::mutex> guard(m_mutex);
  m_viewfinderOpen = result == CAM_OK;
  // Only CAM_DISABLED raises the policy message. Another failure leaves both flags false, and
  // paint then shows a plain black picture.
  m_policyDisabled = result == CAM_DISABLED;
}

void WelcomeState::onFocus() {
  if (KeyManager* keys = KeyManager::instance()) {
    keys->addInputListener(this);
    keys->setCornerButtons(1, 1);
  }
  if (EventManager* events = EventManager::instance()) {
    // The handles outlive onBlur, so coming back to this screen reuses them instead of registering
    // a second set.
    if (!m_focusOk) m_focusOk = events->registerListener(this);
    if (!m_focusFailed) m_focusFailed = events->registerListener(this);
    if (!m_policyChanged) m_policyChanged = events->registerListener(this);
  }
  // This has to follow the registration above, which creates the handle passed here.
  if (CameraManager* camera = CameraManager::Instance()) camera->setDisableNotifyEvent(m_policyChanged);
  applySettingsToCamera();
  openViewfinder();
  repaint();
}

void WelcomeState::onBlur() {
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
  if (CameraManager* camera = CameraManager::Instance()) {
    camera->setDisableNotifyEvent(nullptr);
    camera->stopFocus();
    camera->CloseOverlayVF();
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  m_viewfinderOpen = false;
}

void WelcomeState::onEvent(HANDLE handle) {
  CameraManager* camera = CameraManager::Instance();
  // No lock is held in this branch: openViewfinder takes m_mutex itself, and a std::mutex must not
  // be locked twice by one thread.
  if (handle == m_policyChanged && camera) {
    if (camera->isDisabledByPolicy()) {
      Trace(__FILE__, __LINE__, LOG_INFO, "[Camera] Device policy disables the camera");
      camera->stopFocus();
      camera->CloseOverlayVF();
    }
    // Runs for both directions of a policy change. While the camera is disabled, a CAM_DISABLED
    // answer sets the flag for the message; once it is allowed again, the same call brings the
    // picture back.
    openViewfinder();
  } else if (handle == m_focusOk && camera) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_focus.clearFocusZones();
    uint8_t count = 0;
    // Without coordinate pointers the call only fills in the number of zones; the loop then asks
    // for them one at a time, passing the index through the same parameter.
    camera->getFocusZones(&count, nullptr, nullptr);
    for (uint8_t i = 0; i < count; ++i) {
      uint8_t index = i;
      uint32_t x = 0, y = 0;
      // Zones are relative to the picture, which starts 80 pixels from the left edge of the screen
      // and at its top: a zone at x 100 is drawn at 180, while y stays as it is.
      if (camera->getFocusZones(&index, &x, &y) == CAM_OK) m_focus.addFocusZone(static_cast<int>(x) + kViewfinderX, static_cast<int>(y));
    }
    m_focus.setMode(FocusFrame::MODE_LOCKED);
  } else if (handle == m_focusFailed) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_focus.setMode(FocusFrame::MODE_FAILED);
  }
  repaint();
}

void WelcomeState::show(const WCHAR* text) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    w16ncpyz(m_lastInput, text, 64);
  }
  repaint();
}

UINT WelcomeState::onKeyDown(UINT key) {
  WCHAR text[64];
  w16sprintf(text, 64, u"Key down 0x%02X", key);
  show(text);
  if (key == kKeyHalfPress) {
    CameraManager* camera = CameraManager::Instance();
    bool open = false;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      // The flag is copied out so that the lock is not held during startFocus.
      open = m_viewfinderOpen;
    }
    if (camera && open && camera->startFocus(1, 0, m_focusOk, m_focusFailed) == CAM_OK) {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_focus.clearFocusZones();
      m_focus.setMode(FocusFrame::MODE_FOCUSING);
    }
    repaint();
  }
  return 1;
}

UINT WelcomeState::onKeyUp(UINT key) {
  WCHAR text[64];
  w16sprintf(text, 64, u"Key up 0x%02X", key);
  show(text);
  if (key == kKeyHalfPress) {
    // Releasing the half press forgets the focus, as the capture screens do.
    if (CameraManager* camera = CameraManager::Instance()) camera->stopFocus();
    std::lock_guard<std::mutex> guard(m_mutex);
    m_focus.setMode(FocusFrame::MODE_OFF);
  }
  if (key == KeyManager::kKeyTopCorner) {
    if (StateManager* states = StateManager::GetInstance()) states->PopAllStates();
  }
  return 1;
}

UINT WelcomeState::onTouchDown(int x, int y) {
  WCHAR text[64];
  w16sprintf(text, 64, u"Touch %d, %d", x, y);
  show(text);
  return 1;
}

void WelcomeState::paint(HWND window) {
  HDC dc = GetDC(window);
  if (!dc) return;
  WCHAR text[64];
  bool open = false;
  bool disabled = false;
  FocusFrame focus;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // w16cpy takes no length, so text must stay as large as m_lastInput, 64 characters.
    w16cpy(text, m_lastInput);
    open = m_viewfinderOpen;
    disabled = m_policyDisabled;
    focus = m_focus;
  }
  // The driver draws the live picture wherever the screen shows the colour key; the 4:3 picture has black
  // bands beside it.
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  RECT left = {0, 0, kViewfinderX, 480};
  RECT right = {kViewfinderX + kViewfinderWidth, 0, 800, 480};
  RECT picture = {kViewfinderX, 0, kViewfinderX + kViewfinderWidth, 480};
  FillRect(dc, &left, black);
  FillRect(dc, &right, black);
  // This must be the colour given to OpenOverlayVF, or the live picture would not appear. Red and
  // blue are both 0x0F, so the byte order of the two constants makes no difference.
  HBRUSH key = CreateSolidBrush(kColourKey);
  FillRect(dc, &picture, open ? key : black);
  DeleteObject(key);
  DeleteObject(black);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  if (open) {
    focus.paint(dc);
  } else if (disabled) {
    RECT message = {80, 220, 720, 300};
    DrawTextW(dc, kPolicyText, -1, &message, DT_CENTER | DT_WORDBREAK);
  }
  // The two corner buttons in the right-hand column.
  HBRUSH button = CreateSolidBrush(RGB(60, 60, 60));
  RECT top = {724, 4, 796, 76};
  RECT bottom = {724, 404, 796, 476};
  FillRect(dc, &top, button);
  FillRect(dc, &bottom, button);
  DeleteObject(button);
  DrawTextW(dc, u"X", -1, &top, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  DrawTextW(dc, u"...", -1, &bottom, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The status text wraps inside the 80 pixel left band, clear of the colour key area.
  RECT status = {0, 200, kViewfinderX, 280};
  DrawTextW(dc, text, -1, &status, DT_CENTER | DT_WORDBREAK);
  ReleaseDC(window, dc);
}
