// The one object through which the application talks to the camera.
//
// It forwards every camera operation to the attached driver wrapper and adds four things: it survives the
// wrapper (without one, operations answer fixed results, mostly CAM_NO_CAMERA), it refuses the operations that
// start hardware activity while the device is not powered on, it owns the wrapper's lifetime, and it answers
// whether device policy disables the camera. It is also the camera the settings store drives.
//
// A forwarded call holds the manager's lock, so the wrapper is never unloaded under a call in flight (unloads
// come from the window thread and the event thread while a screen may be calling in).
#pragma once

#include "CameraDevice.h"
#include "runtime/Mutex.h"
#include "settings/CameraControl.h"

class CameraManager : public CameraDevice, public CameraControl {
 public:
  // Makes the singleton and attaches the driver (owned from this call on; null: none).
  static void createInstance(CameraDevice* driver);
  static void destroyInstance();
  static CameraManager* Instance();

  // Attaches and initialises a driver; one whose init fails is unloaded at once. Not while the power is off.
  void attachDriver(CameraDevice* driver);
  void unloadDriver();
  bool hasDriver();
  // True only when the policy value "CSPValue" reads as 1.
  bool isDisabledByPolicy();

  // CameraDevice. init and Deinit are the manager's own: they never forward.
  uint32_t init() override;
  void Deinit() override;
  uint32_t OpenOverlayVF(uint32_t colourKey, int32_t x, int32_t y, int32_t width, int32_t height) override;
  bool isViewfinderOpen() override;
  void CloseOverlayVF() override;
  uint32_t getViewfinderSize(uint32_t* width, uint32_t* height) override;
  uint32_t setPhotoResolution(uint32_t index) override;
  uint32_t getPhotoResolution(uint32_t* index) override;
  uint32_t getPhotoResolutions(uint32_t* list, uint32_t* count) override;
  uint32_t selectSensor(uint32_t sensor) override;
  void getSensor(uint32_t* sensor) override;
  uint32_t getVideoResolutions(uint32_t* list, uint32_t* count) override;
  uint32_t reservedOperation() override;
  uint32_t startFocus(uint32_t mode, uint32_t position, HANDLE okEvent, HANDLE failEvent) override;
  uint32_t getFocusState() override;
  void stopFocus() override;
  uint32_t capturePhoto(StillRequest* request, HANDLE exposedEvent, HANDLE previewEvent, HANDLE doneEvent) override;
  uint32_t setVideoResolution(uint32_t index) override;
  uint32_t getVideoResolution(uint32_t* index) override;
  uint32_t getStillResolutions(uint32_t* list, uint32_t* count) override;
  uint32_t captureVideo(VideoRequest* request, HANDLE thumbnailEvent, HANDLE doneEvent) override;
  uint32_t captureVideoStop(RecordingStopReason reason) override;
  uint32_t getZoomSteps() override;
  uint32_t getZoomRatio(uint32_t which, uint32_t level) override;
  uint32_t setZoom(uint32_t which, uint32_t level) override;
  uint32_t getZoom(uint32_t which) override;
  uint32_t setProperty(uint32_t code, int32_t value) override;
  uint32_t getProperty(uint32_t code, int32_t* value) override;
  uint32_t resetProperty(uint32_t code) override;
  bool isBusy() override;
  void setWidescreen(uint32_t flag) override;
  bool getWidescreen() override;
  uint32_t getScenes(uint32_t* list, uint32_t* count) override;
  uint32_t setScene(uint32_t scene) override;
  uint32_t getScene(uint32_t* scene) override;
  uint32_t getFlashmodes(uint32_t* list, uint32_t* count) override;
  uint32_t setFlashmode(uint32_t mode) override;
  uint32_t getFlashmode(uint32_t* mode) override;
  bool isLowLight() override;
  uint32_t getFocusZones(uint8_t* index, uint32_t* x, uint32_t* y) override;
  uint32_t getRecordedSize(uint32_t* bytes) override;
  uint32_t getRecordedTime(uint32_t* seconds) override;
  uint32_t photoResolutionForSize(uint32_t width, uint32_t height, uint32_t* index, uint32_t* a,
                                  uint32_t* b) override;
  uint32_t videoResolutionForSize(uint32_t width, uint32_t height, uint32_t* index, uint32_t* a,
                                  uint32_t* b) override;
  void waitUntilIdle() override;
  void DisableCamera() override;
  void setDisableNotifyEvent(HANDLE event) override;
  uint32_t SuspendDriver() override;
  uint32_t ResumeDriver() override;
  bool isDriverSuspended() override;
  uint32_t getFreeSpaceKB(uint32_t* kilobytes) override;

 private:
  CameraManager();
  ~CameraManager() override;

  template <class Result, class Call>
  Result forward(Result withoutDriver, Call call);
  template <class Call>
  void forwardVoid(Call call);
  static bool isPowerOn();

  static CameraManager* s_instance;

  Mutex m_mutex;
  CameraDevice* m_driver = nullptr;
  HKEY m_policyKey = nullptr;
};
