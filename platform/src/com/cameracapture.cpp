// The platform's camera-capture service: hands a request to the camera application's capture entry in the
// calling process, as the phone's shell does.
#include "platform/cameracapture.h"
#include "platform/module.h"

using CaptureEntry = HRESULT (*)(PSHCAMERACAPTURE request);

PLATFORM_API HRESULT SHCameraCapture(PSHCAMERACAPTURE request) {
  if (!request) return E_INVALIDARG;
  HMODULE camera = LoadLibraryW(u"TaveloCamera");
  if (!camera) return E_FAIL;
  auto entry = reinterpret_cast<CaptureEntry>(GetProcAddressW(camera, u"OEMCameraCapture"));
  HRESULT result = entry ? entry(request) : E_FAIL;
  FreeLibrary(camera);
  return result;
}
