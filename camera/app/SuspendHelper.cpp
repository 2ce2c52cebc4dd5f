/*
 * Suspends and resumes the camera driver as the window loses and regains the foreground, and
 * decides when a hidden camera should close. setState() does the switching and starts or stops a
 * repeating timer; each tick reaches onEvent(), which asks for activation again, does nothing, or
 * ends the application by popping its states. State, window and timer handle are atomics shared by
 * two threads. The state is always stored before the driver or the timer is touched, so a late
 * tick sees the new state.
 */
#include "SuspendHelper.h"

#include <algorithm>

#include "SoundMuter.h"
#include "camera/CameraManager.h"
#include "runtime/KeyManager.h"
#include "runtime/Log.h"
#include "states/StateManager.h"
#include "ui/UI_Manager.h"

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;
// Slightly less than the full screen, so windows that leave a narrow edge free still count as
// covering it. The comparison is strict: 780 x 460 leaves the camera visible, 781 x 461 does not.
constexpr int kCoveredWidth = 780;
constexpr int kCoveredHeight = 460;

// Looks the manager up on each call instead of keeping a pointer, so a helper may be made before
// the manager exists.
class CameraManagerDriver : public SuspendHelper::Driver {
 public:
  bool present() override { return CameraManager::Instance() != nullptr; }
  uint32_t suspend() override {
    CameraManager* camera = CameraManager::Instance();
    return camera ? camera->SuspendDriver() : CAM_FAILED;
  }
  uint32_t resume() override {
    CameraManager* camera = CameraManager::Instance();
    return camera ? camera->ResumeDriver() : CAM_FAILED;
  }
};

CameraManagerDriver s_cameraManagerDriver;

unsigned handleValue(HWND window) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)); }

}  // namespace

// A driver passed in is not owned: it must outlive the helper, which never deletes it.
SuspendHelper::SuspendHelper(Driver* driver) : m_driver(driver ? driver : &s_cameraManagerDriver) {}

SuspendHelper::~SuspendHelper() {
  // The event manager must forget this listener before the memory goes, or a later tick would call
  // into a deleted object.
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
}

// Needed before the first check: with no window set, the camera counts as hidden and the tick
// closes the application.
bool SuspendHelper::setWindow(HWND window) {
  m_window = window;
  return true;
}

void SuspendHelper::replaceTimer(HANDLE timer) {
  // The new handle is in place before the old timer is cancelled. A tick of the old one that
  // arrives in between no longer matches m_timer, and onEvent() drops it.
  HANDLE old = m_timer.exchange(timer);
  if (!old) return;
  if (EventManager* events = EventManager::instance()) events->cancelTimer(this, old);
}

bool SuspendHelper::setState(DWORD state) {
  if (state == STATE_SUSPENDED) {
    m_state = STATE_SUSPENDED;
    bool suspended = suspendCamDriver();
    if (UI_Manager* ui = UI_Manager::instance()) ui->wakeMediaPlayer();
    // The key-ups of keys held now go to the window in front: every held key is let go, not only the first
    // (a key left held would take its next press for a repeat, and the camera key would never shoot again).
    if (KeyManager* keys = KeyManager::instance()) {
      for (int i = 0; i < KeyManager::kHeldKeySlots; ++i) keys->releaseHeldKey();
    }
    EventManager* events = EventManager::instance();
    // The check starts even if the driver failed to suspend, since the window may be covered all
    // the same. Without an event manager there is no check.
    replaceTimer(events ? events->registerTimer(this, kCheckPeriodMs, TRUE) : nullptr);
    return suspended;
  }
  if (state == STATE_RUNNING) {
    m_state = STATE_RUNNING;
    // Stopped before the driver resumes, which may take a while, so that no check runs against a
    // camera on its way back.
    replaceTimer(nullptr);
    bool resumed = resumeCamDriver();
    if (UI_Manager* ui = UI_Manager::instance()) ui->invalidateAll();
    return resumed;
  }
  return false;
}

bool SuspendHelper::suspendCamDriver() {
  if (!m_driver->present()) return false;
  // A recording cut short by the suspension gives the user's volume back first.
  if (SoundMuter::instance()) {
    // The test above only saves the pause when there is no muter. If the other thread destroys it
    // in between, release() finds none and does nothing.
    SoundMuter::release();
    Sleep(kUnmuteSettleMs);
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "[SuspendHelper]::SuspendCamDriver() -->");
  uint32_t result = m_driver->suspend();
  if (result != 0) Trace(__FILE__, __LINE__, LOG_ERROR, "[SuspendHelper]::SuspendCamDriver Failed!");
  Trace(__FILE__, __LINE__, LOG_INFO, "[SuspendHelper]::SuspendCamDriver() <--");
  return result == 0;
}

bool SuspendHelper::resumeCamDriver() {
  if (!m_driver->present()) return false;
  Trace(__FILE__, __LINE__, LOG_INFO, "[SuspendHelper]::ResumeCamDriver() -->");
  uint32_t result = m_driver->resume();
  if (result != 0) Trace(__FILE__, __LINE__, LOG_ERROR, "[SuspendHelper]::ResumeCamDriver Failed!");
  Trace(__FILE__, __LINE__, LOG_INFO, "[SuspendHelper]::ResumeCamDriver() <--");
  return result == 0;
}

void SuspendHelper::onEvent(HANDLE handle) {
  // Ticks of a replaced timer and ticks after a resume end here.
  if (m_state.load() != STATE_SUSPENDED || !handle || handle != m_timer.load()) return;
  HWND camera = m_window.load();
  if (camera && GetForegroundWindow() == camera) {
    // In front again, but no activation came to resume: ask the window for it once more.
    PostMessageW(camera, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    return;
  }
  // Partly covered is good enough: the driver stays suspended and the next tick looks again.
  if (isCamWinVisible()) return;
  Trace(__FILE__, __LINE__, LOG_INFO, "[SuspendHelper]::OnEvent() We need to shutdown Camera App!");
  // Resumed (or suspended afresh) meanwhile: that call owns the check now.
  HANDLE expected = handle;
  // The look at the windows took time, so the state is tested again. The exchange succeeds only if
  // this timer is still the current one; taking the handle out also leaves the cancelling to this
  // call alone.
  if (m_state.load() != STATE_SUSPENDED || !m_timer.compare_exchange_strong(expected, nullptr)) return;
  if (EventManager* events = EventManager::instance()) events->cancelTimer(this, handle);
  if (StateManager* states = StateManager::GetInstance()) states->PopAllStates();
}

// Decides whether a window above the camera hides anything. The camera window itself and invisible
// or disabled windows do not count. The class name is fetched for the log only.
bool SuspendHelper::countsAsCover(HWND window) {
  WCHAR className[51] = {};
  GetClassNameW(window, className, 51);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  Log(__FILE__, __LINE__, LOG_INFO, u"SuspendHelper::IsValidWindow() Style = 0x%X; EX = 0x%X -- Class = %s\n", style,
      exStyle, className);
  RECT rect{};
  GetWindowRect(window, &rect);
  Log(__FILE__, __LINE__, LOG_INFO, "SuspendHelper::IsValidWindow() WinID = 0x%X \tL=%d,\tR=%d,\tT=%d,\tB=%d\n",
      handleValue(window), static_cast<int>(rect.left), static_cast<int>(rect.right), static_cast<int>(rect.top),
      static_cast<int>(rect.bottom));
  if (window == m_window.load() || !IsWindowVisible(window) || !IsWindowEnabled(window)) return false;
  // A full-screen layer that never takes the foreground (a notification tray, for example) hides nothing.
  const bool fullScreen = rect.right - rect.left == kScreenWidth && rect.bottom - rect.top == kScreenHeight;
  if (fullScreen && (exStyle & WS_EX_NOACTIVATE)) return false;
  return true;
}

bool SuspendHelper::isCamWinVisible() {
  HWND camera = m_window.load();
  if (!camera) return false;
  if (GetForegroundWindow() == camera) return true;
  // Starts inside out, so the first window's edges replace these values. With no window counted,
  // width is -800 and height -480, which the last line takes as visible.
  RECT box{kScreenWidth, kScreenHeight, 0, 0};
  int checked = 0;
  // Climbs the window order from the camera towards the front. The limit also counts skipped
  // windows and ends the walk if the order keeps changing meanwhile.
  for (HWND above = GetWindow(camera, GW_HWNDPREV); above && checked < kMaxWindowsAbove;
       above = GetWindow(above, GW_HWNDPREV)) {
    ++checked;
    if (!countsAsCover(above)) {
      Trace(__FILE__, __LINE__, LOG_INFO, "SuspendHelper::IsCamWinVisible() -- Window SKIPPED");
      continue;
    }
    Trace(__FILE__, __LINE__, LOG_INFO, "SuspendHelper::IsCamWinVisible() -- Check Window Size");
    RECT rect{};
    GetWindowRect(above, &rect);
    // The box joins outer edges and ignores gaps: windows at 0,0-100,100 and 700,380-800,480 make
    // 800 x 480 and count as full cover.
    box.left = std::min(box.left, rect.left);
    box.top = std::min(box.top, rect.top);
    box.right = std::max(box.right, rect.right);
    box.bottom = std::max(box.bottom, rect.bottom);
  }
  LONG width = box.right - box.left;
  LONG height = box.bottom - box.top;
  Log(__FILE__, __LINE__, LOG_INFO, "SuspendHelper::IsWindowVisible() -- Windows checked = %d\n", checked);
  Log(__FILE__, __LINE__, LOG_INFO, "SuspendHelper::IsWindowVisible() -- Height = %d, Width = %d\n",
      static_cast<int>(height), static_cast<int>(width));
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr);
  // In the other orientations the sides are exchanged to match the landscape limits: a 480 x 800
  // cover becomes 800 x 480 and is recognised as full.
  if (mode.dmDisplayOrientation != DMDO_270) std::swap(width, height);
  return !(width > kCoveredWidth && height > kCoveredHeight);
}
