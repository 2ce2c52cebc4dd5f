#include "BootHelpers.h"

#include <new>

#include "camera/CameraDax.h"
#include "camera/CameraManager.h"
#include "runtime/Log.h"

// The driver is bound and initialised here, off the window thread; a camera that cannot start leaves the
// manager without a driver and the application runs on (every camera operation then answers "no camera").
DWORD StartupCamera::run() {
  Trace(__FILE__, __LINE__, LOG_INFO, "Begin: Async StartupCamera");
  CameraManager::createInstance(new (std::nothrow) CameraDax());
  Trace(__FILE__, __LINE__, LOG_INFO, "Camera done!");
  return 0;
}

DWORD StartupRotate::run() {
  Trace(__FILE__, __LINE__, LOG_INFO, "Begin: Async RotateDisplay");
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  Trace(__FILE__, __LINE__, LOG_INFO, "Query rotation");
  ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr);
  Trace(__FILE__, __LINE__, LOG_INFO, "Query done");
  LONG result = 0;
  if (mode.dmDisplayOrientation == DMDO_270) {
    Trace(__FILE__, __LINE__, LOG_WARNING, "No rotation necessary");
  } else {
    Trace(__FILE__, __LINE__, LOG_INFO, "Rotating to landscape");
    mode.dmDisplayOrientation = DMDO_270;
    DWORD start = GetTickCount();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
      if (result == 0) break;
      Log(__FILE__, __LINE__, LOG_ERROR, "Change Rotation Failed %d\n", result);
      Sleep(kRetryDelayMs);
    }
    Log(__FILE__, __LINE__, LOG_INFO, "%s took %d ms\n", "Rotation", GetTickCount() - start);
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "End: Async RotateDisplay");
  return static_cast<DWORD>(result);
}

DWORD readRotationFromRegistry() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", 0, 0, &key) != ERROR_SUCCESS) return DMDO_0;
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  LONG status = RegQueryValueExW(key, u"SlideKey", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return (status == ERROR_SUCCESS && size == sizeof value && value == 1) ? DMDO_270 : DMDO_0;
}
