// The ten entry points of the camera driver library, played by the emulation.
//
// One emulated camera per process. Its thread starts with Camera_Init and ends with Camera_Deinit (or when the
// library is unloaded). Device state values that steer it: "camera.light" (0-100), "camera.focusable" (0: focus
// always fails), "camera.scene" (a host picture or clip instead of the test scene), "camera.stopRecording" (1:
// the driver asks the camera to end its recording, then resets it), "camera.failInit" and "camera.failBegin"
// (1: that entry point fails). The library itself is hidden from the camera with the module loader's
// "modules.hidden" value. Whether the camera may be used at all is not the driver's business: the device policy
// is the registry value HKLM "System\Pictures\Camera\OEM\DisablingConditions" "CSPValue" (1: disabled), which
// the camera watches itself.
//
// Clip recording and the scene files live in the media module "DaxCameraEmuMedia" with the codec libraries they
// need; the driver loads it at the first recording or scene file, so a boot, the viewfinder and the stills never
// do. "modules.hidden" set to "DaxCameraEmuMedia" plays a phone without it: a recording then ends at once, and
// stderr and the journal ("camera.media") say why.
#include <memory>
#include <mutex>

#include "CameraEmulator.h"
#include "PlatformDriverHost.h"
#include "platform/cameradriver.h"
#include "platform/module.h"

#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Driver {
  camemu::PlatformDriverHost host;
  camemu::CameraEmulator camera{host, camemu::CameraEmulator::Threading::Own};
};

camemu::CameraEmulator& camera() {
  static Driver driver;
  return driver.camera;
}

}  // namespace

DRIVER_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // The camera thread must not outlive the code it runs.
  if (reason == DLL_PROCESS_DETACH) camera().deinit();
  return TRUE;
}

DRIVER_EXPORT BOOL Camera_Init(DWORD sensor, DWORD* reserved) {
  return camera().init(sensor, reserved);
}
DRIVER_EXPORT BOOL Camera_Begin(BeginParams* params) {
  return camera().begin(params);
}
DRIVER_EXPORT BOOL Camera_End() {
  return camera().end();
}
DRIVER_EXPORT BOOL Camera_Deinit() {
  return camera().deinit();
}
DRIVER_EXPORT BOOL Camera_GetProperty(DWORD code, void* value) {
  return camera().getProperty(code, value);
}
DRIVER_EXPORT BOOL Camera_SetProperty(DWORD code, void* value) {
  return camera().setProperty(code, value);
}
DRIVER_EXPORT BOOL Camera_EncodeJPEG(EncodeParams* params) {
  return camera().encodeJpeg(params);
}
DRIVER_EXPORT BOOL Camera_SetRecordParams(RecordParams* params) {
  return camera().setRecordParams(params);
}
DRIVER_EXPORT BOOL Camera_JPEG_EXIF_INFO(ExifInfo* info) {
  return camera().setExifInfo(info);
}
DRIVER_EXPORT BOOL Camera_FlashLight(DWORD state) {
  return camera().flashLight(state);
}

// The entry points have exactly the types the camera binds them with.
static_assert(std::is_same_v<decltype(&Camera_Init), PFN_Camera_Init>);
static_assert(std::is_same_v<decltype(&Camera_Begin), PFN_Camera_Begin>);
static_assert(std::is_same_v<decltype(&Camera_End), PFN_Camera_End>);
static_assert(std::is_same_v<decltype(&Camera_Deinit), PFN_Camera_Deinit>);
static_assert(std::is_same_v<decltype(&Camera_GetProperty), PFN_Camera_GetProperty>);
static_assert(std::is_same_v<decltype(&Camera_SetProperty), PFN_Camera_SetProperty>);
static_assert(std::is_same_v<decltype(&Camera_EncodeJPEG), PFN_Camera_EncodeJPEG>);
static_assert(std::is_same_v<decltype(&Camera_SetRecordParams), PFN_Camera_SetRecordParams>);
static_assert(std::is_same_v<decltype(&Camera_JPEG_EXIF_INFO), PFN_Camera_JPEG_EXIF_INFO>);
static_assert(std::is_same_v<decltype(&Camera_FlashLight), PFN_Camera_FlashLight>);
