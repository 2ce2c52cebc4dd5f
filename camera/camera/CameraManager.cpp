#include "CameraManager.h"

#include <new>

#include "runtime/EventManager.h"
#include "runtime/Log.h"
#include "runtime/MutexLock.h"

// Null before createInstance and again after destroyInstance, so users of Instance() have to allow
// for null. No lock protects this pointer: m_mutex lives inside the object and covers only what
// belongs to it.
CameraManager* CameraManager::s_instance = nullptr;

namespace {

// Paired traces around a forwarded call.
class CallTrace {
 public:
  // The entry line is written before forward takes the lock, so time spent waiting for another
  // thread's call falls between the two traces. Both carry this class's own line number, and only
  // the text tells which operation it was.
  CallTrace(const char* enter, const char* leave) : m_leave(leave) { Trace(__FILE__, __LINE__, LOG_INFO, enter); }
  ~CallTrace() { Trace(__FILE__, __LINE__, LOG_INFO, m_leave); }

 private:
  // Only the pointer is kept, so the text must outlive the trace object; the callers pass string
  // literals.
  const char* m_leave;
};

}  // namespace

// Ownership of the wrapper passes in on every path, including those that don't use it: if a
// manager already exists or allocation fails, it is deleted here. The manager itself stays even if
// attachDriver rejects the wrapper, and then runs without a driver.
void CameraManager::createInstance(CameraDevice* driver) {
  if (s_instance) {
    delete driver;
    return;
  }
  s_instance = new (std::nothrow) CameraManager();
  if (!s_instance) {
    delete driver;
    return;
  }
  s_instance->attachDriver(driver);
}

void CameraManager::destroyInstance() {
  if (!s_instance) return;
  // The destructor closes only the policy key, so the wrapper has to be shut down first or it
  // would be left running with no owner.
  s_instance->unloadDriver();
  delete s_instance;
  s_instance = nullptr;
}

CameraManager* CameraManager::Instance() {
  return s_instance;
}

CameraManager::CameraManager() {
  // If the key can't be opened, m_policyKey stays null and isDisabledByPolicy answers false for
  // the life of this object.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\Pictures\\Camera\\OEM\\DisablingConditions", 0, 0, &key) ==
      ERROR_SUCCESS)
    m_policyKey = key;
}

CameraManager::~CameraManager() {
  if (m_policyKey) RegCloseKey(m_policyKey);
}

bool CameraManager::isPowerOn() {
  // The event manager's view of the power state is preferred; the system is asked directly only
  // while no event manager exists.
  if (EventManager* events = EventManager::instance()) return events->isPowerOn();
  WCHAR name[64] = {};
  DWORD flags = 0;
  // Off is reported only when the query succeeds and the on flag is missing. A failed query counts
  // as on, so an unknown power state does not block the camera.
  return !(GetSystemPowerState(name, 64, &flags) == ERROR_SUCCESS && !(flags & POWER_STATE_ON));
}

void CameraManager::attachDriver(CameraDevice* driver) {
  MutexLock guard(m_mutex);
  if (!driver) return;
  // The old wrapper goes before the power check, so replacing a driver while the power is off
  // leaves the manager with none at all.
  if (m_driver) unloadDriver();
  if (!isPowerOn()) {
    delete driver;
    return;
  }
  m_driver = driver;
  // The pointer is set before init so that unloadDriver can find the wrapper if init fails. Deinit
  // therefore also runs on a wrapper whose init did not succeed.
  if (m_driver->init() != CAM_OK) unloadDriver();
}

// Taking the lock waits for a forwarded call on another thread to finish. A second call finds
// m_driver null and does nothing.
void CameraManager::unloadDriver() {
  MutexLock guard(m_mutex);
  if (!m_driver) return;
  Trace(__FILE__, __LINE__, LOG_INFO, "[Camera] Driver being unloaded");
  // Deinit has to come before heldByDriver, whose answer is defined only after the shutdown.
  m_driver->Deinit();
  if (m_driver->heldByDriver())
    Trace(__FILE__, __LINE__, LOG_ERROR, "[Camera] A thread is still inside the driver, its wrapper stays allocated");
  else
    delete m_driver;
  // The pointer is cleared in both cases: a wrapper that stays allocated is given up for good, and
  // a later attachDriver starts afresh.
  m_driver = nullptr;
  Trace(__FILE__, __LINE__, LOG_INFO, "[Camera] Driver unloaded");
}

// This is a snapshot: the lock is released on return, so another thread may unload the driver
// before the caller acts on the answer.
bool CameraManager::hasDriver() {
  MutexLock guard(m_mutex);
  return m_driver != nullptr;
}

// The value is read anew on each call, so a policy change shows without reopening the key. A
// missing value, another type or size, or a number such as 2 all mean not disabled. No lock is
// needed because the key is set only in the constructor.
bool CameraManager::isDisabledByPolicy() {
  if (!m_policyKey) return false;
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  return RegQueryValueExW(m_policyKey, u"CSPValue", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
             ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof value && value == 1;
}

// The substitute's type becomes the return type, so callers name uint32_t explicitly:
// CAM_NO_CAMERA alone would deduce CameraResult, and a plain 0 would deduce int. The lambda runs
// before this returns, so capturing the caller's arguments by reference is enough.
template <class Result, class Call>
Result CameraManager::forward(Result withoutDriver, Call call) {
  MutexLock guard(m_mutex);
  if (!m_driver) return withoutDriver;
  return call(*m_driver);
}

// Without a driver the call is dropped silently, and any output parameter of the caller stays as
// it was.
template <class Call>
void CameraManager::forwardVoid(Call call) {
  MutexLock guard(m_mutex);
  if (m_driver) call(*m_driver);
}

// attachDriver is the one place that initialises a wrapper; forwarding from here would initialise
// it a second time.
uint32_t CameraManager::init() {
  return CAM_NOT_SUPPORTED;
}

// Shutting down goes through unloadDriver, which also clears m_driver. Forwarding would leave a
// de-initialised wrapper attached.
void CameraManager::Deinit() {}

uint32_t CameraManager::OpenOverlayVF(uint32_t colourKey, int32_t x, int32_t y, int32_t width, int32_t height) {
  // A refusal here comes before the trace object exists, so it leaves no line in the log.
  if (!isPowerOn()) return CAM_NO_CAMERA;
  CallTrace trace("[Camera] OpenOverlayVF() -->", "[Camera] OpenOverlayVF() <--");
  uint32_t result =
      forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.OpenOverlayVF(colourKey, x, y, width, height); });
  Log(__FILE__, __LINE__, LOG_INFO, "Viewfinder open answered %u\n", result);
  return result;
}

bool CameraManager::isViewfinderOpen() {
  return forward(false, [](CameraDevice& d) { return d.isViewfinderOpen(); });
}

// Closing has no power check, so a viewfinder can still be closed after the power has gone off.
void CameraManager::CloseOverlayVF() {
  CallTrace trace("[Camera] CloseOverlayVF() -->", "[Camera] CloseOverlayVF() <--");
  forwardVoid([](CameraDevice& d) { d.CloseOverlayVF(); });
}

uint32_t CameraManager::getViewfinderSize(uint32_t* width, uint32_t* height) {
  if (!isPowerOn()) return CAM_NO_CAMERA;
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getViewfinderSize(width, height); });
}

uint32_t CameraManager::setPhotoResolution(uint32_t index) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.setPhotoResolution(index); });
}

uint32_t CameraManager::getPhotoResolution(uint32_t* index) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getPhotoResolution(index); });
}

uint32_t CameraManager::getPhotoResolutions(uint32_t* list, uint32_t* count) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getPhotoResolutions(list, count); });
}

uint32_t CameraManager::selectSensor(uint32_t sensor) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.selectSensor(sensor); });
}

// There is no status to return: without a driver *sensor is not written, so the caller should set
// it to a default beforehand.
void CameraManager::getSensor(uint32_t* sensor) {
  forwardVoid([&](CameraDevice& d) { d.getSensor(sensor); });
}

uint32_t CameraManager::getVideoResolutions(uint32_t* list, uint32_t* count) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getVideoResolutions(list, count); });
}

uint32_t CameraManager::reservedOperation() {
  return forward<uint32_t>(CAM_NO_CAMERA, [](CameraDevice& d) { return d.reservedOperation(); });
}

uint32_t CameraManager::startFocus(uint32_t mode, uint32_t position, HANDLE okEvent, HANDLE failEvent) {
  if (!isPowerOn()) return CAM_NO_CAMERA;
  CallTrace trace("[Camera] startFocus() -->", "[Camera] startFocus() <--");
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.startFocus(mode, position, okEvent, failEvent); });
}

// The substitute 0 is FOCUS_NONE, since this answer is a focus state and not a CameraResult.
uint32_t CameraManager::getFocusState() {
  return forward<uint32_t>(0, [](CameraDevice& d) { return d.getFocusState(); });
}

void CameraManager::stopFocus() {
  CallTrace trace("[Camera] stopFocus() -->", "[Camera] stopFocus() <--");
  forwardVoid([](CameraDevice& d) { d.stopFocus(); });
}

uint32_t CameraManager::capturePhoto(StillRequest* request, HANDLE exposedEvent, HANDLE previewEvent, HANDLE doneEvent) {
  if (!isPowerOn()) return CAM_NO_CAMERA;
  CallTrace trace("[Camera] capturePhoto() -->", "[Camera] capturePhoto() <--");
  return forward<uint32_t>(CAM_NO_CAMERA,
                           [&](CameraDevice& d) { return d.capturePhoto(request, exposedEvent, previewEvent, doneEvent); });
}

uint32_t CameraManager::setVideoResolution(uint32_t index) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.setVideoResolution(index); });
}

uint32_t CameraManager::getVideoResolution(uint32_t* index) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getVideoResolution(index); });
}

uint32_t CameraManager::getStillResolutions(uint32_t* list, uint32_t* count) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getStillResolutions(list, count); });
}

uint32_t CameraManager::captureVideo(VideoRequest* request, HANDLE thumbnailEvent, HANDLE doneEvent) {
  if (!isPowerOn()) return CAM_NO_CAMERA;
  CallTrace trace("[Camera] captureVideo() -->", "[Camera] captureVideo() <--");
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.captureVideo(request, thumbnailEvent, doneEvent); });
}

uint32_t CameraManager::captureVideoStop(RecordingStopReason reason) {
  CallTrace trace("[Camera] captureVideoStop() -->", "[Camera] captureVideoStop() <--");
  return forward<uint32_t>(CAM_NO_CAMERA, [reason](CameraDevice& d) { return d.captureVideoStop(reason); });
}

// The zoom getters answer numbers, so their substitute is 0. CAM_NO_CAMERA is 9 and would look
// like a real zoom level, given that the highest is 11.
uint32_t CameraManager::getZoomSteps() {
  return forward<uint32_t>(0, [](CameraDevice& d) { return d.getZoomSteps(); });
}

uint32_t CameraManager::getZoomRatio(uint32_t which, uint32_t level) {
  return forward<uint32_t>(0, [&](CameraDevice& d) { return d.getZoomRatio(which, level); });
}

uint32_t CameraManager::setZoom(uint32_t which, uint32_t level) {
  CallTrace trace("[Camera] setZoom() -->", "[Camera] setZoom() <--");
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.setZoom(which, level); });
}

uint32_t CameraManager::getZoom(uint32_t which) {
  return forward<uint32_t>(0, [&](CameraDevice& d) { return d.getZoom(which); });
}

uint32_t CameraManager::setProperty(uint32_t code, int32_t value) {
  CallTrace trace("[Camera] setProperty() -->", "[Camera] setProperty() <--");
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.setProperty(code, value); });
}

uint32_t CameraManager::getProperty(uint32_t code, int32_t* value) {
  CallTrace trace("[Camera] getProperty() -->", "[Camera] getProperty() <--");
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getProperty(code, value); });
}

uint32_t CameraManager::resetProperty(uint32_t code) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.resetProperty(code); });
}

bool CameraManager::isBusy() {
  return forward(false, [](CameraDevice& d) { return d.isBusy(); });
}

// A refusal by the driver can't be seen from here; getWidescreen tells which format is in force.
void CameraManager::setWidescreen(uint32_t flag) {
  CallTrace trace("[Camera] setWidescreen() -->", "[Camera] setWidescreen() <--");
  forwardVoid([&](CameraDevice& d) { d.setWidescreen(flag); });
}

bool CameraManager::getWidescreen() {
  return forward(false, [](CameraDevice& d) { return d.getWidescreen(); });
}

uint32_t CameraManager::getScenes(uint32_t* list, uint32_t* count) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getScenes(list, count); });
}

uint32_t CameraManager::setScene(uint32_t scene) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.setScene(scene); });
}

uint32_t CameraManager::getScene(uint32_t* scene) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getScene(scene); });
}

uint32_t CameraManager::getFlashmodes(uint32_t* list, uint32_t* count) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getFlashmodes(list, count); });
}

uint32_t CameraManager::setFlashmode(uint32_t mode) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.setFlashmode(mode); });
}

uint32_t CameraManager::getFlashmode(uint32_t* mode) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getFlashmode(mode); });
}

// Without a driver there is no light report: not low light (the flag cannot carry CAM_NO_CAMERA).
bool CameraManager::isLowLight() {
  return forward(false, [](CameraDevice& d) { return d.isLowLight(); });
}

uint32_t CameraManager::getFocusZones(uint8_t* index, uint32_t* x, uint32_t* y) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getFocusZones(index, x, y); });
}

uint32_t CameraManager::getRecordedSize(uint32_t* bytes) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getRecordedSize(bytes); });
}

uint32_t CameraManager::getRecordedTime(uint32_t* seconds) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getRecordedTime(seconds); });
}

uint32_t CameraManager::photoResolutionForSize(uint32_t width, uint32_t height, uint32_t* index, uint32_t* a,
                                               uint32_t* b) {
  return forward<uint32_t>(CAM_NO_CAMERA,
                           [&](CameraDevice& d) { return d.photoResolutionForSize(width, height, index, a, b); });
}

uint32_t CameraManager::videoResolutionForSize(uint32_t width, uint32_t height, uint32_t* index, uint32_t* a,
                                               uint32_t* b) {
  return forward<uint32_t>(CAM_NO_CAMERA,
                           [&](CameraDevice& d) { return d.videoResolutionForSize(width, height, index, a, b); });
}

// The lock is held for the whole wait, so forwarded calls and unloads from other threads queue up
// until the capture has ended.
void CameraManager::waitUntilIdle() {
  forwardVoid([](CameraDevice& d) { d.waitUntilIdle(); });
}

// The wrapper stays attached afterwards, so hasDriver still answers true and later operations
// still reach it.
void CameraManager::DisableCamera() {
  forwardVoid([](CameraDevice& d) { d.DisableCamera(); });
}

// The manager keeps no copy of the handle, so a wrapper attached later does not receive it from
// here.
void CameraManager::setDisableNotifyEvent(HANDLE event) {
  forwardVoid([&](CameraDevice& d) { d.setDisableNotifyEvent(event); });
}

// Without a driver, suspend and resume answer CAM_FAILED, unlike the other status operations,
// which answer CAM_NO_CAMERA.
uint32_t CameraManager::SuspendDriver() {
  return forward<uint32_t>(CAM_FAILED, [](CameraDevice& d) { return d.SuspendDriver(); });
}

uint32_t CameraManager::ResumeDriver() {
  return forward<uint32_t>(CAM_FAILED, [](CameraDevice& d) { return d.ResumeDriver(); });
}

bool CameraManager::isDriverSuspended() {
  return forward(false, [](CameraDevice& d) { return d.isDriverSuspended(); });
}

uint32_t CameraManager::getFreeSpaceKB(uint32_t* kilobytes) {
  return forward<uint32_t>(CAM_NO_CAMERA, [&](CameraDevice& d) { return d.getFreeSpaceKB(kilobytes); });
}
