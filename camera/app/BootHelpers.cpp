/*
 * Does the slow start-up work: builds the camera object with its two capture paths, puts the
 * picture storage in order and turns the display to landscape. The three runs hand nothing to one
 * another here, and each reports through its exit code. Camera and storage return 0 whatever
 * happens, so trouble there does not end the application, while a display that refuses to turn
 * passes its last error on. The registry function at the end gives the orientation to go back to.
 */
#include "BootHelpers.h"

#include <new>
#include <string>

#include "camera/CameraDax.h"
#include "camera/CameraManager.h"
#include "camera/ClipRecovery.h"
#include "camera/StillCapture.h"
#include "camera/VideoCapture.h"
#include "resources/ResourceManager.h"
#include "runtime/Log.h"
#include "settings/Settings.h"
#include "storage/DCIM.h"

// The driver is bound and initialised here, off the window thread; a camera that cannot start leaves the
// manager without a driver and the application runs on (every camera operation then answers "no camera").
DWORD StartupCamera::run() {
  Trace(__FILE__, __LINE__, LOG_INFO, "Begin: Async StartupCamera");
  CameraDax* camera = new (std::nothrow) CameraDax();
  // When memory runs out, a capture path is handed over as null, and a null camera goes on to
  // createInstance.
  if (camera) camera->setStillCapturePath(new (std::nothrow) StillCapture());
  if (camera) camera->setVideoCapturePath(new (std::nothrow) VideoCapture());
  CameraManager::createInstance(camera);
  Trace(__FILE__, __LINE__, LOG_INFO, "Camera done!");
  return 0;
}

DWORD StartupDCIM::run() {
  DCIM* dcim = DCIM::instance();
  if (!dcim) return 0;
  dcim->setReserve(DCIM::kBootReserveKB);
  ResourceManager* resources = ResourceManager::Instance();
  dcim->setCameraFolderName(resources ? resources->getString(2) : nullptr);
  Settings* settings = Settings_Instance();
  std::u16string directory;
  // A storage that gives no directory is passed over and its setting is not written. With a
  // directory but no settings object, the same error is logged as for a failed write.
  if (dcim->getDirectory(DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE, false, &directory) == DCIM_OK &&
      !(settings && settings->setCameraDirectory(PROPERTY_INTERNAL_CAMERA_DIRECTORY, directory.c_str())))
    Trace(__FILE__, __LINE__, LOG_ERROR, "Failed to set internal camera directory in registry");
  if (dcim->getDirectory(DCIM_STORAGE_CARD, DCIM_KIND_PICTURE, false, &directory) == DCIM_OK &&
      !(settings && settings->setCameraDirectory(PROPERTY_EXTERNAL_CAMERA_DIRECTORY, directory.c_str())))
    Trace(__FILE__, __LINE__, LOG_ERROR, "Failed to set external camera directory in registry");
  // Starts at 0, so without settings the phone is chosen. Only 1 selects the card; a 2, for
  // instance, also means the phone.
  uint32_t saveTo = 0;
  if (settings) settings->getValue(PROPERTY_GEN_SAVE_TO, &saveTo, PropertyScope::Persistent);
  dcim->setStorage(saveTo == 1 ? DCIM_STORAGE_CARD : DCIM_STORAGE_PHONE);
  dcim->restoreCounters();
  // A clip cut short when the application last stopped is restored from what reached its file, or removed.
  ClipRecovery::restoreAll();
  // A picture being written when the application last stopped never reached its name; its remains go.
  dcim->cleanSaveFolders();
  Trace(__FILE__, __LINE__, LOG_INFO, "DCIM done!");
  return 0;
}

DWORD StartupRotate::run() {
  Trace(__FILE__, __LINE__, LOG_INFO, "Begin: Async RotateDisplay");
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  Trace(__FILE__, __LINE__, LOG_INFO, "Query rotation");
  // CDS_TEST leaves the screen as it is; the call is made to fill in the present orientation. Its
  // result is not looked at: the field starts at 0, so a query that fills in nothing leads to the
  // rotation below.
  ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr);
  Trace(__FILE__, __LINE__, LOG_INFO, "Query done");
  LONG result = 0;
  if (mode.dmDisplayOrientation == DMDO_270) {
    Trace(__FILE__, __LINE__, LOG_WARNING, "No rotation necessary");
  } else {
    Trace(__FILE__, __LINE__, LOG_INFO, "Rotating to landscape");
    mode.dmDisplayOrientation = DMDO_270;
    DWORD start = GetTickCount();
    // Each failure is followed by a 25 ms pause, so a display that refuses all 50 attempts costs
    // at least 1250 ms. The last error then becomes the exit code.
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

// Only a four-byte value of exactly 1 gives DMDO_270. A missing key, a value of another size, or a
// 0 or 2 gives DMDO_0, so the caller gets a usable orientation in every case.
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
