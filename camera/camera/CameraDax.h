// The driver wrapper: binds the camera driver library at run time, keeps the whole camera state, owns the
// camera thread that reacts to the driver's signals, and turns the application's requests into driver records.
//
// Created by the camera boot helper and handed to the camera manager, which calls init, Deinit and the
// destructor. Only one wrapper is active per process: the driver's callbacks reach it through a process-wide
// pointer.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "CameraDevice.h"
#include "platform/cameradriver.h"
#include "runtime/Mutex.h"

class StillCapturePath;
class VideoCapture;
class VideoCaptureCamera;

class CameraDax : public CameraDevice, public Mutex {
 public:
  // The thread's events, in the order of its wait.
  enum EventIndex : int {
    EVENT_FOCUS_LOCKED = 0,
    EVENT_FOCUS_FAILED = 1,
    EVENT_DRIVER_STOP = 2,
    EVENT_EXIT = 3,
    EVENT_LOW_LIGHT = 4,
    EVENT_HIGH_LIGHT = 5,
    EVENT_TIMER_UPDATE = 6,
    EVENT_FOCUS_STARTED = 7,
    EVENT_BEGIN_RECORDING = 8,
    EVENT_STOP_RECORDING = 9,
    EVENT_SAVE_STILL = 10,
    EVENT_STILL_STARTED = 11,
    EVENT_COUNT = 12,
  };
  enum CaptureState : uint32_t { CAPTURE_IDLE = 0, CAPTURE_STILL_REQUESTED = 1, CAPTURE_STILL_SAVING = 2,
                                 CAPTURE_RECORDING = 3 };

  static constexpr uint32_t kZoomSteps = 11;
  static constexpr DWORD kFocusTimeoutMs = 10000;
  // The recording is stopped this long after its time limit, so the clip holds the whole last second.
  static constexpr DWORD kRecordingLimitSlackMs = 800;
  static constexpr int kPropertyCount = 19;
  static constexpr int kMaxFocusZones = 3;
  // The begin and the end of a recording may take this long before the shutdown stops waiting for idle.
  static constexpr DWORD kIdleWaitLimitMs = 15000;
  static constexpr DWORD kIdlePollMs = 1000;
  // A still picture whose frames have not all come this long after it was started is ended as failed.
  static constexpr DWORD kStillTimeoutMs = 10000;
  // The shutdown waits this long for its driver calls, and again for the camera thread, then goes on without them.
  static constexpr DWORD kDriverShutdownLimitMs = 5000;

  CameraDax();
  ~CameraDax() override;

  // CameraDevice.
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
  bool heldByDriver() override;

  // The still-picture path (owned; null: capturePhoto answers CAM_NOT_SUPPORTED).
  void setStillCapturePath(StillCapturePath* path);
  // The recording path (owned; null: captureVideo answers CAM_NOT_SUPPORTED).
  void setVideoCapturePath(VideoCapture* path);
  VideoCapture* videoCapturePath() const { return m_videoPath; }
  // For the recording path: a locked or failed focus is let go before a recording.
  void cancelFocusForRecording();

  // For the capture paths: the driver, the records and the state words they work with.
  struct DriverEntryPoints {
    PFN_Camera_Init init = nullptr;
    PFN_Camera_Begin begin = nullptr;
    PFN_Camera_End end = nullptr;
    PFN_Camera_Deinit deinit = nullptr;
    PFN_Camera_GetProperty getProperty = nullptr;
    PFN_Camera_SetProperty setProperty = nullptr;
    PFN_Camera_EncodeJPEG encodeJpeg = nullptr;
    PFN_Camera_SetRecordParams setRecordParams = nullptr;
    PFN_Camera_JPEG_EXIF_INFO exifInfo = nullptr;
    PFN_Camera_FlashLight flashLight = nullptr;
  };
  const DriverEntryPoints& driver() const { return m_driver; }
  BeginParams& beginParams() { return m_begin; }
  RecordParams& recordParams() { return m_record; }
  uint32_t captureState() const { return m_captureState.load(); }
  void setCaptureState(uint32_t state) { m_captureState.store(state); }
  uint32_t focusState() const { return m_focusState.load(); }
  uint32_t sensor() const { return m_sensor.load(); }
  bool isDisabledByPolicy() const { return m_disabledByPolicy.load(); }
  bool isShuttingDown() const { return m_deinitInProgress.load(); }
  uint32_t photoZoomLevel() const { return m_zoom[0].load(); }
  // The size the viewfinder was last opened with; it stays once the viewfinder closes, for the still after it.
  void lastViewfinderSize(uint32_t* width, uint32_t* height) const {
    if (width) *width = m_viewfinderWidth.load();
    if (height) *height = m_viewfinderHeight.load();
  }
  // mode 0 still, 1 video; viewfinder: 1 when the viewfinder stream is prepared.
  uint32_t prepareCamera(uint32_t viewfinder, uint32_t mode);
  // kind 0 still, 1 video; the source, crop, screen and encode rectangles of the begin record.
  uint32_t setCaptureGeometry(uint32_t kind, bool viewfinderActive);
  bool CameraBegin(BeginParams* params);
  BOOL SafeCameraEnd();
  void setIdle(bool idle);
  void signalEvent(EventIndex index);
  // The recording path: a recording with a time limit (seconds; 0 none) starts its timer on the thread.
  void armRecordingTimeLimit(uint32_t seconds);

  // The process-wide active wrapper (the driver's callbacks go there), or null.
  static CameraDax* activeInstance() { return s_active.load(); }

 private:
  friend class CameraDaxTestPeer;

  static DWORD WINAPI threadProc(LPVOID self);
  static DWORD WINAPI driverShutdownProc(LPVOID self);
  void endDriverForShutdown();
  DWORD CameraThread();
  DWORD stillTimeRemaining() const;
  void serviceStillTimer();
  void onFocusTimeout();
  // Records why the recording ends (the first reason wins) and sets the stop event.
  void stopRecordingFor(RecordingStopReason reason);
  void completeFocus(bool locked);
  void handleBeginRecording();
  void handleStopRecording();
  void readFocusZones();
  void clearFocusZones();
  void registerPolicyWatch();
  static void onPolicyChangedThunk(HREGNOTIFY notify, DWORD userData, const BYTE* data, UINT size);
  void onPolicyChanged(DWORD value);
  bool setBacklightMode(DWORD lightDetect, DWORD acLevel, DWORD batteryLevel);
  void CameraDeinit();
  uint32_t setScreenRect(int32_t x, int32_t y, int32_t width, int32_t height);
  uint32_t applyProperty(uint32_t code, int32_t* value);
  void reapplyProperties();
  static bool isValueAccepted(uint32_t code, int32_t value);
  void waitForIdle(const char* pollFormat);
  void forceIdleAfterWait();
  void unbind();

  static void onFrameThunk(BYTE* data, DWORD size, DWORD position);
  static void onRecordCallbackThunk(DWORD cbType, DWORD cbValue);
  void onFrame(BYTE* data, DWORD size, DWORD position);
  void onRecordCallback(DWORD cbType, DWORD cbValue);

  static std::atomic<CameraDax*> s_active;

  HMODULE m_library = nullptr;
  DriverEntryPoints m_driver;

  std::atomic<bool> m_driverInitialised{false};
  std::atomic<bool> m_viewfinderOpen{false};
  std::atomic<bool> m_geometryDirty{false};
  std::atomic<bool> m_needReinit{false};
  std::atomic<bool> m_propertiesUntouched{true};
  std::atomic<bool> m_recordingStarted{false};
  std::atomic<bool> m_deinitInProgress{false};
  std::atomic<bool> m_suspended{false};
  std::atomic<bool> m_viewfinderWasOpen{false};
  std::atomic<bool> m_cameraBegun{false};
  std::atomic<bool> m_disabledByPolicy{false};
  std::atomic<bool> m_widescreen{false};

  std::atomic<uint32_t> m_sensor{0};
  std::atomic<uint32_t> m_photoResolution{0};
  std::atomic<uint32_t> m_videoResolution{2};
  std::atomic<uint32_t> m_lightMode{1};
  std::atomic<uint32_t> m_scene{0};
  std::atomic<bool> m_lowLight{false};
  std::atomic<uint32_t> m_zoom[2] = {0, 0};
  std::atomic<uint32_t> m_currentZoom{0};

  std::atomic<uint32_t> m_captureState{CAPTURE_IDLE};
  std::atomic<uint32_t> m_focusState{FOCUS_NONE};

  std::atomic<uint32_t> m_viewfinderWidth{640};
  std::atomic<uint32_t> m_viewfinderHeight{480};
  uint32_t m_savedOverlay[5] = {};  // colour key, x, y, width, height of the last OpenOverlayVF
  std::atomic<uint8_t> m_zoneCount{0};
  POINT m_zones[kMaxFocusZones] = {};

  std::atomic<uint32_t> m_recordingTimeLimit{0};  // seconds; 0: no time limit
  std::atomic<bool> m_hasVideoRequest{false};
  std::atomic<uint32_t> m_bytesWritten{0};
  std::atomic<DWORD> m_recordingStartTick{0};
  std::atomic<DWORD> m_stillStartTick{0};
  bool m_stillTimerArmed = false;  // the camera thread's own

  BeginParams m_begin{};
  RecordParams m_record{};

  std::atomic<int32_t> m_properties[kPropertyCount];

  HANDLE m_events[EVENT_COUNT] = {};
  HANDLE m_thread = nullptr;
  // Threads the shutdown stopped waiting for (still inside a driver call when the limit passed), or null.
  HANDLE m_leftDriverShutdown = nullptr;
  HANDLE m_leftCameraThread = nullptr;
  HANDLE m_idleEvent = nullptr;
  std::atomic<HANDLE> m_focusOkEvent{nullptr};
  std::atomic<HANDLE> m_focusFailedEvent{nullptr};
  std::atomic<HANDLE> m_disableNotifyEvent{nullptr};

  HREGNOTIFY m_policyNotify = nullptr;
  bool m_policyWatchRegistered = false;

  bool m_backlightTaken = false;
  DWORD m_savedLightDetect = 0;
  DWORD m_savedAcBrightness = 0;
  DWORD m_savedBrightness = 0;

  StillCapturePath* m_stillPath = nullptr;
  VideoCapture* m_videoPath = nullptr;
  VideoCaptureCamera* m_videoFace = nullptr;
};

// The driver wrapper as the recording path sees it (DaxVideoCamera.cpp).
VideoCaptureCamera* makeDaxVideoCamera(CameraDax& camera);
