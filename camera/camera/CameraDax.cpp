/*
 * Loads a camera driver library at run time and puts photos, recordings and the viewfinder behind
 * one process-wide wrapper. Callers' methods check the state under a lock, fill in parameters and
 * set an event; CameraThread waits on those events and does the begins, the recording stops and
 * the focus, recording and still timers. The driver's callbacks come in through static thunks that
 * find the wrapper in s_active, and onFrame hands the data to the still or the video path
 * according to m_captureState. init must succeed before captures, and Deinit must run before
 * destruction. If a driver call hangs during the shutdown, the object has to outlive it, which
 * heldByDriver reports.
 */
#include "CameraDax.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "StillCapturePath.h"
#include "VideoCapture.h"
#include "VideoCaptureCamera.h"
#include "runtime/Log.h"
#include "runtime/MutexLock.h"

// The driver's callbacks carry no user pointer, so the thunks look the wrapper up here. init
// claims it after the driver has initialised and Deinit clears it as its last step; a callback
// that finds null is dropped.
std::atomic<CameraDax*> CameraDax::s_active{nullptr};

namespace {

constexpr WCHAR kPolicyKey[] = u"System\\Pictures\\Camera\\OEM\\DisablingConditions";
constexpr WCHAR kPolicyValue[] = u"CSPValue";
constexpr WCHAR kBacklightKey[] = u"ControlPanel\\BackLight";
constexpr DWORD kBacklightSetAc = 8;
constexpr DWORD kBacklightSetBattery = 7;
constexpr DWORD kCameraBacklightLevel = 10;

// The registry's notification carries a 32-bit user word, too small for a pointer on this host: the wrapper
// that registered the watch is found here instead (only one wrapper is active per process).
std::atomic<CameraDax*> s_policyOwner{nullptr};

// Indexed by the same number as m_events, so the order must follow EventIndex. The null entry
// gives its slot an unnamed event.
const WCHAR* const kNamedEvents[] = {u"EVT_AF_LOCK", u"EVT_AF_FAILED", u"CameraRecordStopByCameraAPP", nullptr,
                                     u"CameraFrameRateLow", u"CameraFrameRateHigh"};

// These locks are function statics, shared by all wrappers of the process. They are separate
// because holders of one call into methods that take another: CameraBegin and CameraDeinit each
// hold their own lock while SafeCameraEnd takes this one.
Mutex& safeEndLock() {
  static Mutex lock;
  return lock;
}
Mutex& beginLock() {
  static Mutex lock;
  return lock;
}
Mutex& deinitLock() {
  static Mutex lock;
  return lock;
}
Mutex& disableLock() {
  static Mutex lock;
  return lock;
}
// Keeps captureVideoStop's check of the state and its stop request from interleaving with
// CameraThread ending the recording or failing its begin.
Mutex& recordingStopLock() {
  static Mutex lock;
  return lock;
}
// Makes the idle check and the start of a capture one step, so two callers cannot both find the
// camera idle and start.
Mutex& captureLock() {
  static Mutex lock;
  return lock;
}

// Waits for a thread of the shutdown at most the limit. False (logged) when it is still running then.
bool endedWithinShutdownLimit(HANDLE thread, const char* what) {
  // The handle is not closed here in either case: the caller closes it on true and keeps it for a
  // later wait on false.
  if (WaitForSingleObject(thread, CameraDax::kDriverShutdownLimitMs) == WAIT_OBJECT_0) return true;
  Log(__FILE__, __LINE__, LOG_ERROR, "%s has not returned from the driver after %u ms, the shutdown goes on without it\n",
      what, static_cast<unsigned>(CameraDax::kDriverShutdownLimitMs));
  return false;
}

// Accepts a REG_DWORD of exactly four bytes. A missing value leaves *value as the caller set it,
// which is why callers start from 0.
bool readDword(HKEY key, const WCHAR* name, DWORD* value) {
  DWORD size = sizeof *value;
  DWORD type = 0;
  return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof *value;
}

}  // namespace

CameraDax::CameraDax() {
  for (int i = 0; i < EVENT_COUNT; ++i) {
    // The bound on i keeps the index inside kNamedEvents. Named events reset themselves when a
    // wait takes them; unnamed ones stay signalled until reset by hand, so CameraThread can still
    // find them after a wake-up caused by another event.
    const bool named = i <= EVENT_HIGH_LIGHT && kNamedEvents[i];
    m_events[i] = named ? CreateEventW(nullptr, FALSE, FALSE, kNamedEvents[i]) : CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  // Starts signalled, so waitUntilIdle returns at once before the first capture; manual reset lets
  // several waiters through together.
  m_idleEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  for (auto& property : m_properties) property.store(-1);
  m_record.recordSize = 564;

  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kBacklightKey, 0, 0, &key) == ERROR_SUCCESS) {
    DWORD lightDetect = 0, ac = 0, battery = 0;
    readDword(key, u"LightDetectOn", &lightDetect);
    readDword(key, u"ACBrightness", &ac);
    readDword(key, u"Brightness", &battery);
    RegCloseKey(key);
    m_savedLightDetect = lightDetect;
    m_savedAcBrightness = ac;
    m_savedBrightness = battery;
    // Set only when the key could be opened, so the destructor never writes back levels that were
    // not saved.
    m_backlightTaken = true;
    setBacklightMode(0, kCameraBacklightLevel, kCameraBacklightLevel);
  }
}

CameraDax::~CameraDax() {
  // The owner deletes the wrapper only once heldByDriver() is false: a thread left behind has ended by now.
  for (HANDLE* left : {&m_leftDriverShutdown, &m_leftCameraThread}) {
    if (!*left) continue;
    // Returns at once if the owner has waited for heldByDriver to turn false. Otherwise it blocks
    // until the driver lets the thread go, because that thread still uses this object's members.
    WaitForSingleObject(*left, INFINITE);
    CloseHandle(*left);
    *left = nullptr;
  }
  if (m_backlightTaken) setBacklightMode(m_savedLightDetect, m_savedAcBrightness, m_savedBrightness);
  // Deinit clears m_library on its way out, so a value here means it was not called. It has to run
  // before the events below are closed, since it signals them and CameraThread waits on them.
  if (m_library) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "ERROR: --> DO NOT DELETE CameraDax OBJECT WITHOUT CALLING THE CLEANUP FUNCTION! <--");
    Deinit();
  }
  if (m_policyNotify) {
    RegistryCloseNotification(m_policyNotify);
    m_policyNotify = nullptr;
  }
  // Clears the owner only if it is still this wrapper; another one that has registered since keeps
  // its entry.
  CameraDax* self = this;
  s_policyOwner.compare_exchange_strong(self, nullptr);
  Trace(__FILE__, __LINE__, LOG_INFO, "Deleting all events used by camera!");
  for (HANDLE& event : m_events) {
    if (event) CloseHandle(event);
    event = nullptr;
  }
  if (m_idleEvent) CloseHandle(m_idleEvent);
  delete m_stillPath;
  delete m_videoPath;
  delete m_videoFace;
}

// Takes ownership and deletes the path held before, so the argument must not be the path already
// set. The face is made once and kept when the path changes.
void CameraDax::setVideoCapturePath(VideoCapture* path) {
  delete m_videoPath;
  m_videoPath = path;
  if (!m_videoFace) m_videoFace = makeDaxVideoCamera(*this);
}

// FOCUS_CANCELLED also makes CameraThread ignore a focus result or timeout that arrives late,
// because it acts on those only while the state is FOCUS_FOCUSING.
void CameraDax::cancelFocusForRecording() {
  if (m_driver.setProperty) {
    DWORD value = cameradriver::kFocusCancel;
    m_driver.setProperty(cameradriver::kPropertyFocus, &value);
  }
  m_focusState.store(FOCUS_CANCELLED);
}

void CameraDax::setStillCapturePath(StillCapturePath* path) {
  delete m_stillPath;
  m_stillPath = path;
}

// Light detection is switched off before the levels are set and switched on after them. A call
// with (0, 10, 10) writes LightDetectOn = 0, then sets both levels; with (1, 8, 5) the levels go
// first, then LightDetectOn = 1. The answer tells only whether the registry write worked: a
// missing backlight device does not change it, and a lightDetect above 1 writes nothing and
// answers false.
bool CameraDax::setBacklightMode(DWORD lightDetect, DWORD acLevel, DWORD batteryLevel) {
  bool wrote = false;
  auto writeLightDetect = [&](DWORD value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kBacklightKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    wrote = RegSetValueExW(key, u"LightDetectOn", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
            ERROR_SUCCESS;
    RegCloseKey(key);
  };
  if (lightDetect == 0) writeLightDetect(0);
  HANDLE device = CreateFileW(u"BKL1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device != INVALID_HANDLE_VALUE) {
    DWORD returned = 0;
    DeviceIoControl(device, kBacklightSetAc, &acLevel, sizeof acLevel, nullptr, 0, &returned, nullptr);
    DeviceIoControl(device, kBacklightSetBattery, &batteryLevel, sizeof batteryLevel, nullptr, 0, &returned, nullptr);
    CloseHandle(device);
  } else {
    Log(__FILE__, __LINE__, LOG_WARNING, "Backlight driver not available (%u)\n", GetLastError());
  }
  if (lightDetect == 1) writeLightDetect(1);
  return wrote;
}

// Works in the order load, bind, driver init, claim of s_active, thread. A failure after the load
// goes through unbind, so the wrapper is left as if init had not been called and can try again.
uint32_t CameraDax::init() {
  MutexLock guard(*this);
  CameraDax* expected = nullptr;
  // An early way out that spares loading the driver. Two wrappers can both pass it, so the
  // compare-exchange further down makes the final decision.
  if (s_active.load() != nullptr) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "[CameraDax] Another camera driver instance is active");
    return CAM_FAILED;
  }
  // Only the device's module folders are searched, so a library of that name elsewhere is never picked up.
  m_library = LoadLibraryW(u"DaxCameraEmu.dll");
  // The emulation library wins over the real driver whenever it can be loaded. The rest of the
  // code treats both alike, so it must export the same ten functions.
  if (m_library) {
    Trace(__FILE__, __LINE__, LOG_INFO, "[[[[ USING EMULATION DLL INSTEAD OF REAL DRIVER ]]]]");
  } else {
    m_library = LoadLibraryW(u"DaxCamera1.dll");
    if (!m_library) Trace(__FILE__, __LINE__, LOG_ERROR, "[CameraDax] LoadLibrary(DaxCamera1.dll) failed");
  }
  Log(__FILE__, __LINE__, LOG_INFO, "m_hCamera == 0x%08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_library)));
  if (m_library) {
    // The slot's own type gives the cast. A missing export leaves its slot null, which the check
    // below turns into a failure of the whole init.
    auto bind = [this](const WCHAR* name, auto& slot) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetProcAddressW(m_library, name));
    };
    bind(u"Camera_Init", m_driver.init);
    bind(u"Camera_Begin", m_driver.begin);
    bind(u"Camera_End", m_driver.end);
    bind(u"Camera_Deinit", m_driver.deinit);
    bind(u"Camera_GetProperty", m_driver.getProperty);
    bind(u"Camera_SetProperty", m_driver.setProperty);
    bind(u"Camera_EncodeJPEG", m_driver.encodeJpeg);
    bind(u"Camera_SetRecordParams", m_driver.setRecordParams);
    bind(u"Camera_JPEG_EXIF_INFO", m_driver.exifInfo);
    bind(u"Camera_FlashLight", m_driver.flashLight);
  }
  const DriverEntryPoints& d = m_driver;
  if (!m_library || !d.init || !d.begin || !d.end || !d.deinit || !d.getProperty || !d.setProperty ||
      !d.encodeJpeg || !d.setRecordParams || !d.exifInfo || !d.flashLight) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "[CameraDax] Failed to acquire all needed library functions");
    unbind();
    return CAM_FAILED;
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "[CameraDax] Loaded");
  Trace(__FILE__, __LINE__, LOG_INFO, m_sensor.load() == 0 ? "Using main sensor" : "Using videocall sensor");
  DWORD reserved = 0;
  if (!m_driver.init(m_sensor.load() == 0 ? cameradriver::kSensorMain : cameradriver::kSensorVideoCall, &reserved)) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Failed to initialize camera");
    unbind();
    return CAM_FAILED;
  }
  // Another wrapper may have claimed the driver since the first check. The loser undoes its own
  // init, and deinit has to come before unbind because its code lies in the library.
  if (!s_active.compare_exchange_strong(expected, this)) {
    m_driver.deinit();
    unbind();
    return CAM_FAILED;
  }
  m_propertiesUntouched.store(true);
  Trace(__FILE__, __LINE__, LOG_INFO, "Camera init complete!");
  // Both flags are stored before the thread is created: CameraThread refuses to begin a recording
  // while m_deinitInProgress is set, and it may run as soon as CreateThread returns or earlier.
  m_driverInitialised.store(true);
  m_deinitInProgress.store(false);
  DWORD threadId = 0;
  m_thread = CreateThread(nullptr, 0, threadProc, this, 0, &threadId);
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD] CameraDax created (0x%08x)\n", threadId);
  // A watch that cannot be registered does not fail init. The flag stays true until Deinit closes
  // the watch, so a further init does not register a second one.
  if (!m_policyWatchRegistered) registerPolicyWatch();
  return CAM_OK;
}

// Undoes a partial bind: the library is released and every entry point forgotten.
void CameraDax::unbind() {
  // No thread may be inside the driver at this point, since its code is unmapped. Deinit checks
  // that before it comes here.
  if (m_library) FreeLibrary(m_library);
  m_library = nullptr;
  // Back to null pointers, which the checks in front of the driver calls elsewhere rely on.
  m_driver = DriverEntryPoints{};
  m_driverInitialised.store(false);
}

// Reads the present value first, then asks to be told of changes. Without the policy key the
// camera counts as enabled and nothing is watched.
void CameraDax::registerPolicyWatch() {
  m_disabledByPolicy.store(false);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicyKey, 0, 0, &key) != ERROR_SUCCESS) return;
  DWORD value = 0;
  if (readDword(key, kPolicyValue, &value)) m_disabledByPolicy.store(value == 1);
  // Stored before the registration, so that a notification arriving straight away finds its
  // wrapper.
  s_policyOwner.store(this);
  HREGNOTIFY notify = nullptr;
  if (SUCCEEDED(RegistryNotifyCallback(key, nullptr, kPolicyValue, onPolicyChangedThunk, 0, nullptr, &notify))) {
    m_policyNotify = notify;
    m_policyWatchRegistered = true;
  }
  RegCloseKey(key);
}

void CameraDax::onPolicyChangedThunk(HREGNOTIFY, DWORD, const BYTE* data, UINT size) {
  CameraDax* owner = s_policyOwner.load();
  if (!owner) return;
  DWORD value = 0;
  // A deleted value, or one of another size, does not disable the camera.
  if (data && size == sizeof value) memcpy(&value, data, sizeof value);
  owner->onPolicyChanged(value);
}

// Only the value 1 disables. The flag is looked at when a photo or a recording is started, so a
// recording already running is not stopped here; the event lets the listener react.
void CameraDax::onPolicyChanged(DWORD value) {
  Log(__FILE__, __LINE__, LOG_INFO, "CameraDax:CPValue Registry Key Change Detected! CPValue = %d \n", static_cast<int>(value));
  m_disabledByPolicy.store(value == 1);
  if (HANDLE event = m_disableNotifyEvent.load()) SetEvent(event);
}

// The handle stays the caller's and is not closed here. It must remain open while it is set; null
// turns the notice off.
void CameraDax::setDisableNotifyEvent(HANDLE event) {
  m_disableNotifyEvent.store(event);
}

// Fills m_begin and m_record for the next CameraBegin and brings the driver up if needed, but
// starts no stream itself.
uint32_t CameraDax::prepareCamera(uint32_t viewfinder, uint32_t mode) {
  // A sensor chosen with selectSensor takes effect here: the stream is ended and the driver shut
  // down, so that the init below opens it with the new sensor.
  if (m_driverInitialised.load() && m_needReinit.load()) {
    Trace(__FILE__, __LINE__, LOG_INFO, "We need to reinitialize the camera driver!");
    SafeCameraEnd();
    m_driver.deinit();
    m_driverInitialised.store(false);
  }
  m_geometryDirty.store(false);
  m_needReinit.store(false);
  // Also reached after DisableCamera, which shuts the driver down but leaves the library bound.
  if (!m_driverInitialised.load()) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Initializing camera...");
    DWORD reserved = 0;
    if (!m_driver.init || !m_driver.init(m_sensor.load() == 0 ? cameradriver::kSensorMain : cameradriver::kSensorVideoCall, &reserved)) {
      Trace(__FILE__, __LINE__, LOG_ERROR, "Failed!");
      return CAM_FAILED;
    }
    Trace(__FILE__, __LINE__, LOG_INFO, "Camera init complete!");
    m_driverInitialised.store(true);
  }
  m_record.recordSize = 564;
  m_record.recordCallback = onRecordCallbackThunk;
  // The video call sensor has one source size, whatever the mode. For the main sensor the size
  // follows mode even when a viewfinder is asked for: viewfinder = 1 with mode = 1 gives 1024 x
  // 768, and with mode = 0 it gives 2048 x 1536.
  const bool videoCall = m_sensor.load() == 1;
  if (videoCall) {
    m_begin.sourceWidth = 400;
    m_begin.sourceHeight = 400;
  } else if (mode == 1) {
    m_begin.sourceWidth = 1024;
    m_begin.sourceHeight = 768;
  } else {
    m_begin.sourceWidth = 2048;
    m_begin.sourceHeight = 1536;
  }
  // The video call sensor gets the modes without light, whatever m_lightMode holds.
  const bool lightOff = m_lightMode.load() == 1 || videoCall;
  if (viewfinder) {
    // No frame callback for the viewfinder: its pictures do not pass through onFrame.
    m_begin.frameCallback = nullptr;
    m_begin.continuous = 1;
    m_begin.mode = lightOff ? cameradriver::kModeViewfinder : cameradriver::kModeViewfinderLight;
    m_begin.kind = cameradriver::kKindViewfinder;
  } else if (mode == 0) {
    m_begin.continuous = 0;
    m_begin.frameCallback = onFrameThunk;
    m_begin.mode = lightOff ? cameradriver::kModeStill : cameradriver::kModeStillLight;
    m_begin.kind = cameradriver::kKindStill;
  } else {
    m_begin.continuous = 1;
    m_begin.frameCallback = onFrameThunk;
    m_begin.mode = lightOff ? cameradriver::kModeVideo : cameradriver::kModeVideoLight;
    m_begin.kind = cameradriver::kKindVideo;
  }
  return CAM_OK;
}

// A stream that is already running is ended first, so this also serves as a restart. Since
// SafeCameraEnd clears m_cameraBegun, a refused restart answers false and not the state of the old
// stream. While suspended, nothing is begun.
bool CameraDax::CameraBegin(BeginParams* params) {
  MutexLock guard(beginLock());
  if (m_suspended.load() || !m_driver.begin) return false;
  if (m_cameraBegun.load()) SafeCameraEnd();
  if (m_driver.begin(params)) m_cameraBegun.store(true);
  return m_cameraBegun.load();
}

// May be called at any time and repeatedly: with no stream running it answers TRUE without
// touching the driver.
BOOL CameraDax::SafeCameraEnd() {
  Trace(__FILE__, __LINE__, LOG_INFO, "SafeCameraEnd() Enter");
  MutexLock guard(safeEndLock());
  Trace(__FILE__, __LINE__, LOG_INFO, "SafeCameraEnd() Locked");
  if (!m_cameraBegun.load()) {
    Trace(__FILE__, __LINE__, LOG_INFO, "SafeCameraEnd() Not running");
    return TRUE;
  }
  // Cleared before the driver call, so a failing end is reported once and not repeated by the next
  // caller.
  m_cameraBegun.store(false);
  Trace(__FILE__, __LINE__, LOG_INFO, "SafeCameraEnd() Actual call");
  return m_driver.end ? m_driver.end() : FALSE;
}

// Lets go of the focus, ends the stream and then shuts the driver down. A second call finds
// m_driverInitialised false and does nothing. The library stays bound, so prepareCamera can
// initialise the driver again.
void CameraDax::CameraDeinit() {
  MutexLock guard(deinitLock());
  if (!m_driverInitialised.load()) return;
  if (m_driver.setProperty) {
    DWORD value = cameradriver::kFocusCancel;
    m_driver.setProperty(cameradriver::kPropertyFocus, &value);
    value = cameradriver::kFocusReset;
    m_driver.setProperty(cameradriver::kPropertyFocus, &value);
  }
  SafeCameraEnd();
  Trace(__FILE__, __LINE__, LOG_INFO, "CameraDeinit()");
  if (m_driver.deinit) m_driver.deinit();
  m_driverInitialised.store(false);
}

// Waits for the capture in progress to end. A driver that never delivers its frame must not hold the shutdown
// forever: after the limit the capture is ended as failed.
void CameraDax::waitForIdle(const char* pollFormat) {
  DWORD waited = 0;
  while (m_captureState.load() != CAPTURE_IDLE) {
    // waited adds up the sleeps asked for, not the clock, so the real wait can run somewhat over
    // the limit.
    if (waited >= kIdleWaitLimitMs) {
      forceIdleAfterWait();
      break;
    }
    // pollFormat is used as the format string itself, so it must contain exactly one integer
    // conversion.
    Log(__FILE__, __LINE__, LOG_INFO, pollFormat, static_cast<int>(m_captureState.load()));
    Sleep(kIdlePollMs);
    waited += kIdlePollMs;
  }
}

void CameraDax::forceIdleAfterWait() {
  Trace(__FILE__, __LINE__, LOG_ERROR, "Capture did not end in time, giving up on it");
  // A still still in flight is failed and its waiter told, as when its frames never come.
  const uint32_t state = m_captureState.load();
  // Called while m_captureState still shows the shot in flight; the store of CAPTURE_IDLE comes
  // after it.
  if ((state == CAPTURE_STILL_REQUESTED || state == CAPTURE_STILL_SAVING) && m_stillPath) m_stillPath->abandonShot(*this);
  m_captureState.store(CAPTURE_IDLE);
  m_hasVideoRequest.store(false);
  // Signalled last, so a thread released from waitUntilIdle already finds the state idle.
  setIdle(true);
}

void CameraDax::Deinit() {
  MutexLock guard(*this);
  // A wrapper that does not hold the driver has at most a library to release. This also makes a
  // second Deinit harmless: by then s_active is no longer this wrapper and m_library is null.
  if (s_active.load() != this) {
    if (m_library) unbind();
    return;
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "Deinit called!");
  // Resetting the registered flag lets a later init set up the watch anew.
  if (m_policyNotify) {
    RegistryCloseNotification(m_policyNotify);
    m_policyNotify = nullptr;
    m_policyWatchRegistered = false;
  }
  // Must be set before the stop request. From here CameraThread begins no recording, and one that
  // was requested but not yet begun goes straight to idle instead of waiting for its begin.
  // onFrame also starts to discard still frames.
  m_deinitInProgress.store(true);
  if (m_captureState.load() == CAPTURE_RECORDING) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Shutting down video recording");
    // This only sets an event; the recording ends on CameraThread, hence the wait for idle below.
    captureVideoStop(RecordingStopReason::Closing);
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "Waiting for camera thread to become idle");
  waitForIdle("Still not idle, current state is %d\n");
  Trace(__FILE__, __LINE__, LOG_INFO, "Camera is idle, continuing the shutdown!");
  // The driver calls of the shutdown run on a thread of their own: a call that never returns holds that thread,
  // not the shutdown.
  bool driverReturned = true;
  DWORD threadId = 0;
  if (HANDLE steps = CreateThread(nullptr, 0, driverShutdownProc, this, 0, &threadId)) {
    driverReturned = endedWithinShutdownLimit(steps, "The shutdown's driver calls");
    // The handle of a thread that did not come back is kept, so that heldByDriver can poll it and
    // the destructor can wait for it.
    if (driverReturned)
      CloseHandle(steps);
    else
      m_leftDriverShutdown = steps;
  } else {
    // With no thread to be had, the driver calls run here, without a time limit.
    endDriverForShutdown();
  }
  // Comes after the wait for idle: CameraThread tests this event before it handles the others, so
  // an earlier signal would make it leave with the stop request undone.
  SetEvent(m_events[EVENT_EXIT]);
  Trace(__FILE__, __LINE__, LOG_INFO, "Waiting for CameraThread to shutdown!");
  bool threadEnded = true;
  if (m_thread) {
    threadEnded = endedWithinShutdownLimit(m_thread, "CameraThread");
    if (threadEnded)
      CloseHandle(m_thread);
    else
      m_leftCameraThread = m_thread;
    m_thread = nullptr;
  }
  // Both threads may execute driver code, so the library is unloaded only when both have ended.
  if (driverReturned && threadEnded) {
    unbind();
  } else {
    // A thread is still inside the driver's code and comes back through it: the library stays loaded.
    Trace(__FILE__, __LINE__, LOG_ERROR, "The driver library stays loaded: a thread is still inside it");
    // Forgotten without FreeLibrary. m_driver keeps its pointers, because the thread left behind
    // may still call through them, and the null here stops the destructor from running Deinit
    // again.
    m_library = nullptr;
  }
  // Cleared last, so callbacks made while the driver shuts down still reach this wrapper.
  s_active.store(nullptr);
}

DWORD WINAPI CameraDax::driverShutdownProc(LPVOID self) {
  static_cast<CameraDax*>(self)->endDriverForShutdown();
  return 0;
}

// Runs on the shutdown's own thread, or on Deinit's if that could not be created. CameraDeinit
// ends the stream too, but finds it already ended here and goes on to the driver's deinit.
void CameraDax::endDriverForShutdown() {
  if (m_viewfinderOpen.load()) CloseOverlayVF();
  SafeCameraEnd();
  stopFocus();
  CameraDeinit();
}

// Polls without waiting. While it answers true the object must not be deleted by its owner, as the
// destructor would block on the same threads.
bool CameraDax::heldByDriver() {
  for (HANDLE left : {m_leftDriverShutdown, m_leftCameraThread})
    if (left && WaitForSingleObject(left, 0) != WAIT_OBJECT_0) return true;
  return false;
}

// Like Deinit, but the library, CameraThread and s_active stay, and prepareCamera brings the
// driver back on the next use. The driver calls run on the caller's thread without a time limit.
void CameraDax::DisableCamera() {
  MutexLock guard(disableLock());
  if (!m_driverInitialised.load()) return;
  Trace(__FILE__, __LINE__, LOG_INFO, "DisableCamera called");
  if (m_captureState.load() == CAPTURE_RECORDING) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Shutting down video recording");
    captureVideoStop(RecordingStopReason::Suspension);
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "Waiting for camera thread to become idle");
  waitForIdle("Still not idle, we're %d\n");
  Trace(__FILE__, __LINE__, LOG_INFO, "Camera is idle, continuing the shutdown!");
  stopFocus();
  if (m_viewfinderOpen.load()) CloseOverlayVF();
  CameraDeinit();
}

// The flag goes first, so that CameraBegin refuses new streams from then on. An open viewfinder is
// closed and remembered for ResumeDriver; otherwise a recording is asked to stop. That answer is
// ignored, since having no recording is fine, and its end is not waited for.
uint32_t CameraDax::SuspendDriver() {
  m_suspended.store(true);
  if (!m_viewfinderOpen.load()) {
    captureVideoStop(RecordingStopReason::Suspension);
  } else {
    CloseOverlayVF();
    m_viewfinderWasOpen.store(true);
  }
  if (m_focusState.load() != FOCUS_NONE) {
    stopFocus();
    // The exchange hands the event to one party only: if completeFocus has taken it already, this
    // gets null and signals nothing. The state is stored before the signal, so the woken waiter
    // reads FOCUS_FAILED.
    if (HANDLE failed = m_focusFailedEvent.exchange(nullptr)) {
      m_focusState.store(FOCUS_FAILED);
      m_focusOkEvent.store(nullptr);
      SetEvent(failed);
    }
  }
  return CAM_OK;
}

uint32_t CameraDax::ResumeDriver() {
  Trace(__FILE__, __LINE__, LOG_INFO, "[CameraDax]::ResumeDriver() -->");
  if (!m_suspended.load()) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "[CameraDax]::ResumeDriver() Failed because driver was never suspended!");
    return CAM_FAILED;
  }
  // Has to be cleared before the viewfinder is opened again, because CameraBegin refuses while it
  // is set.
  m_suspended.store(false);
  uint32_t result = CAM_OK;
  if (m_viewfinderWasOpen.load()) {
    result = OpenOverlayVF(m_savedOverlay[0], static_cast<int32_t>(m_savedOverlay[1]),
                           static_cast<int32_t>(m_savedOverlay[2]), static_cast<int32_t>(m_savedOverlay[3]),
                           static_cast<int32_t>(m_savedOverlay[4]));
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "[CameraDax]::ResumeDriver() <--");
  return result;
}

bool CameraDax::isDriverSuspended() {
  return m_suspended.load();
}

// Changes nothing in the driver yet: m_needReinit makes the next prepareCamera do that. Both
// resolutions go back to fixed indices, as the earlier choice belonged to the other sensor. An
// idle call with sensor 2 answers CAM_BAD_ARGUMENT and leaves everything as it was.
uint32_t CameraDax::selectSensor(uint32_t sensor) {
  if (m_viewfinderOpen.load() || m_captureState.load() != CAPTURE_IDLE) return CAM_BUSY;
  if (sensor > 1) return CAM_BAD_ARGUMENT;
  m_needReinit.store(true);
  m_sensor.store(sensor);
  m_photoResolution.store(0);
  m_videoResolution.store(2);
  return CAM_OK;
}

void CameraDax::getSensor(uint32_t* sensor) {
  if (sensor) *sensor = m_sensor.load();
}

bool CameraDax::isBusy() {
  return m_captureState.load() != CAPTURE_IDLE;
}

void CameraDax::waitUntilIdle() {
  WaitForSingleObject(m_idleEvent, INFINITE);
}

void CameraDax::setIdle(bool idle) {
  if (idle)
    SetEvent(m_idleEvent);
  else
    ResetEvent(m_idleEvent);
}

void CameraDax::signalEvent(EventIndex index) {
  if (index >= 0 && index < EVENT_COUNT) SetEvent(m_events[index]);
}

// Limit and flag are stored before the event, as CameraThread reads them when it wakes. A limit of
// 0 switches the timer off.
void CameraDax::armRecordingTimeLimit(uint32_t seconds) {
  m_recordingTimeLimit.store(seconds);
  m_hasVideoRequest.store(true);
  SetEvent(m_events[EVENT_TIMER_UPDATE]);
}

uint32_t CameraDax::capturePhoto(StillRequest* request, HANDLE exposedEvent, HANDLE previewEvent, HANDLE doneEvent) {
  MutexLock guard(captureLock());
  // Photos need the viewfinder closed. Of the three events only exposedEvent may be null as far as
  // the checks here go.
  if (m_captureState.load() != CAPTURE_IDLE || m_viewfinderOpen.load()) return CAM_BUSY;
  if (!request || !previewEvent || !doneEvent) return CAM_BAD_ARGUMENT;
  if (m_disabledByPolicy.load()) return CAM_DISABLED;
  if (!m_stillPath) return CAM_NOT_SUPPORTED;
  const uint32_t result = m_stillPath->capturePhoto(*this, request, exposedEvent, previewEvent, doneEvent);
  if (result == CAM_OK) {
    // The tick is stored before the event, because CameraThread arms its still timer on the event
    // and measures from this tick.
    m_stillStartTick.store(GetTickCount());
    SetEvent(m_events[EVENT_STILL_STARTED]);
  }
  return result;
}

uint32_t CameraDax::captureVideo(VideoRequest* request, HANDLE thumbnailEvent, HANDLE doneEvent) {
  MutexLock guard(captureLock());
  if (m_captureState.load() != CAPTURE_IDLE) return CAM_BUSY;
  if (!request || !doneEvent) return CAM_BAD_ARGUMENT;
  if (m_viewfinderOpen.load()) return CAM_BUSY;
  if (m_disabledByPolicy.load()) return CAM_DISABLED;
  if (!m_videoPath || !m_videoFace) return CAM_NOT_SUPPORTED;
  if (!request->fileName || !*request->fileName) return CAM_BAD_ARGUMENT;
  // Cleared before the path is started, so that a stop arriving ahead of the driver's begin is put
  // off and not carried out on a stream that does not exist yet.
  m_recordingStarted.store(false);
  const uint32_t result = m_videoPath->captureVideo(*m_videoFace, request, thumbnailEvent, doneEvent);
  if (result == CAM_OK) m_recordingStartTick.store(GetTickCount());
  return result;
}

// CAM_OK means the stop was requested, not that the file is finished; the work happens on
// CameraThread. With no recording the answer is CAM_BAD_ARGUMENT.
uint32_t CameraDax::captureVideoStop(RecordingStopReason reason) {
  MutexLock guard(recordingStopLock());
  if (m_captureState.load() != CAPTURE_RECORDING) return CAM_BAD_ARGUMENT;
  stopRecordingFor(reason);
  return CAM_OK;
}

// The reason is noted before the event is set, so it is there when CameraThread stops the
// recording. It takes no lock itself, and both onFrame and CameraThread call it directly.
void CameraDax::stopRecordingFor(RecordingStopReason reason) {
  if (m_videoPath) m_videoPath->noteStopReason(reason);
  SetEvent(m_events[EVENT_STOP_RECORDING]);
}

uint32_t CameraDax::getRecordedSize(uint32_t* bytes) {
  if (!bytes) return CAM_BAD_ARGUMENT;
  *bytes = m_videoPath ? m_videoPath->recordedSize() : 0;
  return CAM_OK;
}

uint32_t CameraDax::getRecordedTime(uint32_t* seconds) {
  if (!seconds) return CAM_BAD_ARGUMENT;
  *seconds = m_videoPath ? m_videoPath->recordedSeconds() : 0;
  return CAM_OK;
}

uint32_t CameraDax::getFreeSpaceKB(uint32_t* kilobytes) {
  if (!kilobytes) return CAM_BAD_ARGUMENT;
  return m_videoPath && m_videoPath->freeSpaceKB(kilobytes) ? CAM_OK : CAM_FAILED;  // only while recording
}

// Sizes up to 320 x 240 give index 2, anything larger in either direction gives 3: 320 x 240 is 2,
// while 320 x 241 and 640 x 480 are 3. index and a are required, b may be null.
uint32_t CameraDax::videoResolutionForSize(uint32_t width, uint32_t height, uint32_t* index, uint32_t* a,
                                           uint32_t* b) {
  if (!index || !a) return CAM_BAD_ARGUMENT;
  *a = 0;
  if (b) *b = 0;
  *index = (width > 320 || height > 240) ? 3 : 2;
  return CAM_OK;
}

DWORD WINAPI CameraDax::threadProc(LPVOID self) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  DWORD code = static_cast<CameraDax*>(self)->CameraThread();
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD] CameraDax quit with %d\n", static_cast<int>(code));
  CoUninitialize();
  return code;
}

void CameraDax::clearFocusZones() {
  m_zoneCount.store(0);
}

// The exchanges make sure a waiter is signalled once, whoever gets there first. A lock keeps the
// focus zones, a failure clears them. On failure the state changes only if the event was still
// there to take; if it was gone, the state already set is left alone.
void CameraDax::completeFocus(bool locked) {
  if (locked) {
    m_focusState.store(FOCUS_LOCKED);
    if (HANDLE ok = m_focusOkEvent.exchange(nullptr)) {
      m_focusFailedEvent.store(nullptr);
      SetEvent(ok);
    }
    return;
  }
  clearFocusZones();
  if (HANDLE failed = m_focusFailedEvent.exchange(nullptr)) {
    m_focusState.store(FOCUS_FAILED);
    m_focusOkEvent.store(nullptr);
    SetEvent(failed);
  }
}

void CameraDax::onFocusTimeout() {
  Trace(__FILE__, __LINE__, LOG_INFO, "Focus Failed (timeout)");
  completeFocus(false);
}

// INFINITE while no picture is timed, so the caller's minimum picks the other timer. The unsigned
// difference stays right when the tick count wraps: a start at 0xFFFFFF00 and a now of 0x100 give
// 0x200, or 512 ms.
DWORD CameraDax::stillTimeRemaining() const {
  if (!m_stillTimerArmed) return INFINITE;
  const DWORD elapsed = GetTickCount() - m_stillStartTick.load();
  return elapsed >= kStillTimeoutMs ? 0 : kStillTimeoutMs - elapsed;
}

// The still timer runs from each picture's start until the thread sees the capture idle again.
void CameraDax::serviceStillTimer() {
  if (!m_stillTimerArmed) return;
  // Under capturePhoto's lock: a picture being started has its start time stored by the time this runs.
  MutexLock guard(captureLock());
  const uint32_t state = m_captureState.load();
  if (state != CAPTURE_STILL_REQUESTED && state != CAPTURE_STILL_SAVING) {
    m_stillTimerArmed = false;
    return;
  }
  // Measured from the latest start tick, so if a new picture has begun since the timer was armed,
  // it gets its full time.
  if (stillTimeRemaining() != 0) return;
  m_stillTimerArmed = false;
  // The capture lock is still held, so no new capture can start until the timed-out one has been
  // dealt with.
  if (m_stillPath) m_stillPath->captureTimedOut(*this);
}

DWORD CameraDax::CameraThread() {
  // One countdown serves both, so arming one replaces the other. The still timer is kept apart and
  // computed anew in each pass.
  DWORD timeout = INFINITE;  // the focus or recording timer
  for (;;) {
    const DWORD stillWait = stillTimeRemaining();
    // INFINITE is the largest DWORD, so a timer that is not running never wins the minimum.
    const DWORD wait = std::min(timeout, stillWait);
    const DWORD waitStart = GetTickCount();
    DWORD result = WaitForMultipleObjects(EVENT_COUNT, m_events, FALSE, wait);
    const DWORD woke = GetTickCount();
    // Done after every wake-up, not just after a timeout, so frequent events cannot keep a picture
    // from timing out.
    serviceStillTimer();
    if (result == WAIT_TIMEOUT && wait < timeout) {
      // Only the still timer ran out.
      if (timeout != INFINITE) {
        // The other timer goes on with what is left: with timeout 5000 and 2000 left for the
        // still, the wait lasts 2000 ms and timeout becomes 3000. If both are equal this branch is
        // skipped and the focus or recording timeout is handled at once.
        const DWORD spent = woke - waitStart;
        timeout = spent >= timeout ? 0 : timeout - spent;
      }
      continue;
    }
    if (result == WAIT_TIMEOUT) {
      Trace(__FILE__, __LINE__, LOG_INFO, "[Camera] Timeout");
      // The countdown does not say whose it was, so the state decides: a focus in progress comes
      // first, then a recording with a limit.
      if (m_focusState.load() == FOCUS_FOCUSING) {
        onFocusTimeout();
      } else if (m_hasVideoRequest.load() && m_recordingTimeLimit.load() != 0 &&
                 m_captureState.load() == CAPTURE_RECORDING) {
        Trace(__FILE__, __LINE__, LOG_INFO, "Recording has reached timeout!");
        stopRecordingFor(RecordingStopReason::TimeLimit);
      }
      timeout = INFINITE;
      continue;
    }
    if (result == WAIT_FAILED) {
      Trace(__FILE__, __LINE__, LOG_ERROR, "[Camera] Wait failed");
      return 1;
    }
    // Asked for directly, because the wait reports the lowest signalled index and could hide the
    // exit behind another event.
    if (WaitForSingleObject(m_events[EVENT_EXIT], 0) == WAIT_OBJECT_0) {
      Trace(__FILE__, __LINE__, LOG_INFO, "CameraThread requested to exit!");
      return 0;
    }
    const DWORD index = result - WAIT_OBJECT_0;
    // Handles the events whose signal the wait itself has used up. The internal ones fall through
    // to default and are picked up by the loop below.
    switch (index) {
      case EVENT_FOCUS_LOCKED:
        // A result that arrives after the focus was cancelled or timed out is ignored.
        if (m_focusState.load() == FOCUS_FOCUSING) {
          Trace(__FILE__, __LINE__, LOG_INFO, "Focus OK");
          readFocusZones();
          completeFocus(true);
        }
        break;
      case EVENT_FOCUS_FAILED:
        if (m_focusState.load() == FOCUS_FOCUSING) {
          Trace(__FILE__, __LINE__, LOG_INFO, "Focus Failed");
          completeFocus(false);
        }
        break;
      case EVENT_DRIVER_STOP:
        Trace(__FILE__, __LINE__, LOG_INFO, "Driver asked for Camera_End()");
        if (m_captureState.load() == CAPTURE_RECORDING) {
          Trace(__FILE__, __LINE__, LOG_INFO, "We approve, since we're recording!");
          if (m_videoPath) m_videoPath->noteStopReason(RecordingStopReason::DriverRequest);
          // A stream that has begun is stopped right here. Otherwise the request becomes
          // EVENT_STOP_RECORDING, which is retried until the begin has been handled.
          if (m_recordingStarted.load())
            handleStopRecording();
          else if (!m_deinitInProgress.load())
            SetEvent(m_events[EVENT_STOP_RECORDING]);
        } else {
          Trace(__FILE__, __LINE__, LOG_INFO, "Why? We're not recording");
        }
        break;
      case EVENT_LOW_LIGHT:
        m_lowLight.store(true);
        Trace(__FILE__, __LINE__, LOG_INFO, "AutoFlash: Low light detected");
        break;
      case EVENT_HIGH_LIGHT:
        m_lowLight.store(false);
        Trace(__FILE__, __LINE__, LOG_INFO, "AutoFlash: High light detected");
        break;
      default:
        break;
    }
    // Checks every internal event and not just the one that woke the thread, so several signalled
    // together are all served in one pass, in index order.
    for (int i = EVENT_TIMER_UPDATE; i <= EVENT_STILL_STARTED; ++i) {
      if (WaitForSingleObject(m_events[i], 0) != WAIT_OBJECT_0) continue;
      // Reset before the work, so a signal raised while it runs is seen in the next pass and not
      // wiped out.
      ResetEvent(m_events[i]);
      switch (i) {
        case EVENT_TIMER_UPDATE: {
          Trace(__FILE__, __LINE__, LOG_INFO, "INTEVENT_TIMER");
          const uint32_t limit = m_recordingTimeLimit.load();
          const uint32_t state = m_captureState.load();
          Log(__FILE__, __LINE__, LOG_INFO, "Time limit %u, capture state %u\n", limit, state);
          if (m_hasVideoRequest.load() && limit != 0 && (state == CAPTURE_IDLE || state == CAPTURE_RECORDING)) {
            Trace(__FILE__, __LINE__, LOG_INFO, "Timelimit updated!");
            // The slack comes on top of the limit: 30 seconds give 30000 ms plus
            // kRecordingLimitSlackMs.
            timeout = limit * 1000 + kRecordingLimitSlackMs;
          } else {
            timeout = INFINITE;
          }
          break;
        }
        case EVENT_FOCUS_STARTED:
          timeout = kFocusTimeoutMs;
          break;
        case EVENT_BEGIN_RECORDING:
          if (!m_deinitInProgress.load()) handleBeginRecording();
          break;
        case EVENT_STOP_RECORDING:
          // Several sources can ask for the same stop; once the recording has ended, a further
          // request is dropped here.
          if (m_captureState.load() != CAPTURE_RECORDING) break;
          if (m_recordingStarted.load()) {
            Trace(__FILE__, __LINE__, LOG_INFO, "Shutting down video recording!");
            handleStopRecording();
          } else if (!m_deinitInProgress.load()) {
            Trace(__FILE__, __LINE__, LOG_INFO, "Recording not started yet, lets wait!");
            // Set again so that the next pass retries the stop, by which time this same thread can
            // have handled the begin.
            SetEvent(m_events[EVENT_STOP_RECORDING]);
          } else {
            Trace(__FILE__, __LINE__, LOG_INFO, "Switching to idle state!");
            // During the shutdown the begin is no longer carried out, so no stream will ever need
            // stopping. Going idle directly lets Deinit's waitForIdle finish.
            m_captureState.store(CAPTURE_IDLE);
            setIdle(true);
          }
          break;
        case EVENT_SAVE_STILL:
          // The state check skips a save whose shot has been given up in the meantime.
          if (m_captureState.load() == CAPTURE_STILL_SAVING && m_stillPath) m_stillPath->SaveCaptureData(*this);
          break;
        case EVENT_STILL_STARTED:
          m_stillTimerArmed = true;
          break;
        default:
          break;
      }
    }
    if (timeout != INFINITE) {
      const DWORD spent = GetTickCount() - woke;
      // The time spent on the handlers is taken off. Without the floor at 0 the unsigned
      // difference would wrap to a wait of many days.
      timeout = spent >= timeout ? 0 : timeout - spent;
    }
  }
}

// One event serves recordings and the viewfinder: the state CAPTURE_RECORDING with a video path in
// place marks a recording, and everything else goes to the general begin below.
void CameraDax::handleBeginRecording() {
  if (m_captureState.load() == CAPTURE_RECORDING && m_videoPath && m_videoFace) {
    if (!CameraBegin(&m_begin)) {
      // Keeps captureVideoStop from testing the state while the failed recording is being wound
      // up.
      MutexLock guard(recordingStopLock());
      m_videoPath->beginFailed(*m_videoFace);
      m_hasVideoRequest.store(false);
      return;
    }
    m_videoPath->recordingBegun();
    m_recordingStartTick.store(GetTickCount());
    Trace(__FILE__, __LINE__, LOG_INFO, "Camera begun!");
    // From here on a stop request is carried out instead of being put off.
    m_recordingStarted.store(true);
    return;
  }
  // A failed begin takes back what the request had set, the open viewfinder included, and releases
  // those waiting for idle.
  if (!CameraBegin(&m_begin)) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "CameraBegin failed");
    m_captureState.store(CAPTURE_IDLE);
    setIdle(true);
    m_hasVideoRequest.store(false);
    m_viewfinderOpen.store(false);
    return;
  }
  m_recordingStartTick.store(GetTickCount());
  Trace(__FILE__, __LINE__, LOG_INFO, "Camera begun!");
  if (!m_viewfinderOpen.load()) {
    m_recordingStarted.store(true);
  } else {
    // Zoom and properties are sent once the viewfinder's stream has begun.
    setZoom(0, m_zoom[0].load());
    reapplyProperties();
  }
}

// The end of a recording: the stream stops and the wrapper is idle again.
void CameraDax::handleStopRecording() {
  MutexLock guard(recordingStopLock());
  if (m_videoPath && m_videoFace) {
    m_videoPath->stopRecording(*m_videoFace);
    m_recordingStarted.store(false);
    m_hasVideoRequest.store(false);
    return;
  }
  // Without a video path nobody else ends the stream, so it is ended here and the state set idle
  // by hand.
  SafeCameraEnd();
  m_recordingStarted.store(false);
  m_hasVideoRequest.store(false);
  m_captureState.store(CAPTURE_IDLE);
  setIdle(true);
}

void CameraDax::onFrameThunk(BYTE* data, DWORD size, DWORD position) {
  if (CameraDax* camera = s_active.load()) camera->onFrame(data, size, position);
}

void CameraDax::onRecordCallbackThunk(DWORD cbType, DWORD cbValue) {
  if (CameraDax* camera = s_active.load()) camera->onRecordCallback(cbType, cbValue);
}

// Called by the driver through the thunk, so heavy work is left to others: the state picks the
// path, and stops are only requested.
void CameraDax::onFrame(BYTE* data, DWORD size, DWORD position) {
  const DWORD start = GetTickCount();
  const uint32_t state = m_captureState.load();
  if (m_deinitInProgress.load() && (state == CAPTURE_STILL_REQUESTED || state == CAPTURE_STILL_SAVING)) {
    // During the shutdown still frames are discarded, but the state moves on as if they had been
    // used: the first takes it to CAPTURE_STILL_SAVING, the second to idle, which ends Deinit's
    // wait.
    m_captureState.store(state == CAPTURE_STILL_REQUESTED ? CAPTURE_STILL_SAVING : CAPTURE_IDLE);
    if (state == CAPTURE_STILL_SAVING) setIdle(true);
    return;
  }
  if (state == CAPTURE_STILL_SAVING) {
    // The full frame is the begin record's crop, width x height x 3 / 2 bytes, processed in place. A frame of
    // any other size is not used: the still path gets no bytes of it and ends the shot as failed.
    const uint64_t width = static_cast<uint64_t>(m_begin.cropX1 - m_begin.cropX0 + 1) & ~1ull;
    const uint64_t height = static_cast<uint64_t>(m_begin.cropY1 - m_begin.cropY0 + 1) & ~1ull;
    // A crop of 0 to 2047 by 0 to 1535 gives 2048 x 1536 x 3 / 2 = 4718592 bytes. Odd widths and
    // heights are rounded down to even first, and 64-bit arithmetic keeps the product from
    // overflowing.
    const uint64_t expected = width * height * 3 / 2;
    if (!data || size != expected) {
      Log(__FILE__, __LINE__, LOG_ERROR, "Dropping a still frame of %u bytes, expected %llu\n", size,
          static_cast<unsigned long long>(expected));
      if (m_stillPath) m_stillPath->HandleImageData(*this, data, 0);
      return;
    }
  }
  if (state == CAPTURE_STILL_REQUESTED || state == CAPTURE_STILL_SAVING) {
    if (m_stillPath) m_stillPath->HandleImageData(*this, data, size);
  } else if (state == CAPTURE_RECORDING) {
    // A call with no data, size or position is a request to stop and not a chunk; onRecordCallback
    // makes such a call itself.
    if (!data && size == 0 && position == 0) {
      stopRecordingFor(RecordingStopReason::DriverRequest);
    } else if (!m_videoPath || !m_videoPath->onChunk(data, size, position)) {
      Trace(__FILE__, __LINE__, LOG_WARNING, "[ASYNC] Data has reached limit, must quit to preserve videofile!");
      // Sets an event and returns; CameraThread does the stopping, so the driver's callback does
      // not wait for the file to be closed.
      stopRecordingFor(RecordingStopReason::WriterFull);
    }
  }
  Log(__FILE__, __LINE__, LOG_INFO, "[ASYNC] Time spent in callback = %d ms\n", static_cast<int>(GetTickCount() - start));
}

void CameraDax::onRecordCallback(DWORD cbType, DWORD cbValue) {
  Log(__FILE__, __LINE__, LOG_INFO, "Video callback! cbType = 0x%08x cbValue = 0x%08x\n", cbType, cbValue);
  // Acts on this one pair of type and value; other notices are logged and otherwise ignored.
  if (cbType == cameradriver::kRecordCallbackSizeLimit && cbValue == cameradriver::kRecordCallbackSizeLimitReached) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Autostop due to size limit!");
    if (m_videoPath) m_videoPath->noteStopReason(RecordingStopReason::SizeLimit);
    // Goes through the same empty call as a stop from the driver, so the check for a running
    // recording is made in one place.
    onFrame(nullptr, 0, 0);
  }
}
