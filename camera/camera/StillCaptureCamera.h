// What taking and saving a still picture needs from the driver wrapper: its state words, the begin record, the
// driver calls and the thread's events. CameraDax offers it through DaxStillCamera; tests put a stand-in there.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/cameradriver.h"

class StillCaptureCamera {
 public:
  virtual ~StillCaptureCamera() = default;

  virtual uint32_t captureState() = 0;  // 0 idle, 1 still requested, 2 full frame arriving or saving
  virtual void setCaptureState(uint32_t state) = 0;
  virtual uint32_t focusState() = 0;
  virtual uint32_t sensor() = 0;  // 0 main, 1 video-call
  virtual bool widescreen() = 0;
  virtual uint32_t photoResolution() = 0;
  virtual uint32_t photoZoomLevel() = 0;
  // The size of the last viewfinder, whether or not it is open now.
  virtual void viewfinderSize(uint32_t* width, uint32_t* height) = 0;

  virtual uint32_t prepareCamera(uint32_t viewfinder, uint32_t mode) = 0;
  virtual uint32_t setCaptureGeometry(uint32_t kind, bool viewfinderActive) = 0;
  virtual BeginParams& beginParams() = 0;
  virtual bool CameraBegin() = 0;
  virtual BOOL SafeCameraEnd() = 0;

  // The driver's property call (the value by pointer); false when the driver refused or is not there.
  virtual bool setDriverProperty(DWORD code, void* value) = 0;
  virtual bool encodeJpeg(EncodeParams* params) = 0;
  virtual bool setExifInfo(ExifInfo* info) = 0;
  // Fills a GPS_POSITION record (cameradriver::kGpsPositionSize bytes) with a position read just now; false
  // when there is no GPS controller or the read failed.
  virtual bool readGpsPosition(BYTE* record) = 0;

  virtual void setIdle(bool idle) = 0;
  // Wakes the camera thread to save the full frame.
  virtual void signalSave() = 0;
};
