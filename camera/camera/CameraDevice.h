// The camera as the rest of the application sees it: one interface, implemented by the facade CameraManager
// (which every caller uses) and by the driver wrapper CameraDax.
//
// The slot order of the operations is fixed: callers and implementations are built against this table.
#pragma once

#include <windows.h>

#include <cstdint>

// Result of every camera operation that answers a status.
enum CameraResult : uint32_t {
  CAM_OK = 0,
  CAM_BUSY = 1,           // refused in the current state (capture or recording running, viewfinder open)
  CAM_NOT_READY = 2,      // focus still running, index out of range, sensor other than 0 or 1
  CAM_FAILED = 3,         // a driver call failed, or the save failed
  CAM_BAD_ARGUMENT = 4,   // missing pointer, value outside the accepted set, or nothing to stop
  CAM_NOT_SUPPORTED = 5,  // operation not available
  CAM_NOT_AVAILABLE = 6,  // not possible with the selected sensor, or the value is not in the supported list
  CAM_DISABLED = 7,       // camera use is disabled by device policy
  CAM_NO_CAMERA = 9,      // no driver is attached, or the device is not powered on
};

// Focus states answered by getFocusState.
enum FocusState : uint32_t {
  FOCUS_NONE = 0,
  FOCUS_FOCUSING = 1,
  FOCUS_LOCKED = 2,  // also the answer for the video-call sensor, which has no auto-focus
  FOCUS_FAILED = 3,
  FOCUS_CANCELLED = 4,
};

// Why a recording ends, as the application sees it; the first reason given for a recording is the one it keeps.
enum class RecordingStopReason : uint32_t {
  None = 0,
  User,           // the camera key or the stop button
  TimeLimit,      // the recording's time limit ran out
  SizeLimit,      // the driver reached the recording's size limit
  LowSpace,       // the volume's free space fell to the soft or the hard limit
  DriverRequest,  // the driver asked for the recording to end
  Suspension,     // the camera was suspended or given up while recording
  Policy,         // device policy disabled the camera
  CardRemoved,    // the card the clip was written to went away
  WriterFull,     // the writer's ring held its limit of unwritten chunks, or a chunk was lost
  Error,          // a write failed, or the stream could not begin
  Closing,        // the movie screen or the camera was closed while recording
};

// The capture records a capture screen fills; they stay owned by the screen until the done event.
struct StillRequest;
struct VideoRequest;

class CameraDevice {
 public:
  virtual ~CameraDevice() = default;
  // 1: load the driver library, initialise it, start the camera thread.
  virtual uint32_t init() = 0;
  // 2: stop everything and unload the driver library.
  virtual void Deinit() = 0;
  // 3: the live viewfinder in the screen rectangle; the driver draws wherever the screen shows the colour key.
  virtual uint32_t OpenOverlayVF(uint32_t colourKey, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual bool isViewfinderOpen() = 0;
  virtual void CloseOverlayVF() = 0;
  // 6: the size given to the last OpenOverlayVF; CAM_NO_CAMERA while no viewfinder is open.
  virtual uint32_t getViewfinderSize(uint32_t* width, uint32_t* height) = 0;
  virtual uint32_t setPhotoResolution(uint32_t index) = 0;
  virtual uint32_t getPhotoResolution(uint32_t* index) = 0;
  virtual uint32_t getPhotoResolutions(uint32_t* list, uint32_t* count) = 0;
  // 10: 0 main sensor, 1 video-call sensor.
  virtual uint32_t selectSensor(uint32_t sensor) = 0;
  virtual void getSensor(uint32_t* sensor) = 0;
  virtual uint32_t getVideoResolutions(uint32_t* list, uint32_t* count) = 0;
  // 13: kept for the slot order; always CAM_NOT_SUPPORTED.
  virtual uint32_t reservedOperation() = 0;
  // 14: position has x in the low 16 bits and y in the high 16 bits (viewfinder pixels).
  virtual uint32_t startFocus(uint32_t mode, uint32_t position, HANDLE okEvent, HANDLE failEvent) = 0;
  virtual uint32_t getFocusState() = 0;
  virtual void stopFocus() = 0;
  virtual uint32_t capturePhoto(StillRequest* request, HANDLE exposedEvent, HANDLE previewEvent,
                                HANDLE doneEvent) = 0;
  virtual uint32_t setVideoResolution(uint32_t index) = 0;
  virtual uint32_t getVideoResolution(uint32_t* index) = 0;
  virtual uint32_t getStillResolutions(uint32_t* list, uint32_t* count) = 0;
  virtual uint32_t captureVideo(VideoRequest* request, HANDLE thumbnailEvent, HANDLE doneEvent) = 0;
  // Only sets the stop event (CAM_BAD_ARGUMENT when no recording runs); the reason is recorded with the clip.
  virtual uint32_t captureVideoStop(RecordingStopReason reason) = 0;
  // 23: the highest zoom level (11).
  virtual uint32_t getZoomSteps() = 0;
  virtual uint32_t getZoomRatio(uint32_t which, uint32_t level) = 0;
  // 25: which is 0 for photo, 1 for video.
  virtual uint32_t setZoom(uint32_t which, uint32_t level) = 0;
  virtual uint32_t getZoom(uint32_t which) = 0;
  // 27: a driver property code and its value (-1 = not set).
  virtual uint32_t setProperty(uint32_t code, int32_t value) = 0;
  virtual uint32_t getProperty(uint32_t code, int32_t* value) = 0;
  virtual uint32_t resetProperty(uint32_t code) = 0;
  // 30: a capture or recording is in progress.
  virtual bool isBusy() = 0;
  // 31: 16:10 instead of 4:3; refused while busy or while the viewfinder is open.
  virtual void setWidescreen(uint32_t flag) = 0;
  virtual bool getWidescreen() = 0;
  virtual uint32_t getScenes(uint32_t* list, uint32_t* count) = 0;
  virtual uint32_t setScene(uint32_t scene) = 0;
  virtual uint32_t getScene(uint32_t* scene) = 0;
  virtual uint32_t getFlashmodes(uint32_t* list, uint32_t* count) = 0;
  virtual uint32_t setFlashmode(uint32_t mode) = 0;
  virtual uint32_t getFlashmode(uint32_t* mode) = 0;
  // 39: the driver's last light report.
  virtual bool isLowLight() = 0;
  // 40: with x and y, the centre of zone *index; with only index, the zone count is stored in it.
  virtual uint32_t getFocusZones(uint8_t* index, uint32_t* x, uint32_t* y) = 0;
  virtual uint32_t getRecordedSize(uint32_t* bytes) = 0;
  virtual uint32_t getRecordedTime(uint32_t* seconds) = 0;
  virtual uint32_t photoResolutionForSize(uint32_t width, uint32_t height, uint32_t* index, uint32_t* a,
                                          uint32_t* b) = 0;
  virtual uint32_t videoResolutionForSize(uint32_t width, uint32_t height, uint32_t* index, uint32_t* a,
                                          uint32_t* b) = 0;
  // 45: blocks until no capture is in progress.
  virtual void waitUntilIdle() = 0;
  // 46: stop recording, wait for idle, close the viewfinder, de-initialise the driver (the library stays bound).
  virtual void DisableCamera() = 0;
  // 47: set whenever the device policy value changes.
  virtual void setDisableNotifyEvent(HANDLE event) = 0;
  virtual uint32_t SuspendDriver() = 0;
  virtual uint32_t ResumeDriver() = 0;
  virtual bool isDriverSuspended() = 0;
  // 51: free space on the recording volume, while recording.
  virtual uint32_t getFreeSpaceKB(uint32_t* kilobytes) = 0;
  // After Deinit: true while a thread that the shutdown stopped waiting for is still inside the driver. The device
  // must then stay allocated, since that thread goes on with it when the driver returns.
  virtual bool heldByDriver() { return false; }
};
