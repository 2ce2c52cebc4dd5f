// A stand-in for the camera driver library with the ten entry points, answering as the test tells it.
#include <cstring>

#include "FakeDriverControl.h"

// C linkage keeps each name unmangled and default visibility keeps it exported in a build that
// hides symbols, so a lookup by plain name finds it.
#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Built on the first call, so entry points and test share one state whichever comes first.
FakeDriverControl& control() {
  static FakeDriverControl state;
  return state;
}
}  // namespace

DRIVER_EXPORT FakeDriverControl* FakeDriver_control() {
  return &control();
}

DRIVER_EXPORT BOOL Camera_Init(DWORD sensor, DWORD*) {
  std::lock_guard guard(control().mutex);
  ++control().initCalls;
  control().lastSensor = sensor;
  return control().initResult;
}
DRIVER_EXPORT BOOL Camera_Begin(BeginParams* params) {
  std::lock_guard guard(control().mutex);
  ++control().beginCalls;
  if (params) control().lastBegin = *params;
  return control().beginResult;
}
DRIVER_EXPORT BOOL Camera_End() {
  // The wait below gives up the mutex while it blocks; otherwise holdEnd(false) could never take
  // it to let this call go.
  std::unique_lock lock(control().mutex);
  // Counted before the wait: endCalls 1 with endReturns 0 tells a test that a call is being held.
  ++control().endCalls;
  control().endReleased.wait(lock, [] { return !control().endHeld; });
  ++control().endReturns;
  return TRUE;
}
DRIVER_EXPORT BOOL Camera_Deinit() {
  std::lock_guard guard(control().mutex);
  ++control().deinitCalls;
  return TRUE;
}
DRIVER_EXPORT BOOL Camera_GetProperty(DWORD code, void* value) {
  std::lock_guard guard(control().mutex);
  if (!value) return FALSE;
  // The buffer is filled even when the answer is FALSE. The focus code needs room for a whole
  // FocusZoneReport, other codes for four bytes.
  if (code == cameradriver::kPropertyFocus)
    std::memcpy(value, &control().focusReport, sizeof(FocusZoneReport));
  else
    std::memcpy(value, &control().propertyValue, sizeof(int32_t));
  return control().getPropertyResult;
}
DRIVER_EXPORT BOOL Camera_SetProperty(DWORD code, void* value) {
  std::lock_guard guard(control().mutex);
  int32_t v = 0;
  // A date stamp or a null value is recorded as 0.
  if (value && code != cameradriver::kPropertyDateStamp) std::memcpy(&v, value, sizeof v);
  control().propertySets.emplace_back(code, v);
  return TRUE;
}
DRIVER_EXPORT BOOL Camera_EncodeJPEG(EncodeParams*) {
  return FALSE;
}
DRIVER_EXPORT BOOL Camera_SetRecordParams(RecordParams*) {
  return TRUE;
}
DRIVER_EXPORT BOOL Camera_JPEG_EXIF_INFO(ExifInfo*) {
  return TRUE;
}
#ifndef FAKE_DRIVER_WITHOUT_FLASHLIGHT
DRIVER_EXPORT BOOL Camera_FlashLight(DWORD state) {
  std::lock_guard guard(control().mutex);
  control().lightCalls.push_back(state);
  return TRUE;
}
#endif
