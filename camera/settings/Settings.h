// The process-wide store of the user's camera settings.
//
// Every setting lives in the registry under HKLM "Software\Pelmora\Camera" and is written there on every change
// and read from there on every access, except that a value read before is used again while the registry's change
// count says that nothing in the registry has changed since (a change by any process ends that); ten settings
// also keep a session value (the choice in use now) beside the stored preference. In the capture-request mode
// nothing under that key is read or written and a copy in memory serves instead. Changes are told to the
// registered listeners and, for the settings that map onto the camera, passed to the camera.
#pragma once

#include <windows.h>

#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

#include "PropertyIds.h"
#include "runtime/Mutex.h"

class CameraControl;
class GpsControl;
class PropertyListener;

class Settings {
 public:
  Settings();
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // Answers false for id > 43 (value untouched); otherwise fills value and answers true. Session reads of a
  // setting without a session value read the stored preference.
  bool getValue(uint32_t id, uint32_t* value, PropertyScope scope);
  // Stores, applies to the camera and tells the listeners, as the scope says. Ids above 43 are ignored.
  void setValue(uint32_t id, uint32_t value, PropertyScope scope);

  // Passes one setting's value to the camera (or the GPS controller).
  void setPropertyToCamera(uint32_t id, uint32_t value);
  // Reads one setting with the session scope and passes it to the camera.
  void applyToCamera(uint32_t id);
  // Every setting in id order, as the capture screens do on entry.
  void applyAllToCamera();

  // Start-up after a fresh start: every session value starts from the stored preference unless the preference
  // says to keep the last session's choice.
  void beginSettingsSession();
  // Start-up without a fresh start: the scene focus values come back from the registry.
  void reloadSceneFocus();

  enum class Apply { No, Yes };
  void resetToDefaults(Apply apply);

  bool freshStart() const { return m_freshStart != 0; }
  void setFreshStart(bool fresh) { m_freshStart = fresh ? 1 : 0; }
  bool transientMode() const { return m_transientMode != 0; }
  // On while a capture request is served: the registry is neither read nor written.
  void setTransientMode(bool transient) { m_transientMode = transient ? 1 : 0; }

  // Null and listeners already registered are ignored; removal clears the listener's slot.
  void addListener(PropertyListener* listener);
  void removeListener(PropertyListener* listener);

  // Index PROPERTY_INTERNAL_CAMERA_DIRECTORY or PROPERTY_EXTERNAL_CAMERA_DIRECTORY. Answers whether the registry
  // holds the text afterwards.
  bool setCameraDirectory(uint32_t index, const WCHAR* text);

  // Kind 0: the messaging client's video file ratio (percent). Kind 1: its maximum message size in bytes for the
  // active connection profile. 0 when missing.
  uint32_t getMmsClientLimit(uint32_t kind);

  // PROPERTY_MODE (stored preference) is 0.
  bool isPhotoMode();

  // The camera manager hands itself over once it exists and takes itself back before it goes; the GPS controller
  // does the same. Until then settings that map onto them change only the store.
  void setCameraControl(CameraControl* camera) { m_camera = camera; }
  void setGpsControl(GpsControl* gps) { m_gps = gps; }

 private:
  uint32_t& sessionSlot(uint32_t id) { return m_values[id]; }
  uint32_t& persistentSlot(uint32_t id) { return m_values[kPropertyCount + id]; }

  void checkRegistryVersion();
  void loadMemoryCopy();
  void disableOpticalJoystick();
  void restoreOpticalJoystick();

  // Steps 1 to 3 of a read: the registry (or the memory copy), writing defaults for missing values.
  uint32_t readStored(uint32_t id, PropertyScope scope);
  void notify(uint32_t id);
  void notifyWithDependents(uint32_t id);
  // A value of the settings key, written at once or, while the defaults are being written, with the others.
  void storeDword(const WCHAR* name, uint32_t value);

  void applyPhotoScene(uint32_t scene);
  void applyVideoScene(uint32_t scene);
  void switchSensor(uint32_t sensor);

  Mutex m_listenerLock;
  uint32_t m_transientMode = 0;
  uint32_t m_freshStart = 1;
  uint32_t m_currentSensor = 2;  // 2: not known yet
  uint32_t m_photoSceneFocusValid = 0;
  uint32_t m_videoSceneFocusValid = 0;
  uint32_t m_photoSceneFocus = 5;  // 5: none
  uint32_t m_videoSceneFocus = 4;  // 4: none
  uint32_t m_values[2 * kPropertyCount];  // session values of ids 0-43, then the stored preferences
  std::vector<PropertyListener*> m_listeners;
  uint32_t m_savedJoystickValue = 0;
  // While the defaults are written: the values to write in one go, and the settings to announce after that.
  std::vector<std::pair<const WCHAR*, uint32_t>>* m_pendingWrites = nullptr;
  std::vector<uint32_t>* m_pendingNotifications = nullptr;
  CameraControl* m_camera = nullptr;
  GpsControl* m_gps = nullptr;
  // The values last read from the registry (session slots, then the stored preferences), valid while the
  // registry's change count is still m_readCacheCount.
  Mutex m_readCacheLock;
  DWORD64 m_readCacheCount = 0;
  uint32_t m_readCache[2 * kPropertyCount] = {};
  std::bitset<2 * kPropertyCount> m_readCacheValid;
};

// The singleton, made by the application object during boot and destroyed at shutdown.
Settings* Settings_Create();
Settings* Settings_Instance();
void Settings_Destroy();
