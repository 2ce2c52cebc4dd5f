// The camera operations the settings store drives when a setting maps onto the camera.
//
// The camera manager implements it and hands itself to the store (Settings::setCameraControl); until it does, the
// store changes no camera state. The operations and results are the camera manager's own (0 is success, 9 means
// there is no camera).
#pragma once

#include <cstdint>

class CameraControl {
 public:
  virtual ~CameraControl() = default;
  virtual uint32_t OpenOverlayVF(uint32_t colourKey, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual bool isViewfinderOpen() = 0;
  virtual void CloseOverlayVF() = 0;
  virtual uint32_t setPhotoResolution(uint32_t index) = 0;
  virtual uint32_t selectSensor(uint32_t sensor) = 0;
  virtual void getSensor(uint32_t* sensor) = 0;
  virtual uint32_t setVideoResolution(uint32_t index) = 0;
  virtual uint32_t setProperty(uint32_t code, int32_t value) = 0;
  virtual bool getWidescreen() = 0;
  virtual uint32_t setScene(uint32_t scene) = 0;
  virtual uint32_t setFlashmode(uint32_t mode) = 0;
};
