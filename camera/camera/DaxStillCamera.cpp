// The driver wrapper as the still path sees it, and the still path's entry points from the wrapper.
#include "runtime/GPSController.h"
#include <cstring>
#include "CameraDax.h"
#include "StillCapture.h"
#include "StillCaptureCamera.h"

namespace {

class DaxStillCamera : public StillCaptureCamera {
 public:
  explicit DaxStillCamera(CameraDax& camera) : m_camera(camera) {}

  uint32_t captureState() override { return m_camera.captureState(); }
  void setCaptureState(uint32_t state) override { m_camera.setCaptureState(state); }
  uint32_t focusState() override { return m_camera.focusState(); }
  uint32_t sensor() override { return m_camera.sensor(); }
  bool widescreen() override { return m_camera.getWidescreen(); }
  uint32_t photoResolution() override {
    uint32_t index = 0;
    m_camera.getPhotoResolution(&index);
    return index;
  }
  uint32_t photoZoomLevel() override { return m_camera.photoZoomLevel(); }
  void viewfinderSize(uint32_t* width, uint32_t* height) override {
    // A still is taken with the viewfinder closed: the size it had is what the preview follows.
    m_camera.lastViewfinderSize(width, height);
  }
  uint32_t prepareCamera(uint32_t viewfinder, uint32_t mode) override {
    return m_camera.prepareCamera(viewfinder, mode);
  }
  uint32_t setCaptureGeometry(uint32_t kind, bool viewfinderActive) override {
    return m_camera.setCaptureGeometry(kind, viewfinderActive);
  }
  BeginParams& beginParams() override { return m_camera.beginParams(); }
  bool CameraBegin() override { return m_camera.CameraBegin(&m_camera.beginParams()); }
  BOOL SafeCameraEnd() override { return m_camera.SafeCameraEnd(); }
  bool setDriverProperty(DWORD code, void* value) override {
    auto set = m_camera.driver().setProperty;
    return set && set(code, value);
  }
  bool encodeJpeg(EncodeParams* params) override {
    auto encode = m_camera.driver().encodeJpeg;
    return encode && encode(params);
  }
  bool setExifInfo(ExifInfo* info) override {
    auto exif = m_camera.driver().exifInfo;
    return exif && exif(info);
  }
  // Only a position read just now is used: a failed read leaves an older one in the controller, which would tag
  // the picture with a place it was not taken at.
  bool readGpsPosition(BYTE* record) override {
    GPSController* gps = GPSController::instance();
    if (!gps || !record) return false;
    GPS_POSITION position{};
    if (gps->GetPosition(&position) != S_OK) return false;
    std::memcpy(record, &position, sizeof position);
    return true;
  }
  void setIdle(bool idle) override { m_camera.setIdle(idle); }
  void signalSave() override { m_camera.signalEvent(CameraDax::EVENT_SAVE_STILL); }

 private:
  CameraDax& m_camera;
};

}  // namespace

uint32_t StillCapture::capturePhoto(CameraDax& camera, StillRequest* request, HANDLE exposedEvent, HANDLE previewEvent,
                                    HANDLE doneEvent) {
  DaxStillCamera still(camera);
  return capturePhoto(still, request, exposedEvent, previewEvent, doneEvent);
}

void StillCapture::HandleImageData(CameraDax& camera, BYTE* data, DWORD size) {
  DaxStillCamera still(camera);
  HandleImageData(still, data, size);
}

void StillCapture::SaveCaptureData(CameraDax& camera) {
  DaxStillCamera still(camera);
  SaveCaptureData(still);
}

void StillCapture::captureTimedOut(CameraDax& camera) {
  DaxStillCamera still(camera);
  captureTimedOut(still);
}

void StillCapture::abandonShot(CameraDax& camera) {
  DaxStillCamera still(camera);
  abandonShot(still);
}
