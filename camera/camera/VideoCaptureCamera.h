// What recording a clip needs from the driver wrapper: its state words, the begin and record records, the driver
// calls and the thread's events. CameraDax offers it through DaxVideoCamera; tests put a stand-in there.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/cameradriver.h"

class VideoCaptureCamera {
 public:
  virtual ~VideoCaptureCamera() = default;

  virtual uint32_t captureState() = 0;  // 0 idle, 3 recording
  virtual void setCaptureState(uint32_t state) = 0;
  virtual uint32_t focusState() = 0;
  // A focus locked or failed is let go: the driver's focus is cancelled and the state becomes 4.
  virtual void cancelFocus() = 0;
  virtual uint32_t sensor() = 0;  // 0 main, 1 video-call

  virtual uint32_t prepareCamera(uint32_t viewfinder, uint32_t mode) = 0;
  virtual uint32_t setCaptureGeometry(uint32_t kind, bool viewfinderActive) = 0;
  virtual BeginParams& beginParams() = 0;
  virtual RecordParams& recordParams() = 0;
  // Camera_SetRecordParams with recordParams(); false when the driver refused.
  virtual bool setRecordParams() = 0;
  virtual BOOL SafeCameraEnd() = 0;
  virtual void flashLight(DWORD state) = 0;

  virtual bool disabledByPolicy() = 0;
  virtual void setIdle(bool idle) = 0;
  // The camera thread's events: arms the time limit (seconds, 0 none), begins the stream, stops the recording.
  virtual void armTimeLimit(uint32_t seconds) = 0;
  virtual void signalBegin() = 0;
  virtual void signalStop() = 0;
};
