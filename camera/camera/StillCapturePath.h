// The still-picture half of the driver wrapper: taking a picture, receiving its frames and saving it.
//
// CameraDax owns the driver, the thread and the state words; the path installed with
// CameraDax::setStillCapturePath does the picture's own work through CameraDax's capture operations. Without a
// path, capturePhoto answers CAM_NOT_SUPPORTED.
#pragma once

#include <windows.h>

#include <cstdint>

class CameraDax;
struct StillRequest;

class StillCapturePath {
 public:
  virtual ~StillCapturePath() = default;
  // The caller's thread, under capturePhoto's own lock.
  virtual uint32_t capturePhoto(CameraDax& camera, StillRequest* request, HANDLE exposedEvent,
                                HANDLE previewEvent, HANDLE doneEvent) = 0;
  // The driver's callback thread, while captureState is 1 (preview frame) or 2 (full frame).
  virtual void HandleImageData(CameraDax& camera, BYTE* data, DWORD size) = 0;
  // The camera thread, when the save event is set while captureState is 2.
  virtual void SaveCaptureData(CameraDax& camera) = 0;
  // The camera thread, when a picture started CameraDax::kStillTimeoutMs ago has not ended: the driver never
  // delivered its frames. The shot is ended as failed unless its full frame is already waiting to be saved.
  virtual void captureTimedOut(CameraDax& camera) = 0;
  // The shutting-down thread, when the capture did not end within the wrapper's wait: whatever the shot's state,
  // it ends as failed and its done event is set, so that nobody waits on it any longer.
  virtual void abandonShot(CameraDax& camera) = 0;
};
