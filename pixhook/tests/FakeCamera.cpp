// A camera library that serves capture requests without a camera, for the extension's tests.
#include <windows.h>

#include <string>

#include "platform/device.h"

// Records the request's size, owner window and settings as device values before choosing an
// answer, so a failed or cancelled capture leaves them too. "fail" returns E_FAIL and "cancel"
// returns S_FALSE, both without touching szFile; other answers fill in a fixed picture path and
// return S_OK.
extern "C" __attribute__((visibility("default"))) HRESULT OEMCameraCapture(SHCAMERACAPTURE* request) {
  platform::DeviceState& device = platform::DeviceState::instance();
  device.setValue("fakecamera.size", std::to_string(request->cbSize));
  device.setValue("fakecamera.owner", std::to_string(reinterpret_cast<uintptr_t>(request->hwndOwner)));
  // One string holds the six settings, for example "2 1 640x480 60 0", so a test can compare them
  // at once.
  device.setValue("fakecamera.request",
                  std::to_string(request->StillQuality) + " " + std::to_string(request->VideoTypes) + " " +
                      std::to_string(request->nResolutionWidth) + "x" + std::to_string(request->nResolutionHeight) +
                      " " + std::to_string(request->nVideoTimeLimit) + " " + std::to_string(request->Mode));
  std::string answer = device.value("fakecamera.answer", "ok");
  if (answer == "fail") return E_FAIL;
  if (answer == "cancel") return S_FALSE;
  w16sprintf(request->szFile, MAX_PATH, u"%s", u"\\My Documents\\My Pictures\\chosen.jpg");
  return S_OK;
}
