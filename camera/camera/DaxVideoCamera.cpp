// The driver wrapper as the recording path sees it.
#include <new>

#include "CameraDax.h"
#include "VideoCaptureCamera.h"

namespace {

// Holds no state of its own: each override forwards to the one CameraDax, so the recording path
// reads and changes the same capture state and parameter blocks as the wrapper's other users.
class DaxVideoCamera : public VideoCaptureCamera {
 public:
  // The reference is kept, not owned, so the camera must outlive this object.
  explicit DaxVideoCamera(CameraDax& camera) : m_camera(camera) {}

  uint32_t captureState() override { return m_camera.captureState(); }
  void setCaptureState(uint32_t state) override { m_camera.setCaptureState(state); }
  uint32_t focusState() override { return m_camera.focusState(); }
  void cancelFocus() override { m_camera.cancelFocusForRecording(); }
  uint32_t sensor() override { return m_camera.sensor(); }
  uint32_t prepareCamera(uint32_t viewfinder, uint32_t mode) override {
    return m_camera.prepareCamera(viewfinder, mode);
  }
  uint32_t setCaptureGeometry(uint32_t kind, bool viewfinderActive) override {
    return m_camera.setCaptureGeometry(kind, viewfinderActive);
  }
  BeginParams& beginParams() override { return m_camera.beginParams(); }
  RecordParams& recordParams() override { return m_camera.recordParams(); }
  bool setRecordParams() override {
    // The driver's entry is looked up at each call and may be null; a missing entry gives false,
    // just as a refusal by the driver does.
    auto set = m_camera.driver().setRecordParams;
    return set && set(&m_camera.recordParams());
  }
  BOOL SafeCameraEnd() override { return m_camera.SafeCameraEnd(); }
  void flashLight(DWORD state) override {
    // There is no result to report here, so a missing entry simply leaves the light as it is.
    if (auto light = m_camera.driver().flashLight) light(state);
  }
  bool disabledByPolicy() override { return m_camera.isDisabledByPolicy(); }
  void setIdle(bool idle) override { m_camera.setIdle(idle); }
  void armTimeLimit(uint32_t seconds) override { m_camera.armRecordingTimeLimit(seconds); }
  void signalBegin() override { m_camera.signalEvent(CameraDax::EVENT_BEGIN_RECORDING); }
  void signalStop() override { m_camera.signalEvent(CameraDax::EVENT_STOP_RECORDING); }

 private:
  CameraDax& m_camera;
};

}  // namespace

// The caller owns the returned object; null means the allocation failed.
VideoCaptureCamera* makeDaxVideoCamera(CameraDax& camera) {
  return new (std::nothrow) DaxVideoCamera(camera);
}
