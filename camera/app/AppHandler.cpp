/*
 * Owns the camera's main window from creation to shutdown and brings the program's shared managers
 * up and down around it. CreateAppWindow builds them and starts the helper threads; a boot message
 * then starts a thread that waits for those helpers and reports the outcome. Reports and many
 * window messages go through signal, which stores one reason and sets an event that onEvent acts
 * on. A shutdown reason empties the state stack, which leads to a posted close message and
 * CloseWindow. The destructor takes down what is left, in a fixed order.
 */
#include "AppHandler.h"

#include "MessageGate.h"

#include <cstdio>
#include <new>

#include "AppMessages.h"
#include "BootHelpers.h"
#include "SuspendHelper.h"
#include "runtime/GPSController.h"
#include "runtime/GxInputGuard.h"
#include "runtime/KeyManager.h"
#include "runtime/Log.h"
#include "runtime/Mutex.h"
#include "camera/CameraManager.h"
#include "camera/MediaPlayerObj.h"
#include "resources/ResourceManager.h"
#include "runtime/MemoryProtector.h"
#include "settings/GpsControl.h"
#include "settings/PropertyIds.h"
#include "settings/Settings.h"
#include "states/MainState.h"
#include "storage/DCIM.h"
#include "ui/CornerButtons.h"
#include "ui/StartupSplash.h"
#include "ui/UI_Manager.h"
#include "ui/VideoPlayer.h"
#include "states/AppSendServices.h"
#include "states/CaptureReviewState.h"
#include "states/SendAsState.h"

AppHandler* g_theApp = nullptr;

namespace {

// The class name together with the window title identifies a running camera, both in the search
// for an earlier instance and in the question to the concurrency manager.
constexpr WCHAR kClassName[] = u"TaveloCamera";
constexpr WCHAR kDefaultTitle[] = u"Camera";
// Used for width and height alike, so the window covers an 800 x 480 screen whichever way it is
// turned.
constexpr int kWindowSize = 800;
constexpr int kMaxWindowsAbove = 20;

// The application object the class's window procedure forwards to; null until CreateAppWindow has finished.
AppHandler* s_windowProcTarget = nullptr;
// Static like the target above, so nested calls of the window procedure share the same gate.
MessageGate s_windowProcGate;

// For log lines only: on a 64-bit host the upper half of the handle is cut off, so the result must
// not be turned back into a handle.
unsigned handleValue(HANDLE handle) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)); }

// Built on first use, which C++ makes thread-safe, and so independent of the order in which static
// objects are initialised.
Mutex& splashMutex() {
  static Mutex mutex;
  return mutex;
}

// The settings switch geotagging through this: PROPERTY_GEN_GPS 0 starts the GPS controller, others stop it.
class GpsSwitch : public GpsControl {
 public:
  void start() override {
    if (GPSController* gps = GPSController::instance()) gps->start();
  }
  void stop() override {
    if (GPSController* gps = GPSController::instance()) gps->stop();
  }
};
// Static because the settings keep a pointer to it. The destructor withdraws that pointer before
// it destroys the GPS controller.
GpsSwitch s_gpsSwitch;

}  // namespace

// Pairs with the CoUninitialize at the end of the destructor. COM counts per thread, so the object
// must be created and destroyed on the same thread.
AppHandler::AppHandler(DWORD mode) : m_mode(mode) { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

// There is one slot and no queue: a second reason given before onEvent runs replaces the first.
// The reason is stored before the event is set, so the listener finds it when it wakes. Without a
// registered event the reason is only stored.
void AppHandler::signal(AppReason reason) {
  m_pendingReason = reason;
  if (m_listenerEvent) EventModify(m_listenerEvent, EVENT_SET);
}

void AppHandler::hideWindow() {
  if (UI_Manager* ui = UI_Manager::instance()) ui->hideWindow();
}

void AppHandler::unloadCameraDriver() {
  if (CameraManager* camera = CameraManager::Instance()) camera->unloadDriver();
}

// Given to the event manager as a plain function, so it reaches everything through the shared
// instances. The screen goes dark and the driver is unloaded before the states are removed.
void AppHandler::onPowerOff() {
  hideWindow();
  unloadCameraDriver();
  if (StateManager* states = StateManager::GetInstance()) states->PopAllStates();
}

// Returns null when another instance was activated, when the class or window could not be made, or
// when the start was refused. `request` is null for a normal run; only its pointer is kept, so the
// caller must keep the structure alive. The order below matters: the listener event and the
// managers must exist before messages are forwarded to this object.
HWND AppHandler::CreateAppWindow(HINSTANCE instance, SHCAMERACAPTURE* request) {
  m_captureRequest = request;
  if (request && request->pszTitle) {
    w16ncpyz(m_title, request->pszTitle, 257);
  } else {
    w16cpy(m_title, kDefaultTitle);
  }

  Trace(__FILE__, __LINE__, LOG_INFO, "Are we already running? Try and locate window");
  // The title is part of the search, so a capture request with its own title does not find a
  // normal run titled "Camera" and opens a window beside it.
  if (HWND existing = FindWindowW(kClassName, m_title)) {
    Trace(__FILE__, __LINE__, LOG_INFO, "It's a normal run, try and activate window!");
    // The low bit set in the handle is the Windows Mobile convention for also bringing the windows
    // owned by that one to the front, such as an open dialog.
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(existing) | 1));
    m_window = nullptr;
    return nullptr;
  }

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassW(&windowClass)) {
    Log(__FILE__, __LINE__, LOG_ERROR, "Couldn't register my class, returned 0x%08x\n", GetLastError());
    m_window = nullptr;
    return nullptr;
  }
  // Set only once the class is registered; the destructor takes a non-null instance as the sign
  // that there is a class to unregister.
  m_instance = instance;
  m_inputGuard = new (std::nothrow) GxInputGuard();

  // The window procedure has no target yet, so messages sent during creation and the setup below
  // get default handling.
  m_window = CreateWindowExW(0, kClassName, m_title, WS_VISIBLE, 0, 0, kWindowSize, kWindowSize, nullptr, nullptr,
                             instance, nullptr);
  if (!m_window) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Create window failed!");
    return nullptr;
  }

  // A refusal skips the full-screen step. CloseWindow then destroys the window and marks it
  // closed, so the destructor's own call of it does nothing.
  bool refused = !startConcurrencyManager();
  if (refused || !Fullscreen(m_window, true, true)) {
    CloseWindow();
    return nullptr;
  }

  // The splash kind is 0 for a normal run, 2 for a capture request with Mode 0 and 1 for a request
  // with another mode.
  m_splash = new (std::nothrow) StartupSplash(!request ? 0 : request->Mode == 0 ? 2 : 1);
  EventManager::create();
  EventManager* events = EventManager::instance();
  if (events) {
    // Until this event exists, signal cannot wake anyone, so it is registered before the helper
    // threads are started.
    m_listenerEvent = events->registerListener(this);
    events->setPowerOffAction(onPowerOff);
  }
  // The helper slots are fixed: 0 rotation, 1 camera, 2 storage. They are started in the order 1,
  // 2, 0, and the boot log names a failed helper by its slot.
  m_helpers[1] = new (std::nothrow) StartupCamera();
  if (m_helpers[1]) m_helpers[1]->start();
  StateManager::CreateInstance();
  if (StateManager* states = StateManager::GetInstance()) {
    states->setShutdownListener(this);
    states->setCaptureRequest(request);
  }
  GPSController::create();
  KeyManager::create();
  UI_Manager::create();
  // Brings the call to onPaintEnabled that removes the splash once the user interface starts
  // painting.
  if (UI_Manager* ui = UI_Manager::instance()) ui->setPaintListener(this);
  UI_Manager::setMediaPlayerFactory(
      [](HWND owner) -> SharedMediaPlayer* { return new (std::nothrow) MediaPlayerObj(owner); });
  // The review screen's send corner opens the send screen, which gets the other screens it opens from here.
  static AppSendServices s_sendServices;
  SendAsState::setDefaultServices(&s_sendServices);
  CaptureReviewState::setSendScreenFactory(&SendAsState::create);
  VideoPlayer::setCameraStopper([] {
    if (CameraManager* camera = CameraManager::Instance()) camera->DisableCamera();
  });
  // The corner buttons may use the overlay only while the camera is neither busy nor showing its viewfinder.
  CornerButtons::setOverlayPermission([] {
    CameraManager* camera = CameraManager::Instance();
    return !camera || (!camera->isBusy() && !camera->isViewfinderOpen());
  });

  DWORD started = GetTickCount();
  ResourceManager::create();
  Log(__FILE__, __LINE__, LOG_INFO, "%s took %d ms\n", "ResourceManager", GetTickCount() - started);
  started = GetTickCount();
  Settings* settings = Settings_Create();
  Log(__FILE__, __LINE__, LOG_INFO, "%s took %d ms\n", "Settings_Create", GetTickCount() - started);
  if (settings) settings->setGpsControl(&s_gpsSwitch);
  // Must come before freshStart is read below: mode 1 thereby takes the branch that reloads the
  // scene focus and begins no new settings session.
  if (m_mode == 1 && settings) settings->setFreshStart(false);
  if (settings) {
    // Set before the session begins and before the request's limits are written, so both happen in
    // transient mode.
    if (request) settings->setTransientMode(true);
    if (settings->freshStart()) {
      settings->beginSettingsSession();
    } else {
      settings->reloadSceneFocus();
    }
  }
  // One nonzero limit is enough for both to be written: a request for 15 seconds with a size of 0
  // stores 15 and 0. With both at zero the stored limits stay.
  if (settings && request && request->VideoTypes == CAMERACAPTURE_VIDEOTYPE_MESSAGING) {
    if (request->nVideoTimeLimit != 0 || request->MessageSizeLimit != 0) {
      Log(__FILE__, __LINE__, LOG_INFO, "SHCameraCapture overriding default MMS limit. New limit is %ds\n",
          request->nVideoTimeLimit);
      settings->setValue(PROPERTY_MAX_MMS_LENGTH, request->nVideoTimeLimit, PropertyScope::SessionAndPersistent);
      Log(__FILE__, __LINE__, LOG_INFO, "SHCameraCapture overriding default MMS limit. New limit is %db\n",
          request->MessageSizeLimit);
      settings->setValue(PROPERTY_MAX_MMS_SIZE, request->MessageSizeLimit, PropertyScope::SessionAndPersistent);
    }
    // A width of exactly 320 keeps the resolution restriction; 321 and more switch it off.
    if (request->nResolutionWidth > 320) {
      Log(__FILE__, __LINE__, LOG_INFO, "SHCameraCapture overriding MMS resolution limit\n");
      settings->setValue(PROPERTY_MMS_RESTRICT_RESOLUTION, 0, PropertyScope::SessionAndPersistent);
    }
  }

  MemoryProtector::create();
  started = GetTickCount();
  DCIM::create();
  Log(__FILE__, __LINE__, LOG_INFO, "%s took %d ms\n", "DCIM_Create", GetTickCount() - started);
  // A capture request names the folder and file the picture must land in.
  if (DCIM* dcim = DCIM::instance(); dcim && request)
    dcim->setCaptureRequestName(request->pszInitialDir, request->pszDefaultFileName);
  // The storage helper needs both objects. Without them the two card events stay unset, and
  // handleFileChange then ignores cards being inserted or removed.
  if (DCIM* dcim = DCIM::instance(); dcim && settings) {
    m_helpers[2] = new (std::nothrow) StartupDCIM();
    if (m_helpers[2]) m_helpers[2]->start();
    m_mediaInsertedEvent = dcim->cardInsertedEvent();
    m_mediaRemovedEvent = dcim->cardRemovedEvent();
  }

  m_helpers[0] = new (std::nothrow) StartupRotate();
  if (m_helpers[0]) m_helpers[0]->start();
  if (UI_Manager* ui = UI_Manager::instance()) ui->setWindow(m_window);

  // The setting counts as on when it is 0. Missing settings and a failed read both end at 1, so
  // GPS starts only on a value that was really read as 0.
  uint32_t gpsSetting = 1;
  if (settings && !settings->getValue(PROPERTY_GEN_GPS, &gpsSetting, PropertyScope::Persistent)) gpsSetting = 1;
  if (gpsSetting == 0) {
    if (GPSController* gps = GPSController::instance()) gps->start();
  }

  SHCHANGENOTIFYENTRY notify{};
  notify.dwEventMask = SHCNE_DRIVEADD | SHCNE_DRIVEREMOVED;
  notify.pszWatchDir = nullptr;
  notify.fRecursive = TRUE;
  m_changeNotifyRegistered = SHChangeNotifyRegister(m_window, &notify) != FALSE;

  // From here on window messages reach handleMessage, so the managers it uses must have been
  // created above. The suspend helper may still be missing, and its users check for that.
  s_windowProcTarget = this;
  m_suspendHelper = new (std::nothrow) SuspendHelper();
  return m_window;
}

// False means either that the library or one of its functions is missing or that a more important
// application is running; the caller refuses to start in both cases. The library stays loaded on
// failure and is freed by the destructor.
bool AppHandler::startConcurrencyManager() {
  m_concurrencyLibrary = LoadLibraryW(u"ConcurrenceMgr");
  if (!m_concurrencyLibrary) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Failed to load Concurrency Manager");
    return false;
  }
  gCMFinishRelease = reinterpret_cast<FinishReleaseFunction>(GetProcAddressW(m_concurrencyLibrary, u"gCMFinishRelease"));
  gCMGetNotifyMessage =
      reinterpret_cast<GetNotifyMessageFunction>(GetProcAddressW(m_concurrencyLibrary, u"gCMGetNotifyMessage"));
  gCMIsHigherPriorityAPExist =
      reinterpret_cast<IsHigherPriorityFunction>(GetProcAddressW(m_concurrencyLibrary, u"gCMIsHigherPriorityAPExist"));
  if (!gCMFinishRelease || !gCMGetNotifyMessage || !gCMIsHigherPriorityAPExist) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Failed to load Concurrency Manager methods");
    return false;
  }
  // The number is known only at run time, which is why handleMessage compares it before its
  // switch.
  m_concurrencyMessage = gCMGetNotifyMessage();
  if (gCMIsHigherPriorityAPExist(kClassName, m_title, 0) == 1) {
    Trace(__FILE__, __LINE__, LOG_INFO, "An application with higher priority is running, close camera");
    return false;
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "Concurrency manager started successfully");
  return true;
}

// Switching off only brings the shell's bars back and succeeds. Switching on also looks through
// the windows above for visible dialogs. With `hideOthers` they are hidden, and one that may not
// be hidden makes the call fail; without it they are only logged.
bool AppHandler::Fullscreen(HWND window, bool on, bool hideOthers) {
  Log(__FILE__, __LINE__, LOG_INFO, "FullScreen == %s\n", on ? "ON" : "OFF");
  SHFullScreen(window, on ? (SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON)
                          : (SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON));
  // Stays 0 when the phone button window is not found. In that case no dialog is hidden, since it
  // cannot be told whether it belongs to the phone.
  DWORD phoneButtonProcess = 0;
  if (HWND phoneButton = FindWindowW(u"MS_PHONE_BUTTON", nullptr))
    GetWindowThreadProcessId(phoneButton, &phoneButtonProcess);
  if (!on) return true;

  SetWindowPos(window, nullptr, 0, 0, kWindowSize, kWindowSize, SWP_SHOWWINDOW);
  int examined = 0;
  for (HWND above = GetWindow(window, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
    // Counted before the visibility check, so hidden windows use up the limit too: 19 windows are
    // looked at and the 20th ends the search with a failure.
    if (++examined >= kMaxWindowsAbove) {
      Trace(__FILE__, __LINE__, LOG_WARNING,
            "AppHandler::Fullscreen -- Too many windows above us, we had to abort the search!!");
      return false;
    }
    if (!IsWindowVisible(above)) continue;
    WCHAR className[51] = {};
    GetClassNameW(above, className, 51);
    // Only a window of exactly this class is a dialog sitting above the camera.
    if (w16cmp(className, u"Dialog") != 0) continue;
    DWORD process = 0;
    DWORD thread = GetWindowThreadProcessId(above, &process);
    Log(__FILE__, __LINE__, LOG_INFO,
        "Visible Window found above us -- ProcID = 0x%X: ThreadID = 0x%X... Hiding it!\n", process, thread);
    if (hideOthers) {
      if (phoneButtonProcess == 0 || phoneButtonProcess == process) {
        Log(__FILE__, __LINE__, LOG_ERROR, "Unable to hide window sitting above us!!\n");
        return false;
      }
      ShowWindow(above, SW_HIDE);
    }
  }
  return true;
}

// Used by CloseWindow and again by the destructor, so it must stay harmless when repeated. Only
// the orientation is marked as filled in, which leaves the other display settings alone. A failure
// is just logged.
void AppHandler::RotateDefault() {
  Trace(__FILE__, __LINE__, LOG_INFO, "Begin: RotateDefault");
  Trace(__FILE__, __LINE__, LOG_INFO, "Rotating to orientation read from registry");
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = readRotationFromRegistry();
  Trace(__FILE__, __LINE__, LOG_INFO, "Executing rotation");
  if (ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr) != 0)
    Trace(__FILE__, __LINE__, LOG_ERROR, "Failed to rotate!");
  Trace(__FILE__, __LINE__, LOG_INFO, "End: RotateDefault");
}

// The boot thread has to be waited for first, because it deletes the helpers itself. Once it has
// ended the slots are empty and the loop finds nothing; without a boot thread the loop does the
// waiting and deleting. There is no time limit, so a helper that hangs also hangs the shutdown.
void AppHandler::WaitForHelpers() {
  if (m_bootThread) {
    WaitForSingleObject(m_bootThread, INFINITE);
    CloseHandle(m_bootThread);
    m_bootThread = nullptr;
  }
  // A reference to the slot, so that clearing it stops a later call from deleting the same helper
  // again.
  for (ThreadHelper*& helper : m_helpers) {
    if (!helper) continue;
    HANDLE thread = helper->getThreadHandle();
    Log(__FILE__, __LINE__, LOG_INFO, "[WaitForHelpers] Waiting for Thread ID = 0x%x...\n", handleValue(thread));
    DWORD result = thread ? WaitForSingleObject(thread, INFINITE) : WAIT_FAILED;
    Log(__FILE__, __LINE__, LOG_INFO, "[WaitForHelpers] WaitForSingleObject result = 0x%x\n", result);
    delete helper;
    helper = nullptr;
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "[WaitForHelpers] All threads have reported in, free resources!");
}

// Does nothing until CreateAppWindow has made the helper, and again once the destructor has
// removed it.
void AppHandler::suspend() {
  if (!m_suspendHelper) return;
  m_suspendHelper->setWindow(m_window);
  m_suspendHelper->setState(SuspendHelper::STATE_SUSPENDED);
}

// The lock covers both the delete and the clearing, so two callers cannot delete the same splash.
// Calling it again is harmless.
void AppHandler::deleteSplash() {
  MutexLock lock(splashMutex());
  delete m_splash;
  m_splash = nullptr;
}

// Runs once. The flag is set before any work, so a call arriving while the window is being
// destroyed returns at once. Helpers must have finished before the things they may use are taken
// away.
void AppHandler::CloseWindow() {
  if (m_windowClosed) return;
  m_windowClosed = true;
  WaitForHelpers();
  RotateDefault();
  deleteSplash();
  if (UI_Manager* ui = UI_Manager::instance()) {
    ui->hideWindow();
  } else if (m_window) {
    // Reached when the start was refused before the user interface manager was created; the
    // taskbar has to be brought back directly.
    SHFullScreen(m_window, SHFS_SHOWTASKBAR | SHFS_SHOWSTARTICON);
  }
  // Has to happen while the window still exists, as the registration is tied to its handle.
  if (m_window && m_changeNotifyRegistered) {
    SHChangeNotifyDeregister(m_window);
    m_changeNotifyRegistered = false;
  }
  delete m_inputGuard;
  m_inputGuard = nullptr;
  if (m_window) DestroyWindow(m_window);
  m_window = nullptr;
  // A key the camera gave way to is sent again as a silent press and release. This comes after the
  // window is destroyed, so the key goes to whatever is in front then and not back to the camera.
  if (m_replayKey) {
    keybd_event(static_cast<BYTE>(m_replayKey), 0, KEYEVENTF_SILENT, 0);
    keybd_event(static_cast<BYTE>(m_replayKey), 0, KEYEVENTF_SILENT | KEYEVENTF_KEYUP, 0);
    m_replayKey = 0;
  }
}

// Takes things down so that users go before what they use: states before the user interface and
// the camera, and storage before the settings. CloseWindow comes ahead of all the managers,
// because it still needs the user interface manager.
AppHandler::~AppHandler() {
  delete m_suspendHelper;
  m_suspendHelper = nullptr;
  WaitForHelpers();
  Trace(__FILE__, __LINE__, LOG_INFO, "Someone is killing us! Close window first!");
  CloseWindow();
  RotateDefault();
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);

  // Each step is logged before and after, so the last line in the log shows which manager a
  // hanging shutdown is stuck in.
  auto shutDown = [](const char* label, void (*destroy)()) {
    Log(__FILE__, __LINE__, LOG_INFO, "Shutting down %s\n", label);
    destroy();
    Trace(__FILE__, __LINE__, LOG_INFO, "Done!");
  };
  // The counters are saved only while storage and settings both exist, so this must stay ahead of
  // the steps that destroy them.
  DCIM* dcim = DCIM::instance();
  if (dcim && Settings_Instance()) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Saving DCIM counters");
    dcim->saveCounters();
  }
  // Keeps the user interface manager from calling back into an object that is being destroyed.
  if (UI_Manager* ui = UI_Manager::instance()) ui->setPaintListener(nullptr);
  shutDown("GPS", [] {
    if (Settings* settings = Settings_Instance()) settings->setGpsControl(nullptr);
    GPSController::destroy();
  });
  shutDown("StateManager", [] { StateManager::DestroyInstance(); });
  shutDown("UI_Manager", [] { UI_Manager::destroy(); });
  // The settings let go of the camera first; otherwise they would hold a pointer to a destroyed
  // manager until their own turn comes.
  shutDown("CameraManager", [] {
    if (Settings* settings = Settings_Instance()) settings->setCameraControl(nullptr);
    CameraManager::destroyInstance();
  });
  shutDown("DCIM", [] { DCIM::destroy(); });
  shutDown("Settings", [] { Settings_Destroy(); });
  shutDown("ResourceManager", [] { ResourceManager::destroy(); });
  shutDown("KeyManager", [] { KeyManager::destroy(); });
  shutDown("EventManager", [] { EventManager::destroy(); });
  shutDown("MemoryProtector", [] { MemoryProtector::destroy(); });

  Trace(__FILE__, __LINE__, LOG_INFO, "Removing power queue");
  // Cleared before the class is unregistered, so a late message gets default handling and does not
  // reach this object.
  s_windowProcTarget = nullptr;
  if (m_instance && !UnregisterClassW(kClassName, m_instance))
    Log(__FILE__, __LINE__, LOG_ERROR, "UnregisterClass failed with %d\n", GetLastError());
  Trace(__FILE__, __LINE__, LOG_INFO, "Releasing concurrency manager");
  // The function lives in the library, so it has to be called before the library is freed.
  if (gCMFinishRelease) gCMFinishRelease();
  if (m_concurrencyLibrary) FreeLibrary(m_concurrencyLibrary);
  m_concurrencyLibrary = nullptr;
  gCMFinishRelease = nullptr;
  CoUninitialize();
  Trace(__FILE__, __LINE__, LOG_INFO, "This is the end, my friend. AppHandler signing off!");
  s_windowProcTarget = nullptr;
}

// The flag is set before the message is posted and tells the WM_APP_CLOSE branch that the window
// may now be closed. Posting lets the caller finish removing its states before CloseWindow runs.
void AppHandler::onAllStatesRemoved() {
  Log(__FILE__, __LINE__, LOG_INFO, "No more states, shutdown!\n");
  m_closePosted = true;
  if (UI_Manager* ui = UI_Manager::instance()) ui->enablePaint(FALSE);
  if (m_window) PostMessageW(m_window, WM_APP_CLOSE, 0, 0);
}

// Works once: the first time painting is enabled it removes the splash and withdraws itself as
// listener. Being told that painting is disabled changes nothing.
void AppHandler::onPaintEnabled(BOOL enabled) {
  if (!enabled) return;
  deleteSplash();
  if (UI_Manager* ui = UI_Manager::instance()) ui->setPaintListener(nullptr);
  Fullscreen(m_window, true, true);
}

void AppHandler::onEvent(HANDLE) {
  DWORD reason = m_pendingReason;
  // Cleared before the reason is acted on, so a new reason signalled during the work below is not
  // wiped out.
  m_pendingReason = APP_REASON_NONE;
  switch (reason) {
    case APP_REASON_SHUTDOWN:
      Trace(__FILE__, __LINE__, LOG_INFO, "Asked to shutdown, removing all states!");
      unloadCameraDriver();
      if (StateManager* states = StateManager::GetInstance()) states->PopAllStates();
      break;
    case APP_REASON_REFRESH:
      Trace(__FILE__, __LINE__, LOG_INFO, "THREAD_REFRESH!");
      if (UI_Manager* ui = UI_Manager::instance()) ui->invalidateAll();
      break;
    case APP_REASON_BOOTED:
      // The boot thread's handle is closed in one place only, by WaitForHelpers.
      if (m_bootThread) WaitForSingleObject(m_bootThread, INFINITE);
      // Focus may have been lost while the helpers were still running; the driver is then
      // suspended now, without waiting for another deactivation.
      if (GetForegroundWindow() != m_window) {
        Trace(__FILE__, __LINE__, LOG_INFO, "We didn't have focus after start!");
        if (m_suspendHelper) {
          Trace(__FILE__, __LINE__, LOG_INFO, "Suspending driver asap!");
          suspend();
        }
      }
      // The camera is handed to the settings only here, when the helpers have finished without a
      // failure. The first screen is pushed next, and input is enabled after it, so keys find a
      // screen to go to.
      if (Settings* settings = Settings_Instance()) settings->setCameraControl(CameraManager::Instance());
      if (StateManager* states = StateManager::GetInstance()) states->PushState(new (std::nothrow) MainState());
      Trace(__FILE__, __LINE__, LOG_INFO, "[Bootup] First screen pushed");
      if (KeyManager* keys = KeyManager::instance()) keys->setInputEnabled(TRUE);
      Fullscreen(m_window, true, true);
      break;
    default:
      break;
  }
}

// Only the first boot message counts, whichever of the two it is. Waiting for the helpers is left
// to a thread of its own, so the window goes on handling messages meanwhile. With the power off,
// or without an event manager, the start turns into a shutdown.
void AppHandler::secondStageBoot(UINT message) {
  Trace(__FILE__, __LINE__, LOG_INFO, "Application at second stage bootup!");
  if (m_bootStarted) return;
  m_bootStarted = true;
  if (message == WM_APP_CAPTURE_BOOT) Fullscreen(m_window, true, true);
  EventManager* events = EventManager::instance();
  if (events && events->isPowerOn()) {
    SetSystemPowerState(nullptr, POWER_STATE_ON, POWER_FORCE);
    DWORD threadId = 0;
    m_bootThread = CreateThread(nullptr, 0, bootThreadProc, this, 0, &threadId);
    Log(__FILE__, __LINE__, LOG_INFO, "[THREAD] Bootup created (0x%08x)\n", threadId);
  } else {
    std::fprintf(stderr, "Snapstart: the phone is not switched on; the camera starts once its power is on\n");
    signal(APP_REASON_SHUTDOWN);
  }
}

// COM is set up per thread, so this thread needs its own pair of calls around the work.
DWORD WINAPI AppHandler::bootThreadProc(LPVOID parameter) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  DWORD result = static_cast<AppHandler*>(parameter)->waitForAllHelpers();
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD] Bootup quit with %d\n", result);
  CoUninitialize();
  return result;
}

// Runs on the boot thread. An empty slot is skipped, while a helper without a thread or with a
// nonzero exit code makes the whole boot fail. The outcome travels through signal; the return
// value is 0 either way.
DWORD AppHandler::waitForAllHelpers() {
  std::printf("[Bootup] Waiting for %d threads...\n", 3);
  std::fflush(stdout);
  DWORD start = GetTickCount();
  bool failed = false;
  // Goes on after a failure, because each helper is deleted below and its thread must have ended
  // by then.
  for (int i = 0; i < 3; ++i) {
    ThreadHelper* helper = m_helpers[i];
    if (!helper) continue;
    HANDLE thread = helper->getThreadHandle();
    Log(__FILE__, __LINE__, LOG_INFO, "[CameraBootup] Waiting for Thread ID = 0x%x...\n", handleValue(thread));
    DWORD result = thread ? WaitForSingleObject(thread, INFINITE) : WAIT_FAILED;
    DWORD exitCode = 1;
    if (!thread || !GetExitCodeThread(thread, &exitCode)) exitCode = 1;
    Log(__FILE__, __LINE__, LOG_INFO, "[CameraBootup] WaitForSingleObject [0x%x] result = 0x%x\n", handleValue(thread), result);
    if (exitCode != 0) {
      Log(__FILE__, __LINE__, LOG_ERROR, "[CameraBootup] Helper Thread[%d] Fail!\n", i);
      failed = true;
    }
  }
  Log(__FILE__, __LINE__, LOG_INFO, "%s took %d ms\n", "WaitForAllHelpers", GetTickCount() - start);
  Trace(__FILE__, __LINE__, LOG_INFO, "[Bootup] All threads have reported in, free resources!");
  // Done before the signal, so WaitForHelpers finds empty slots once this thread has ended.
  for (ThreadHelper*& helper : m_helpers) {
    delete helper;
    helper = nullptr;
  }
  signal(failed ? APP_REASON_SHUTDOWN : APP_REASON_BOOTED);
  return 0;
}

// Takes over the record and frees it on both branches. Only the matching card event is set here;
// the storage code does the work that follows.
void AppHandler::handleFileChange(LPARAM lParam) {
  // The platform delivers this message only with a record it handed out for this window's registration.
  auto* notify = reinterpret_cast<FILECHANGENOTIFY*>(lParam);
  if (!notify) return;
  const FILECHANGEINFO& change = notify->fci;
  const WCHAR* path = reinterpret_cast<const WCHAR*>(change.dwItem1);
  if (change.wEventId == SHCNE_DRIVEADD && m_mediaInsertedEvent) {
    Log(__FILE__, __LINE__, LOG_INFO, u"Media Inserted %s %d\n", path ? path : u"", change.uFlags);
    SetEvent(m_mediaInsertedEvent);
  } else if (change.wEventId == SHCNE_DRIVEREMOVED && m_mediaRemovedEvent) {
    Log(__FILE__, __LINE__, LOG_INFO, u"Media Removed %s %d\n", path ? path : u"", change.uFlags);
    SetEvent(m_mediaRemovedEvent);
  }
  // Must stay last, as `change` and `path` point into the record.
  SHChangeNotifyFree(notify);
}

// Clears `handled` only when neither a branch here nor an event listener took the message;
// windowProc then asks for the default handling. Long work is not done here but signalled to
// onEvent.
LRESULT AppHandler::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  if (m_concurrencyLibrary && m_concurrencyMessage && message == m_concurrencyMessage) {
    Trace(__FILE__, __LINE__, LOG_INFO, "An application with higher priority was started");
    unloadCameraDriver();
    signal(APP_REASON_SHUTDOWN);
    return 0;
  }
  switch (message) {
    case WM_ACTIVATE:
      // The activation state is in the low word only; the high word tells whether the window is
      // minimised and would spoil the comparison.
      if (LOWORD(wParam) == WA_INACTIVE) {
        deleteSplash();
        // A deactivation that arrives once this window is in front again (it was taken back meanwhile, and that
        // activation was handled first) is stale: suspending now would leave the driver suspended in front.
        if (GetForegroundWindow() != window) suspend();
        signal(APP_REASON_REFRESH);
        Trace(__FILE__, __LINE__, LOG_INFO, "WM_INACTIVE!!");
      } else if (m_suspendHelper && m_suspendHelper->isSuspended()) {
        // Dialogs above are only logged here, not hidden. If the search gives up on too many
        // windows, the helper stays suspended.
        if (Fullscreen(window, true, false)) m_suspendHelper->setState(SuspendHelper::STATE_RUNNING);
        Trace(__FILE__, __LINE__, LOG_INFO, "WM_ACTIVE and Is Suspended!!");
      } else {
        Fullscreen(window, true, true);
        signal(APP_REASON_REFRESH);
        Trace(__FILE__, __LINE__, LOG_INFO, "WM_ACTIVE and NOT Suspended!!");
      }
      return 0;
    case WM_PAINT: {
      // Validating is needed even though nothing is drawn, because Windows repeats WM_PAINT for as
      // long as part of the window is invalid. The signalled refresh has the user interface redraw
      // everything.
      if (m_suspendHelper && m_suspendHelper->isSuspended()) {
        ValidateRect(window, nullptr);
        signal(APP_REASON_REFRESH);
        return 0;
      }
      if (UI_Manager* ui = UI_Manager::instance(); ui && ui->isPaintEnabled()) {
        ValidateRect(window, nullptr);
        return 0;
      }
      // Before the user interface paints for itself the window is filled with black. BLACKNESS
      // needs no source, hence the null source context.
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(window, &paint);
      if (dc) BitBlt(dc, 0, 0, kWindowSize, kWindowSize, nullptr, 0, 0, BLACKNESS);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_HOTKEY:
      // Counts key presses since the Windows key went down. That key resets it to 0 below, so 0 at
      // its release means no other key was pressed in between; one other press makes it 1.
      ++m_keyDownsSinceWindowsKey;
      switch (wParam) {
        case VK_ESCAPE:
          Trace(__FILE__, __LINE__, LOG_INFO, "Hopper asked us to quit, using VK_ESCAPE (0x1B)");
          hideWindow();
          Trace(__FILE__, __LINE__, LOG_INFO, "Window hidden, sending event");
          signal(APP_REASON_SHUTDOWN);
          Trace(__FILE__, __LINE__, LOG_INFO, "Event sent!");
          break;
        // The key is remembered here and sent again by CloseWindow, after the camera has left the
        // screen.
        case VK_TTALK:
        case VK_TEND:
          Trace(__FILE__, __LINE__, LOG_INFO, "We must yield to keypress");
          m_replayKey = static_cast<UINT>(wParam);
          m_replayKeyLParam = lParam;
          signal(APP_REASON_SHUTDOWN);
          Trace(__FILE__, __LINE__, LOG_INFO, "Event sent!");
          break;
        case VK_LWIN:
          m_keyDownsSinceWindowsKey = 0;
          m_windowsKeyDown = 1;
          break;
        default:
          if (KeyManager* keys = KeyManager::instance()) keys->postKeyDown(static_cast<UINT>(wParam));
          break;
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_LWIN) {
        // Yields only when the press was seen here too and the key was used alone. A release
        // without its press does nothing.
        if (m_keyDownsSinceWindowsKey == 0 && m_windowsKeyDown) {
          Trace(__FILE__, __LINE__, LOG_INFO, "We must yield to keypress");
          m_replayKey = VK_LWIN;
          m_replayKeyLParam = lParam;
          signal(APP_REASON_SHUTDOWN);
          Trace(__FILE__, __LINE__, LOG_INFO, "Event sent!");
        }
        // Talk and end are left out because their presses were not passed on either; the key
        // manager would otherwise get a release without a press.
        m_windowsKeyDown = 0;
      } else if (wParam != VK_TTALK && wParam != VK_TEND) {
        if (KeyManager* keys = KeyManager::instance()) keys->postKeyUp(static_cast<UINT>(wParam));
      }
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      // Movement is the default, and the three mouse buttons are treated alike.
      UINT kind = KeyManager::TouchMove;
      if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) kind = KeyManager::TouchDown;
      if (message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP) kind = KeyManager::TouchUp;
      // The coordinates go through a signed 16-bit type, so a point left of or above the window
      // stays negative: 0xFFFF becomes -1, not 65535.
      if (KeyManager* keys = KeyManager::instance())
        keys->postTouch(kind, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    }
    // The first close request only asks for a shutdown. When the states are gone,
    // onAllStatesRemoved sets the flag and posts this message again, and that one closes the
    // window.
    case WM_APP_CLOSE:
      if (m_closePosted) {
        CloseWindow();
      } else {
        signal(APP_REASON_SHUTDOWN);
      }
      return 0;
    case WM_APP_SECOND_STAGE_BOOT:
    case WM_APP_CAPTURE_BOOT:
      secondStageBoot(message);
      return 0;
    case WM_APP_QUIT:
      signal(APP_REASON_SHUTDOWN);
      return 0;
    case WM_FILECHANGEINFO:
      handleFileChange(lParam);
      return 0;
    default:
      if (EventManager* events = EventManager::instance())
        if (events->dispatchWindowMessage(message, wParam, lParam)) return 0;
      *handled = false;
      return 0;
  }
}

// Static, as Windows calls it without an object. Messages go through the gate, which may run the
// handler more than once or not at all, and the default handling is called only after the gate has
// finished.
LRESULT CALLBACK AppHandler::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  AppHandler* target = s_windowProcTarget;
  if (!target) return DefWindowProcW(window, message, wParam, lParam);
  bool handled = true;
  LRESULT result = 0;
  bool outer = true;
  const bool ran = s_windowProcGate.run(message, wParam, lParam, [&](UINT m, WPARAM w, LPARAM l) {
    // The first call is this message; later ones are close requests that arrived while it was handled.
    AppHandler* now = s_windowProcTarget;
    // The target is read again for each call, because handling the previous message may have ended
    // the application.
    if (!now) return;
    bool handledHere = true;
    LRESULT answer = now->handleMessage(window, m, w, l, &handledHere);
    // Only the first call answers the message Windows is waiting on; the results of later ones are
    // dropped.
    if (outer) {
      handled = handledHere;
      result = answer;
      outer = false;
    }
  });
  // A message the gate did not run is answered with 0 and does not get default handling.
  if (!ran) return 0;
  if (!handled) return DefWindowProcW(window, message, wParam, lParam);
  return result;
}
