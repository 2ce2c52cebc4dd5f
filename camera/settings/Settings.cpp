/*
 * Keeps the camera's settings as a stored preference and, for settings that have one, a session
 * value, and carries changes on to the camera, the GPS controller and the listeners. A write goes
 * through setValue: memory slots first, then the registry, then setPropertyToCamera, then the
 * notifications. A read goes through getValue, which takes the value from readStored and then lays
 * the limits of the sensor, the scene and picture messages over it. In transient mode the memory
 * slots alone answer and nothing numbered is written to the registry. One instance exists between
 * Settings_Create and Settings_Destroy, and the optical joystick is switched off for that time.
 */
#include "Settings.h"

#include <new>

#include "CameraControl.h"
#include "GpsControl.h"
#include "PropertyListener.h"
#include "PropertyTable.h"
#include "RegistryKey.h"
#include "platform/cameradriver.h"
#include "runtime/Log.h"

namespace {

constexpr const WCHAR* kSettingsKey = u"Software\\Pelmora\\Camera";
constexpr const WCHAR* kVersionValue = u"RegistryVersion";
// Raising this number makes the next construction put the user settings back to their defaults,
// because checkRegistryVersion accepts only an exact match.
constexpr uint32_t kRegistryVersion = 2;

constexpr const WCHAR* kJoystickKey = u"Software\\Drivers\\OJ";
constexpr const WCHAR* kJoystickValue = u"DisableFunction";

constexpr const WCHAR* kMmsCaptureKey = u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\Capture";
constexpr const WCHAR* kMmsProfileKey = u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1";
constexpr const WCHAR* kMmsProfilesKey = u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1\\MMSCSetting\\";

constexpr uint32_t kViewfinderColourKey = 0x0F000F;
constexpr uint32_t kCamOk = 0;
constexpr uint32_t kCamNoCamera = 9;  // no camera attached: nothing worth a log line
constexpr uint32_t kCamNotAvailable = 6;  // the light is not offered by this sensor

// Indexed by the setting's value, so value 3 sends code 2 and value 4 sends code 32. Both tables
// need as many entries as the limit of 5 that setPropertyToCamera checks before indexing them.
constexpr int32_t kWhiteBalanceCodes[] = {1, 4, 8, 2, 32};
constexpr int32_t kEffectCodes[] = {1, 16, 128, 4, 2};

// The video bit rates are tuning values of the build; the store never writes them.
bool neverWritten(uint32_t id) { return id == PROPERTY_VIDEO_VGA_KBYTE_RATE || id == PROPERTY_VIDEO_QVGA_KBYTE_RATE; }

// A value outside 0 .. count - 1 is logged with the setting's own text and goes nowhere.
bool acceptable(uint32_t value, uint32_t count, const char* invalidText) {
  // The value is unsigned, so a negative number converted to it is far above the limit and is
  // refused here too. The text needs exactly one integer conversion, which takes the value.
  if (value < count) return true;
  Log(__FILE__, __LINE__, LOG_ERROR, invalidText, value);
  return false;
}

// Success and a missing camera stay silent; any other result is logged with its code.
void report(uint32_t result, const char* failureText) {
  if (result != kCamOk && result != kCamNoCamera) Log(__FILE__, __LINE__, LOG_ERROR, failureText, result);
}

Settings* s_instance = nullptr;

}  // namespace

// The order matters: the slots get defaults first, so each setting has a value even if the
// registry cannot be opened. The version check comes next because it may rewrite the registry, and
// only then is the memory copy loaded from the result. The listener array starts as five empty
// places and grows when they run out.
Settings::Settings() : m_listeners(5, nullptr) {
  for (uint32_t id = 0; id < kPropertyCount; ++id) {
    sessionSlot(id) = propertyInfo(id)->defaultValue;
    persistentSlot(id) = propertyInfo(id)->defaultValue;
  }
  checkRegistryVersion();
  loadMemoryCopy();
  disableOpticalJoystick();
}

Settings::~Settings() { restoreOpticalJoystick(); }

// A missing version counts as a wrong one, so a first run also ends in the reset. If the key
// cannot be opened there is no reset, and the slots keep the defaults from the constructor.
void Settings::checkRegistryVersion() {
  RegistryKey key(HKEY_LOCAL_MACHINE, kSettingsKey);
  if (!key.isOpen()) {
    Log(__FILE__, __LINE__, LOG_ERROR, "FAIL to open key handle\n");
    return;
  }
  uint32_t version = 0;
  if (key.readDword(kVersionValue, version) && version == kRegistryVersion) return;
  if (!key.writeDword(kVersionValue, kRegistryVersion))
    Log(__FILE__, __LINE__, LOG_ERROR, "FAIL to create/set REGISTRY VERSION value\n");
  if (!key.close()) Log(__FILE__, __LINE__, LOG_ERROR, "FAIL to close registry key\n");
  // Nothing is sent to the camera: this runs inside the constructor, and the defaults are only
  // stored.
  resetToDefaults(Apply::No);
}

// The copy matters only in the capture-request mode: it holds what the registry held when the store was made.
// A session value that is missing starts from the stored preference, as a session read outside that mode would.
void Settings::loadMemoryCopy() {
  RegistryKey key(HKEY_LOCAL_MACHINE, kSettingsKey);
  if (!key.isOpen()) return;
  for (uint32_t id = 0; id < kPropertyCount; ++id) {
    const PropertyInfo* info = propertyInfo(id);
    uint32_t value = 0;
    if (key.readDword(info->name, value)) persistentSlot(id) = value;
    if (!info->sessionName) continue;
    // Relies on the persistent slot having been filled just above. A stored preference of 2 with
    // no session value gives 2 in both slots.
    sessionSlot(id) = key.readDword(info->sessionName, value) ? value : persistentSlot(id);
  }
}

// Remembers the value found so that the destructor can put it back. A value that cannot be read
// counts as 0, so the restore then writes 0.
void Settings::disableOpticalJoystick() {
  RegistryKey key(HKEY_LOCAL_MACHINE, kJoystickKey);
  if (!key.isOpen()) {
    Log(__FILE__, __LINE__, LOG_ERROR, "FAIL to open OJ registry key\n");
    return;
  }
  uint32_t value = 0;
  if (!key.readDword(kJoystickValue, value)) {
    Log(__FILE__, __LINE__, LOG_ERROR, "FAIL to get current OJ registry value\n");
    value = 0;
  }
  m_savedJoystickValue = value;
  // A joystick that was already off is left alone, and the saved 1 tells restoreOpticalJoystick
  // that there is nothing to undo.
  if (m_savedJoystickValue != 1 && !key.writeDword(kJoystickValue, 1))
    Log(__FILE__, __LINE__, LOG_ERROR, "FAIL to disable OJ\n");
  if (!key.close()) Log(__FILE__, __LINE__, LOG_ERROR, "FAIL to close OJ registry key\n");
}

void Settings::restoreOpticalJoystick() {
  if (m_savedJoystickValue == 1) return;
  RegistryKey key(HKEY_LOCAL_MACHINE, kJoystickKey);
  if (!key.isOpen()) {
    Log(__FILE__, __LINE__, LOG_ERROR, "FAIL to open OJ registry key\n");
    return;
  }
  if (!key.writeDword(kJoystickValue, m_savedJoystickValue))
    Log(__FILE__, __LINE__, LOG_ERROR, "FAIL to disable OJ\n");
  if (!key.close()) Log(__FILE__, __LINE__, LOG_ERROR, "FAIL to close OJ registry key\n");
}

// Answers the bare stored value, without the sensor and scene rules of getValue. A session read of
// a setting that has no session name becomes a persistent read. The id must be below
// kPropertyCount, as propertyInfo answers null otherwise and the result is used unchecked.
uint32_t Settings::readStored(uint32_t id, PropertyScope scope) {
  const PropertyInfo* info = propertyInfo(id);
  const bool session = scope == PropertyScope::Session && info->sessionName;
  uint32_t value = info->defaultValue;
  // A value read before serves again as long as nothing in the registry changed since (in this process or
  // another); the number is taken before the read, so a change that comes during the read only makes the next
  // read go to the registry again.
  const size_t slot = session ? id : kPropertyCount + id;
  // The cache holds session values first and persistent ones after them: PROPERTY_EV, number 33,
  // uses slot 33 for its session value and 44 + 33 = 77 for the stored one. Transient mode leaves
  // countKnown false and so passes the cache by in both directions.
  DWORD64 registryCount = 0;
  const bool countKnown = !m_transientMode && RegQueryChangeCount(&registryCount) == ERROR_SUCCESS;
  if (countKnown) {
    MutexLock lock(m_readCacheLock);
    if (m_readCacheCount == registryCount && m_readCacheValid[slot]) return m_readCache[slot];
  }
  // The key is opened (and made) even when its values are left alone.
  RegistryKey key(HKEY_LOCAL_MACHINE, kSettingsKey);
  if (m_transientMode) return session ? sessionSlot(id) : persistentSlot(id);
  // The default is answered but not cached, so a later read tries the registry again.
  if (!key.isOpen()) return value;

  const bool writable = !neverWritten(id);
  bool found = false;
  // A missing session value is taken from the stored preference and written as the session value,
  // so later changes to the preference alone do not alter it.
  if (session) {
    found = key.readDword(info->sessionName, value);
    if (!found) {
      found = key.readDword(info->name, value);
      if (found && writable) key.writeDword(info->sessionName, value);
    }
  } else {
    found = key.readDword(info->name, value);
  }
  // Reached for a session read only when both values are missing; both are then created with the
  // default. Settings that are never written just answer it.
  if (!found) {
    value = info->defaultValue;
    if (writable) {
      key.writeDword(info->name, value);
      if (session) key.writeDword(info->sessionName, value);
    }
  }
  if (countKnown) {
    MutexLock lock(m_readCacheLock);
    // Entries are valid only for the one change count they were read under. A different count
    // therefore empties the whole cache before this value goes in; otherwise older entries would
    // pass as current.
    if (m_readCacheCount != registryCount) {
      m_readCacheValid.reset();
      m_readCacheCount = registryCount;
    }
    m_readCache[slot] = value;
    m_readCacheValid[slot] = true;
  }
  return value;
}

// Gives the value that is in effect, which can differ from the stored one. False, with the output
// untouched, for an unknown id or a null pointer.
bool Settings::getValue(uint32_t id, uint32_t* value, PropertyScope scope) {
  if (id >= kPropertyCount || !value) return false;
  uint32_t out = readStored(id, scope);

  // These answers hold for persistent reads as well, so code that needs the user's own value while
  // this sensor is in use has to call readStored. The stored values are not changed.
  if (m_currentSensor == 1) {
    // The video-call sensor offers one picture size, one video size, fixed focus and no light.
    switch (id) {
      case PROPERTY_PHOTO_PICTURE_SIZE: out = 4; break;
      case PROPERTY_PHOTO_FOCUS: out = 3; break;
      case PROPERTY_PHOTO_LIGHT: out = 0; break;
      case PROPERTY_VIDEO_RESOLUTION: out = 1; break;
      case PROPERTY_VIDEO_FOCUS: out = 2; break;
      case PROPERTY_VIDEO_LIGHT: out = 0; break;
      default: break;
    }
  } else if (scope == PropertyScope::Session) {
    // The scene's focus hides the stored session focus only while its flag is set and its value is
    // in range. Photo value 5 and video value 4 lie just outside and mean that the scene brings no
    // focus. After photo scene 2, for example, a session read gives 3 while a persistent read
    // still gives the user's choice.
    if (id == PROPERTY_PHOTO_FOCUS && m_photoSceneFocusValid && m_photoSceneFocus <= 4) out = m_photoSceneFocus;
    if (id == PROPERTY_VIDEO_FOCUS && m_videoSceneFocusValid && m_videoSceneFocus <= 3) out = m_videoSceneFocus;
  }

  if (id == PROPERTY_VIDEO_RESOLUTION) {
    // Picture-message clips are held to the small resolution unless the caller allowed more.
    uint32_t shootMode = 0;
    uint32_t restrict = 0;
    // The nested calls ask for other ids, so they never enter this branch again and the recursion
    // ends after one level.
    getValue(PROPERTY_VIDEO_SHOOT_MODE, &shootMode, PropertyScope::Session);
    getValue(PROPERTY_MMS_RESTRICT_RESOLUTION, &restrict, PropertyScope::Session);
    if (shootMode == 1 && restrict == 1) out = 1;
  }
  *value = out;
  return true;
}

void Settings::setValue(uint32_t id, uint32_t value, PropertyScope scope) {
  if (id >= kPropertyCount) return;
  const PropertyInfo* info = propertyInfo(id);
  // PROPERTY_EV alone can change for the session only; for other settings a session write also
  // becomes the stored preference.
  if (scope == PropertyScope::Session && id != PROPERTY_EV) scope = PropertyScope::SessionAndPersistent;
  const bool writable = !m_transientMode && !neverWritten(id);

  // The slot is updated even when the registry may not be written, since it is what transient mode
  // reads.
  if (scope != PropertyScope::Persistent && info->sessionName) {
    sessionSlot(id) = value;
    if (writable) storeDword(info->sessionName, value);
  }
  // A focus chosen by hand replaces the one the scene brought; a scene chosen makes its focus count.
  switch (id) {
    case PROPERTY_PHOTO_FOCUS:
      m_photoSceneFocus = 5;
      m_photoSceneFocusValid = 0;
      break;
    case PROPERTY_VIDEO_FOCUS:
      m_videoSceneFocusValid = 0;
      m_videoSceneFocus = 4;
      break;
    case PROPERTY_PHOTO_SCENES: m_photoSceneFocusValid = 1; break;
    case PROPERTY_VIDEO_SCENE: m_videoSceneFocusValid = 1; break;
    default: break;
  }
  if (scope != PropertyScope::Session) {
    persistentSlot(id) = value;
    if (writable) storeDword(info->name, value);
  }

  bool apply = false;
  switch (scope) {
    case PropertyScope::Persistent:
      // A preference stored on its own still reaches the camera, except for scenes and focus.
      apply = id != PROPERTY_PHOTO_SCENES && id != PROPERTY_PHOTO_FOCUS && id != PROPERTY_VIDEO_SCENE &&
              id != PROPERTY_VIDEO_FOCUS;
      break;
    case PropertyScope::Session:
    case PropertyScope::SessionAndPersistent: apply = true; break;
    case PropertyScope::SessionAndPersistentQuiet: apply = false; break;
  }
  // Comes after the slots, the registry and the scene flags, because applying a setting can read
  // others back through getValue.
  if (apply) setPropertyToCamera(id, value);
  // During a quiet reset the id is only queued, so that no listener reads a mixture of old and new
  // settings.
  if (m_pendingNotifications) {
    m_pendingNotifications->push_back(id);
  } else {
    notifyWithDependents(id);
  }
}

// While a batch is open the write is only collected. The batch keeps the name's pointer, not its
// text, so the name must stay valid until resetToDefaults has written it. Callers check beforehand
// that the setting may be written.
void Settings::storeDword(const WCHAR* name, uint32_t value) {
  if (m_pendingWrites) {
    m_pendingWrites->emplace_back(name, value);
    return;
  }
  RegistryKey key(HKEY_LOCAL_MACHINE, kSettingsKey);
  key.writeDword(name, value);
}

void Settings::notify(uint32_t id) {
  // The lock stays held during the calls. The mutex is re-entrant, so a listener can change a
  // setting or the listener array on this thread, while other threads wait until the round ends.
  MutexLock lock(m_listenerLock);
  // A listener may add or remove listeners from inside its call: the array is re-read at every step.
  for (size_t i = 0; i < m_listeners.size(); ++i) {
    PropertyListener* listener = m_listeners[i];
    if (listener) listener->onPropertyChanged(id);
  }
}

// Announces also the settings whose effective value in getValue depends on the changed one, though
// their stored values did not move. A new photo scene, for example, can change what a session read
// of the photo focus answers.
void Settings::notifyWithDependents(uint32_t id) {
  notify(id);
  switch (id) {
    case PROPERTY_PHOTO_SCENES: notify(PROPERTY_PHOTO_FOCUS); break;
    case PROPERTY_VIDEO_SCENE: notify(PROPERTY_VIDEO_FOCUS); break;
    case PROPERTY_VIDEO_SHOOT_MODE: notify(PROPERTY_VIDEO_RESOLUTION); break;
    case PROPERTY_SOURCE_CAMERA:
      if (isPhotoMode()) {
        notify(PROPERTY_PHOTO_FOCUS);
        notify(PROPERTY_PHOTO_LIGHT);
        notify(PROPERTY_PHOTO_PICTURE_SIZE);
      } else {
        notify(PROPERTY_VIDEO_FOCUS);
        notify(PROPERTY_PHOTO_LIGHT);
        notify(PROPERTY_VIDEO_RESOLUTION);
      }
      break;
    default: break;
  }
}

// Null and a listener already present are ignored, so nobody is called twice for one notification.
// Emptied places are filled before the array grows.
void Settings::addListener(PropertyListener* listener) {
  if (!listener) return;
  MutexLock lock(m_listenerLock);
  for (PropertyListener* present : m_listeners)
    if (present == listener) return;
  for (PropertyListener*& slot : m_listeners) {
    if (!slot) {
      slot = listener;
      return;
    }
  }
  m_listeners.push_back(listener);
}

// The place is emptied, not erased, so a notification loop under way keeps its index and skips
// nobody. A removal from another thread waits for the lock, and so for a round of calls in
// progress.
void Settings::removeListener(PropertyListener* listener) {
  if (!listener) return;
  MutexLock lock(m_listenerLock);
  for (PropertyListener*& slot : m_listeners)
    if (slot == listener) slot = nullptr;
}

bool Settings::isPhotoMode() {
  uint32_t mode = 0;
  getValue(PROPERTY_MODE, &mode, PropertyScope::Persistent);
  return mode == 0;
}

// Reads with session scope so that the camera gets the value in effect, including what the sensor
// or the scene imposes.
void Settings::applyToCamera(uint32_t id) {
  uint32_t value = 0;
  if (getValue(id, &value, PropertyScope::Session)) setPropertyToCamera(id, value);
}

// Works out the focus that a session read answers while the scene counts. Scenes 1 to 5 have a
// fixed one; any other falls back to the user's stored focus.
void Settings::applyPhotoScene(uint32_t scene) {
  switch (scene) {
    case 1: m_photoSceneFocus = 1; break;
    case 2: m_photoSceneFocus = 3; break;
    case 3: m_photoSceneFocus = 3; break;
    case 4: m_photoSceneFocus = 1; break;
    case 5: m_photoSceneFocus = 2; break;
    default: {
      uint32_t focus = 0;
      // Must be a persistent read: a session read could return the focus left by the previous
      // scene.
      getValue(PROPERTY_PHOTO_FOCUS, &focus, PropertyScope::Persistent);
      uint32_t source = 0;
      getValue(PROPERTY_SOURCE_CAMERA, &source, PropertyScope::Persistent);
      if (focus == 4) {
        // 5 is out of range for getValue, so the stored session focus shows through.
        m_photoSceneFocus = 5;
      } else if (source == 0) {
        m_photoSceneFocus = focus;
      } else if (!m_transientMode) {
        // The front sensor's fixed focus is not the user's: take the value stored for the main sensor.
        m_photoSceneFocus = readStored(PROPERTY_PHOTO_FOCUS, PropertyScope::Persistent);
      }
      break;
    }
  }
}

void Settings::applyVideoScene(uint32_t scene) {
  if (scene == 1) {
    m_videoSceneFocus = 2;
    return;
  }
  uint32_t focus = 0;
  getValue(PROPERTY_VIDEO_FOCUS, &focus, PropertyScope::Persistent);
  // The same rule as for photos with a smaller range: a stored 3 becomes 4, which getValue
  // ignores, and 0 to 2 are taken as they are.
  m_videoSceneFocus = focus == 3 ? 4 : focus;
}

void Settings::switchSensor(uint32_t sensor) {
  if (!m_camera) return;
  // The narrower picture is centred in a width of 800: (800 - 640) / 2 = 80.
  const int32_t width = m_camera->getWidescreen() ? 800 : 640;
  const int32_t x = width == 800 ? 0 : 80;
  uint32_t reported = m_currentSensor;
  // The camera's own answer replaces the remembered sensor before the comparison, so a switch made
  // elsewhere is noticed. This refresh happens even when the requested sensor is not valid.
  m_camera->getSensor(&reported);
  m_currentSensor = reported;
  if (sensor > 1 || m_currentSensor == sensor) return;

  // An open viewfinder is closed for the switch and opened again at the end, after the settings
  // have been applied; one that was closed stays closed.
  const bool wasOpen = m_camera->isViewfinderOpen();
  if (wasOpen) m_camera->CloseOverlayVF();
  m_camera->selectSensor(sensor);
  // Has to come before the reads below: while it is still 1, getValue would answer the other
  // sensor's fixed size, focus and light.
  m_currentSensor = sensor;
  if (sensor == 0) {
    // Back on the main sensor the user's focus, size and light hold again.
    if (isPhotoMode()) {
      applyToCamera(PROPERTY_PHOTO_FOCUS);
      applyToCamera(PROPERTY_PHOTO_PICTURE_SIZE);
    } else {
      applyToCamera(PROPERTY_VIDEO_FOCUS);
      applyToCamera(PROPERTY_VIDEO_RESOLUTION);
    }
    applyToCamera(PROPERTY_PHOTO_LIGHT);
  }
  if (wasOpen) m_camera->OpenOverlayVF(kViewfinderColourKey, x, 0, width, 480);
}

// Sends one setting to the device that carries it out. Settings without a case here end in the
// default branch and need no device action. The range checks stand before the camera check, so a
// bad value is logged even when no camera is set.
void Settings::setPropertyToCamera(uint32_t id, uint32_t value) {
  if (id == PROPERTY_GEN_GPS) {
    if (m_gps) {
      if (value == 0)
        m_gps->start();
      else
        m_gps->stop();
    }
    return;
  }
  const bool photoOnly = id == PROPERTY_PHOTO_SCENES || id == PROPERTY_PHOTO_WHITE_BALANCE || id == PROPERTY_PHOTO_EFFECT;
  const bool videoOnly = id == PROPERTY_VIDEO_EFFECT || id == PROPERTY_VIDEO_WHITE_BALANCE || id == PROPERTY_VIDEO_SCENE;
  // A setting of the other mode is dropped here, not lost: it stays stored, and applyAllToCamera
  // sends it when called in that mode.
  if (photoOnly && !isPhotoMode()) return;
  if (videoOnly && isPhotoMode()) return;

  switch (id) {
    case PROPERTY_PHOTO_PICTURE_SIZE:
      if (!acceptable(value, 5, "FAIL (setPropertyToCamera): Invalid Photo Res: %d\n") || !m_camera) return;
      // The camera counts the sizes the other way round: setting 0 becomes index 4 and setting 4
      // becomes index 0. The check above keeps the unsigned subtraction from wrapping.
      report(m_camera->setPhotoResolution(4 - value), "Set PhotoRes FAILED w/ Error Code: %d\n");
      return;
    case PROPERTY_PHOTO_SCENES:
      if (!acceptable(value, 6, "FAIL (setPropertyToCamera): Invalid Photo Scene: %d\n")) return;
      // Done before the camera check, so that the scene's focus is known to getValue even without
      // a camera.
      applyPhotoScene(value);
      if (!m_camera) return;
      report(m_camera->setScene(value), "CameraManager::Instance()->setScene FAILED w/ Error Code: %d\n");
      // The document scene sets its own white balance; every other scene takes the user's.
      if (value != 2) applyToCamera(PROPERTY_PHOTO_WHITE_BALANCE);
      return;
    case PROPERTY_PHOTO_LIGHT:
    case PROPERTY_VIDEO_LIGHT: {
      const bool photo = id == PROPERTY_PHOTO_LIGHT;
      if (!acceptable(value, photo ? 3 : 2,
                      photo ? "FAIL (setPropertyToCamera): Invalid Photo Light: %d\n"
                            : "FAIL (setPropertyToCamera): Invalid Video Light: %d\n") ||
          !m_camera)
        return;
      uint32_t result = m_camera->setFlashmode(value == 1 ? 0 : 1);
      // A sensor without this light is an expected case and is not logged.
      if (result != kCamNotAvailable)
        report(result, "CameraManager::Instance()->setFlashmode FAILED w/ Error Code: %d\n");
      return;
    }
    case PROPERTY_PHOTO_WHITE_BALANCE:
    case PROPERTY_VIDEO_WHITE_BALANCE:
      if (!acceptable(value, 5, "FAIL (setPropertyToCamera): Invalid White Balance: %d\n") || !m_camera) return;
      report(m_camera->setProperty(cameradriver::kPropertyWhiteBalance, kWhiteBalanceCodes[value]),
             "Set PhotoRes FAILED w/ Error Code: %d\n");
      return;
    case PROPERTY_PHOTO_EFFECT:
    case PROPERTY_VIDEO_EFFECT:
      if (!acceptable(value, 5, "FAIL (setPropertyToCamera): Invalid Photo Effect: %d\n") || !m_camera) return;
      report(m_camera->setProperty(cameradriver::kPropertyEffect, kEffectCodes[value]),
             "Set PhotoRes FAILED w/ Error Code: %d\n");
      return;
    case PROPERTY_VIDEO_RESOLUTION:
      if (!acceptable(value, 2, "FAIL (setPropertyToCamera): Invalid Video Res: %d\n") || !m_camera) return;
      // Setting 0 selects camera index 3 and setting 1 selects index 2.
      m_camera->setVideoResolution(value == 0 ? 3 : 2);
      return;
    case PROPERTY_VIDEO_SCENE:
      if (!acceptable(value, 2, "FAIL (setPropertyToCamera): Invalid Photo Scene: %d\n")) return;
      applyVideoScene(value);
      if (!m_camera) return;
      report(m_camera->setScene(value == 0 ? 0 : 6), "CameraManager::Instance()->setScene FAILED w/ Error Code: %d\n");
      return;
    case PROPERTY_SOURCE_CAMERA: switchSensor(value); return;
    case PROPERTY_EV:
      // Exposure steps 0 to 8 go to the driver as they are; anything else is not a step.
      if (value > 8 || !m_camera) return;
      report(m_camera->setProperty(cameradriver::kPropertyExposure, static_cast<int32_t>(value)),
             "Set PhotoRes FAILED w/ Error Code: %d\n");
      return;
    default: return;
  }
}

// Brings the camera in line with the session values, in the order of the ids. That order matters:
// the photo scene (9) is read before the photo white balance (13), whose handling depends on it.
void Settings::applyAllToCamera() {
  uint32_t photoScene = 0;
  const bool photoMode = isPhotoMode();
  for (uint32_t id = 0; id < kPropertyCount; ++id) {
    uint32_t value = 0;
    getValue(id, &value, PropertyScope::Session);
    if (id == PROPERTY_PHOTO_SCENES) photoScene = value;
    // Scene 2 brings its own white balance, which the user's value would overwrite.
    if (id == PROPERTY_PHOTO_WHITE_BALANCE && photoScene == 2) continue;
    // Both light settings drive the same flash mode, so only the one of the current mode may be
    // sent; otherwise the later id would win.
    if (id == PROPERTY_PHOTO_LIGHT && !photoMode) continue;
    if (id == PROPERTY_VIDEO_LIGHT && photoMode) continue;
    setPropertyToCamera(id, value);
  }
}

// Starts each session value from the stored preference, unless that preference means "keep". It
// only stores and announces; the camera is not driven from here.
void Settings::beginSettingsSession() {
  // The session values go to the registry as one change; each setting is announced once they are stored.
  std::vector<std::pair<const WCHAR*, uint32_t>> writes;
  std::vector<uint32_t> announced;
  RegistryKey key(HKEY_LOCAL_MACHINE, kSettingsKey);
  for (uint32_t id = 0; id < kPropertyCount; ++id) {
    const PropertyInfo* info = propertyInfo(id);
    if (!info->sessionName) continue;
    const bool writable = !m_transientMode && !neverWritten(id);

    uint32_t value = persistentSlot(id);
    if (!m_transientMode && !key.readDword(info->name, value)) {
      value = info->defaultValue;
      if (writable) writes.emplace_back(info->name, value);
    }
    if (id == PROPERTY_PHOTO_SCENES) m_photoSceneFocusValid = 1;
    if (id == PROPERTY_VIDEO_SCENE) m_videoSceneFocusValid = 1;

    // With a keepSession of 1, a stored 1 leaves the last session value in place, while a stored 2
    // makes the session value 2. A kept value that is missing from the registry becomes the
    // default.
    if (value == info->keepSession) {
      uint32_t session = sessionSlot(id);
      if (!m_transientMode && !key.readDword(info->sessionName, session)) {
        session = info->defaultValue;
        if (writable) writes.emplace_back(info->sessionName, session);
      }
      sessionSlot(id) = session;
    } else {
      sessionSlot(id) = value;
      if (writable) writes.emplace_back(info->sessionName, value);
    }
    announced.push_back(id);
  }
  if (!writes.empty()) key.writeDwords(writes.data(), writes.size());
  key.close();
  for (uint32_t id : announced) notify(id);
}

// Takes over scene focus values stored as settings of their own. Photo values 0 to 4 and video
// values 0 to 3 count; anything higher clears the flag, and getValue then ignores the scene.
void Settings::reloadSceneFocus() {
  uint32_t value = 0;
  getValue(PROPERTY_PHOTO_SCENE_FOCUS, &value, PropertyScope::Persistent);
  m_photoSceneFocus = value;
  m_photoSceneFocusValid = value < 5 ? 1 : 0;
  getValue(PROPERTY_VIDEO_SCENE_FOCUS, &value, PropertyScope::Persistent);
  m_videoSceneFocus = value;
  m_videoSceneFocusValid = value < 4 ? 1 : 0;
}

void Settings::resetToDefaults(Apply apply) {
  // The main sensor is selected first, so that reads made while the defaults are applied do not
  // get the other sensor's fixed values.
  if (apply == Apply::Yes) setPropertyToCamera(PROPERTY_SOURCE_CAMERA, 0);
  // Written quietly, the defaults go to the registry as one change (one flush to the disk instead of one per
  // value), and the settings are announced once they are all stored.
  std::vector<std::pair<const WCHAR*, uint32_t>> writes;
  std::vector<uint32_t> notifications;
  if (apply == Apply::No) {
    // From here setValue only collects. The pointers refer to local vectors, so they must be
    // cleared before this method returns.
    m_pendingWrites = &writes;
    m_pendingNotifications = &notifications;
  }
  for (uint32_t id = 0; id < kPropertyCount; ++id) {
    // The mode, the caller's picture-message limits and the build's tuning values are not user settings.
    if (id == PROPERTY_MODE || id == PROPERTY_MAX_MMS_SIZE || id == PROPERTY_MAX_MMS_LENGTH ||
        id == PROPERTY_VIDEO_VGA_KBYTE_RATE || id == PROPERTY_VIDEO_QVGA_KBYTE_RATE ||
        id == PROPERTY_MMS_RESTRICT_RESOLUTION)
      continue;
    setValue(id, propertyInfo(id)->defaultValue,
             apply == Apply::Yes ? PropertyScope::SessionAndPersistent : PropertyScope::SessionAndPersistentQuiet);
  }
  // Cleared before the announcements, so that a listener that changes a setting in response has it
  // stored and announced at once.
  m_pendingWrites = nullptr;
  m_pendingNotifications = nullptr;
  if (!writes.empty()) {
    RegistryKey key(HKEY_LOCAL_MACHINE, kSettingsKey);
    key.writeDwords(writes.data(), writes.size());
  }
  for (uint32_t id : notifications) notifyWithDependents(id);
}

// True when the name is stored afterwards, including when it already was. Unknown indices, null
// text, transient mode and a key that cannot be opened answer false.
bool Settings::setCameraDirectory(uint32_t index, const WCHAR* text) {
  const WCHAR* name = textPropertyName(index);
  if (!name || !text) return false;
  RegistryKey key(HKEY_LOCAL_MACHINE, kSettingsKey);
  if (!key.isOpen() || m_transientMode) return false;
  WCHAR current[255] = {};
  if (key.readText(name, current, 255)) {
    size_t i = 0;
    while (current[i] && current[i] == text[i]) ++i;
    // The loop stops at the first difference or at the end of the stored text, so equality here
    // means that both texts ended together. A stored "AB" against a new "ABC" stops at index 2,
    // zero against 'C', and is written.
    if (current[i] == text[i]) return true;
  }
  return key.writeText(name, text);
}

// Kind 0 is the share of a message a clip may fill, in percent; kind 1 is the active profile's
// message size in bytes. 0 means that the messaging client has no such value. The keys are opened
// only if they exist, so asking creates nothing.
uint32_t Settings::getMmsClientLimit(uint32_t kind) {
  uint32_t value = 0;
  if (kind == 0) {
    RegistryKey key(HKEY_LOCAL_MACHINE, kMmsCaptureKey, RegistryKey::Access::ReadExisting);
    return key.readDword(u"VideoFileRatio", value) ? value : 0;
  }
  if (kind != 1) return 0;

  constexpr size_t kProfileLength = 255;
  WCHAR profile[kProfileLength + 1] = {};
  {
    RegistryKey key(HKEY_LOCAL_MACHINE, kMmsProfileKey, RegistryKey::Access::ReadExisting);
    if (!key.readText(u"DefaultSetting", profile, kProfileLength + 1) || profile[0] == 0) return 0;
  }
  // Room for the fixed prefix, a profile name of up to 255 characters and the terminating zero;
  // the copies below do no checks of their own and depend on it.
  WCHAR path[MAX_PATH + kProfileLength + 1] = {};
  size_t length = 0;
  for (const WCHAR* p = kMmsProfilesKey; *p; ++p) path[length++] = *p;
  for (const WCHAR* p = profile; *p; ++p) path[length++] = *p;
  path[length] = 0;

  RegistryKey key(HKEY_LOCAL_MACHINE, path, RegistryKey::Access::ReadExisting);
  uint32_t wapType = 0;
  if (!key.readDword(u"WapType", wapType)) return 0;
  // With the profile "Operator" of the platform defaults, WapType 1 selects the second name and
  // gives 307200.
  return key.readDword(wapType == 0 ? u"WAP1SendDefaultSize" : u"WAP2SendDefaultSize", value) ? value : 0;
}

// Repeated calls answer the same object. The pointer is set only after the constructor has
// finished, so Settings_Instance still answers null during construction.
Settings* Settings_Create() {
  if (s_instance) return s_instance;
  s_instance = new (std::nothrow) Settings();
  if (!s_instance) Trace(__FILE__, __LINE__, LOG_ERROR, "Failed to create settings object!");
  return s_instance;
}

Settings* Settings_Instance() { return s_instance; }

// Deleting puts the joystick value back through the destructor. Clearing the pointer lets a later
// Settings_Create build a new store, and makes a second call here do nothing.
void Settings_Destroy() {
  delete s_instance;
  s_instance = nullptr;
}
