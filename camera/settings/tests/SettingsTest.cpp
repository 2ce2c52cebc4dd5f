// The settings store against the device's registry: defaults, scopes, session values, the capture-request mode,
// the layout version, malformed values, listeners, the camera mapping and the optical joystick.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "settings/CameraControl.h"
#include "settings/GpsControl.h"
#include "settings/PropertyListener.h"
#include "settings/PropertyTable.h"
#include "settings/Settings.h"

namespace {

// The fixture deletes all three keys before each test, so a test that needs a value under one of
// them has to write it, and a value the constructor should find has to be there before create().
constexpr const WCHAR* kSettingsKey = u"Software\\Pelmora\\Camera";
constexpr const WCHAR* kJoystickKey = u"Software\\Drivers\\OJ";
constexpr const WCHAR* kMessagingKey = u"Software\\Arcsoft";

// ---- Registry access for the checks, independent of the store ----

bool readDword(const WCHAR* keyPath, const WCHAR* name, DWORD& value) {
  // Opening without creating matters here: a check that made the missing key would hide the very
  // thing some tests look for.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD size = sizeof(value);
  LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // All three conditions are needed. Text fails on the type, a REG_DWORD of two bytes is read
  // successfully but reports size 2, and one of eight bytes does not fit the buffer, so the query
  // itself fails.
  return result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value);
}

// Passing no buffers asks only whether the name exists, so a value of a wrong type or size counts
// as present here although readDword refuses it.
bool hasValue(const WCHAR* keyPath, const WCHAR* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  LONG result = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

// Creates the key when it is missing and passes type and size on unchecked, which is what lets the
// malformed cases store a REG_DWORD of two or eight bytes. A failed ASSERT leaves only this
// helper, not the test that called it.
void writeRaw(const WCHAR* keyPath, const WCHAR* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

void writeDword(const WCHAR* keyPath, const WCHAR* name, DWORD value) {
  writeRaw(keyPath, name, REG_DWORD, &value, sizeof(value));
}

void writeText(const WCHAR* keyPath, const WCHAR* name, const std::u16string& text) {
  // The size is in bytes and includes the terminator: "Operator" has 8 characters, so (8 + 1) * 2
  // = 18 bytes are written.
  writeRaw(keyPath, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

// Reads past the store, straight from the registry. A missing value comes back as 0xDEADBEEF,
// which matches none of the expected numbers, so an absent value cannot pass for a stored 0.
DWORD stored(const WCHAR* name) {
  DWORD value = 0xDEADBEEF;
  readDword(kSettingsKey, name, value);
  return value;
}

// ---- Fakes for the camera manager and the GPS controller ----

class RecordingCamera : public CameraControl {
 public:
  // One text per call, in call order. Tests compare the whole list, so an extra call or a changed
  // order fails them as surely as a wrong argument does.
  std::vector<std::string> calls;
  bool viewfinderOpen = false;
  bool widescreen = false;
  // What getSensor reports. It starts at 0 and follows selectSensor, so the store sees its own
  // switch when it asks again.
  uint32_t sensor = 0;
  // Returned by every call that has a result; the tests here leave it at 0.
  uint32_t answer = 0;

  uint32_t OpenOverlayVF(uint32_t colourKey, int32_t x, int32_t y, int32_t width, int32_t height) override {
    viewfinderOpen = true;
    record("OpenOverlayVF(" + hex(colourKey) + "," + std::to_string(x) + "," + std::to_string(y) + "," +
           std::to_string(width) + "," + std::to_string(height) + ")");
    return answer;
  }
  // The three state queries, this one, getSensor and getWidescreen, are not recorded, so how often
  // the store asks does not affect the expected call lists.
  bool isViewfinderOpen() override { return viewfinderOpen; }
  void CloseOverlayVF() override {
    viewfinderOpen = false;
    record("CloseOverlayVF()");
  }
  uint32_t setPhotoResolution(uint32_t index) override { return call("setPhotoResolution", index); }
  uint32_t selectSensor(uint32_t which) override {
    sensor = which;
    return call("selectSensor", which);
  }
  void getSensor(uint32_t* which) override { *which = sensor; }
  uint32_t setVideoResolution(uint32_t index) override { return call("setVideoResolution", index); }
  uint32_t setProperty(uint32_t code, int32_t value) override {
    record("setProperty(" + std::to_string(code) + "," + std::to_string(value) + ")");
    return answer;
  }
  bool getWidescreen() override { return widescreen; }
  uint32_t setScene(uint32_t scene) override { return call("setScene", scene); }
  uint32_t setFlashmode(uint32_t mode) override { return call("setFlashmode", mode); }

 private:
  // Pads to at least six digits, so the overlay colour appears as 0x0F000F in the expected texts.
  // Even eight digits with prefix and terminator need only 11 of the 16 characters.
  static std::string hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof(text), "0x%06X", value);
    return text;
  }
  void record(const std::string& call) { calls.push_back(call); }
  // Builds the common form with one number, such as "setScene(3)", and hands back the preset
  // answer.
  uint32_t call(const char* name, uint32_t value) {
    record(std::string(name) + "(" + std::to_string(value) + ")");
    return answer;
  }
};

class RecordingGps : public GpsControl {
 public:
  std::vector<std::string> calls;
  void start() override { calls.push_back("start"); }
  void stop() override { calls.push_back("stop"); }
};

class RecordingListener : public PropertyListener {
 public:
  // Keeps repeats and order, so a test can tell one announcement from two and see which setting
  // was told first.
  std::vector<uint32_t> ids;
  void onPropertyChanged(uint32_t id) override { ids.push_back(id); }
};

// Every test starts from a phone on which the camera never ran.
class SettingsTest : public ::testing::Test {
 protected:
  // The results are ignored because a key that does not exist yet is the normal case. No store is
  // made here: tests first seed what its constructor should find.
  void SetUp() override {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSettingsKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kJoystickKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kMessagingKey);
  }

  // The constructor already checks the layout version and switches the joystick off, so everything
  // it should see must be written before this call.
  Settings& create() {
    m_settings = std::make_unique<Settings>();
    return *m_settings;
  }
  // The fakes are attached only after construction, so defaults written by the constructor leave
  // no entries in their call lists.
  Settings& createWithCamera() {
    create();
    m_settings->setCameraControl(&camera);
    m_settings->setGpsControl(&gps);
    return *m_settings;
  }
  // Without a scope this reads the stored preference, not the session value. A refused read fails
  // the test and returns the marker, which no check expects.
  uint32_t get(uint32_t id, PropertyScope scope = PropertyScope::Persistent) {
    uint32_t value = 0xDEADBEEF;
    EXPECT_TRUE(m_settings->getValue(id, &value, scope));
    return value;
  }

  std::unique_ptr<Settings> m_settings;
  RecordingCamera camera;
  RecordingGps gps;
};

using Calls = std::vector<std::string>;

// ---- A fresh registry and the layout version ----

TEST_F(SettingsTest, FreshRegistryGetsVersionAndDefaults) {
  create();
  // Nothing has been read through the store yet, so these values can only come from the
  // constructor, which found no version and wrote the defaults for both preferences and session
  // values.
  EXPECT_EQ(stored(u"RegistryVersion"), 2u);
  EXPECT_EQ(stored(u"PROPERTY_PHOTO_QUALITY"), 1u);
  EXPECT_EQ(stored(u"PROPERTY_SESSION_EV"), 4u);
  EXPECT_EQ(stored(u"PROPERTY_PHOTO_MENU_LAST_ACCESS"), 9u);
  // Not reset with the user settings: written when first read.
  EXPECT_FALSE(hasValue(kSettingsKey, u"PROPERTY_MAX_MMS_SIZE"));
  // This read has a side effect: it finds no value, answers the default and writes it. The check
  // for absence therefore has to come before it and the check for 613783 after it.
  EXPECT_EQ(get(PROPERTY_MAX_MMS_SIZE), 613783u);
  EXPECT_EQ(stored(u"PROPERTY_MAX_MMS_SIZE"), 613783u);
}

TEST_F(SettingsTest, BitRatesAreNeverWritten) {
  create();
  // The default is answered, but unlike the message size above it is not written on the first
  // read.
  EXPECT_EQ(get(PROPERTY_VIDEO_VGA_KBYTE_RATE), 16u);
  // Even an explicit write with the widest scope must leave no value under either name.
  m_settings->setValue(PROPERTY_VIDEO_QVGA_KBYTE_RATE, 30, PropertyScope::SessionAndPersistent);
  EXPECT_FALSE(hasValue(kSettingsKey, u"PROPERTY_VIDEO_VGA_KBYTE_RATE"));
  EXPECT_FALSE(hasValue(kSettingsKey, u"PROPERTY_VIDEO_QVGA_KBYTE_RATE"));
}

TEST_F(SettingsTest, IdAbove43IsRefused) {
  create();
  uint32_t value = 77;
  // 43 is the last valid id, so 44 is the first one refused. The 77 set beforehand shows that the
  // output is left alone.
  EXPECT_FALSE(m_settings->getValue(44, &value, PropertyScope::Persistent));
  EXPECT_EQ(value, 77u);
  RecordingListener listener;
  m_settings->addListener(&listener);
  // Both writes must end before the notification; 1000 covers an id far outside the value array,
  // where using it as an index would touch foreign memory.
  m_settings->setValue(44, 1, PropertyScope::SessionAndPersistent);
  m_settings->setValue(1000, 1, PropertyScope::Persistent);
  EXPECT_TRUE(listener.ids.empty());
}

struct VersionCase {
  const char* name;
  // When false, no version is written at all and the version field of the row is unused.
  bool present;
  DWORD version;
  // 2 means that the seeded quality survived, 1 that the defaults replaced it.
  DWORD qualityAfter;
};

class RegistryVersion : public SettingsTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(RegistryVersion, OtherLayoutsAreResetToDefaults) {
  // Both values are seeded before create(), because the version is judged in the constructor.
  // Quality 2 differs from its default 1, so a reset shows.
  writeDword(kSettingsKey, u"PROPERTY_PHOTO_QUALITY", 2);
  writeDword(kSettingsKey, u"PROPERTY_MODE", 1);
  if (GetParam().present) writeDword(kSettingsKey, u"RegistryVersion", GetParam().version);
  create();
  EXPECT_EQ(stored(u"RegistryVersion"), 2u);
  EXPECT_EQ(get(PROPERTY_PHOTO_QUALITY), GetParam().qualityAfter);
  // The capture mode is not a user setting and survives a reset.
  EXPECT_EQ(get(PROPERTY_MODE), 1u);
}

// Only an exact match keeps the settings: version 2 leaves quality 2, while 1, 3 and a missing
// version all give 1. The last argument makes the test names from the rows, so row names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Settings, RegistryVersion,
                         ::testing::Values(VersionCase{"Current", true, 2, 2}, VersionCase{"Older", true, 1, 1},
                                           VersionCase{"Newer", true, 3, 1}, VersionCase{"Missing", false, 0, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Malformed registry values ----

struct MalformedCase {
  const char* name;
  DWORD type;
  // The raw bytes as stored, lowest byte first: {2, 0, 0, 0} would be the number 2 if it were read
  // as a DWORD.
  std::vector<BYTE> data;
};

class MalformedValue : public SettingsTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedValue, ReadsAsMissingAndIsReplacedByTheDefault) {
  create();
  const MalformedCase& row = GetParam();
  // Written after create(), so the store meets the bad value on an ordinary read and not during
  // its version check.
  writeRaw(kSettingsKey, u"PROPERTY_PHOTO_QUALITY", row.type, row.data.data(), static_cast<DWORD>(row.data.size()));
  // The rows carry a 2 as number or as text, so a read that ignored type or size would not give 1.
  // The default must also replace the bad value in the registry, not just be answered.
  EXPECT_EQ(get(PROPERTY_PHOTO_QUALITY), 1u);
  EXPECT_EQ(stored(u"PROPERTY_PHOTO_QUALITY"), 1u);
}

TEST_P(MalformedValue, MalformedVersionResetsTheSettings) {
  const MalformedCase& row = GetParam();
  writeDword(kSettingsKey, u"PROPERTY_PHOTO_QUALITY", 2);
  // Three of the rows hold the bytes of the current version 2 in a wrong type or size. Were they
  // accepted, quality would stay 2; the expected 1 shows that they count as no version.
  writeRaw(kSettingsKey, u"RegistryVersion", row.type, row.data.data(), static_cast<DWORD>(row.data.size()));
  create();
  EXPECT_EQ(stored(u"RegistryVersion"), 2u);
  EXPECT_EQ(get(PROPERTY_PHOTO_QUALITY), 1u);
}

// Each row breaks one property: the first two have the wrong type, the last two the right type but
// two or eight bytes instead of four.
INSTANTIATE_TEST_SUITE_P(
    Settings, MalformedValue,
    ::testing::Values(MalformedCase{"Text", REG_SZ, {'2', 0, 0, 0}},
                      MalformedCase{"Binary", REG_BINARY, {2, 0, 0, 0}},
                      MalformedCase{"ShortDword", REG_DWORD, {2, 0}},
                      MalformedCase{"LongDword", REG_DWORD, {2, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Scopes ----

struct ScopeCase {
  const char* name;
  uint32_t id;
  uint32_t value;
  PropertyScope scope;
  DWORD persistentAfter;  // 0xFFFFFFFF: value absent
  DWORD sessionAfter;     // 0xFFFFFFFF: value absent or no session value
  // The complete list of camera calls expected; an empty list means that the write must not reach
  // the camera.
  Calls camera;
};

class Scopes : public SettingsTest, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(Scopes, StoreAndApplyAsTheScopeSays) {
  const ScopeCase& row = GetParam();
  createWithCamera();
  // The constructor has just filled the key with defaults. Deleting it means that whatever is
  // found afterwards was written by setValue, and a value it did not touch keeps the 0xFFFFFFFF
  // marker.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSettingsKey);
  m_settings->setValue(row.id, row.value, row.scope);

  const PropertyInfo* info = propertyInfo(row.id);
  DWORD persistent = 0xFFFFFFFF;
  readDword(kSettingsKey, info->name, persistent);
  EXPECT_EQ(persistent, row.persistentAfter);
  DWORD session = 0xFFFFFFFF;
  // Settings without a session value have a null sessionName; for them the marker stays and
  // matches kAbsent in the row.
  if (info->sessionName) readDword(kSettingsKey, info->sessionName, session);
  EXPECT_EQ(session, row.sessionAfter);
  EXPECT_EQ(camera.calls, row.camera);
}

constexpr DWORD kAbsent = 0xFFFFFFFF;

// The exposure stands apart twice: a session write leaves its preference absent, and a preference
// write reaches the camera, which focus and scene do not do with that scope. The picture size is
// translated on the way, so setting 1 becomes camera index 3. The night scene sends its scene
// first and then the white balance, property 2.
INSTANTIATE_TEST_SUITE_P(
    Settings, Scopes,
    ::testing::Values(
        // A focus stored as preference only: nothing reaches the camera.
        ScopeCase{"PersistentFocus", PROPERTY_PHOTO_FOCUS, 2, PropertyScope::Persistent, 2, kAbsent, {}},
        // Session-only writes exist for the exposure alone; any other id stores both values.
        ScopeCase{"SessionModeStoresBoth", PROPERTY_MODE, 1, PropertyScope::Session, 1, kAbsent, {}},
        ScopeCase{"SessionFocusStoresBoth", PROPERTY_PHOTO_FOCUS, 3, PropertyScope::Session, 3, 3, {}},
        ScopeCase{"SessionExposure", PROPERTY_EV, 7, PropertyScope::Session, kAbsent, 7, {"setProperty(5,7)"}},
        ScopeCase{"PersistentExposureApplies", PROPERTY_EV, 6, PropertyScope::Persistent, 6, kAbsent,
                  {"setProperty(5,6)"}},
        ScopeCase{"BothApplies", PROPERTY_PHOTO_PICTURE_SIZE, 1, PropertyScope::SessionAndPersistent, 1, kAbsent,
                  {"setPhotoResolution(3)"}},
        ScopeCase{"QuietDoesNotApply", PROPERTY_PHOTO_PICTURE_SIZE, 1, PropertyScope::SessionAndPersistentQuiet, 1,
                  kAbsent, {}},
        ScopeCase{"PersistentSceneDoesNotApply", PROPERTY_PHOTO_SCENES, 3, PropertyScope::Persistent, 3, kAbsent,
                  {}},
        ScopeCase{"SessionSceneApplies", PROPERTY_PHOTO_SCENES, 3, PropertyScope::SessionAndPersistent, 3, 3,
                  {"setScene(3)", "setProperty(2,1)"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsTest, MissingSessionValueStartsFromThePreference) {
  create();
  writeDword(kSettingsKey, u"PROPERTY_VIDEO_SHOOT_MODE", 1);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // The constructor wrote a session value, so it has to be deleted to get the case of a preference
  // without one.
  RegDeleteValueW(key, u"PROPERTY_SESSION_VIDEO_SHOOT_MODE");
  RegCloseKey(key);

  // The session read falls back to the preference 1 and also stores it as the session value, which
  // the next check reads directly from the registry.
  EXPECT_EQ(get(PROPERTY_VIDEO_SHOOT_MODE, PropertyScope::Session), 1u);
  EXPECT_EQ(stored(u"PROPERTY_SESSION_VIDEO_SHOOT_MODE"), 1u);
}

TEST_F(SettingsTest, SessionAndPreferenceAreReadApart) {
  create();
  // Only the exposure can have its two values set apart through setValue. 2 and 6 both differ from
  // the default 4, so neither answer can be a leftover default.
  m_settings->setValue(PROPERTY_EV, 2, PropertyScope::Persistent);
  m_settings->setValue(PROPERTY_EV, 6, PropertyScope::Session);
  EXPECT_EQ(get(PROPERTY_EV, PropertyScope::Persistent), 2u);
  EXPECT_EQ(get(PROPERTY_EV, PropertyScope::Session), 6u);
  // A setting without a session value answers its preference in either scope.
  m_settings->setValue(PROPERTY_PHOTO_QUALITY, 2, PropertyScope::Persistent);
  EXPECT_EQ(get(PROPERTY_PHOTO_QUALITY, PropertyScope::Session), 2u);
}

// A value read once is read again after any change to the registry, whoever made it.
struct OutsideChangeCase {
  const char* name;
  // When true, the change is made in a forked child, so nothing in this process's store can have
  // noticed it.
  bool otherProcess;
  bool deleted;  // deleted instead of written: the default comes back
  PropertyScope scope;
};

class OutsideChange : public SettingsTest, public testing::WithParamInterface<OutsideChangeCase> {};

TEST_P(OutsideChange, IsSeenAtTheNextRead) {
  const OutsideChangeCase& c = GetParam();
  create();
  m_settings->setValue(PROPERTY_PHOTO_QUALITY, 2, PropertyScope::Persistent);
  EXPECT_EQ(get(PROPERTY_PHOTO_QUALITY, c.scope), 2u);
  // The repeated read is deliberate. The first may fill the read cache and the second may be
  // answered from it, so the change below has to invalidate a value that is really in use.
  EXPECT_EQ(get(PROPERTY_PHOTO_QUALITY, c.scope), 2u);
  const auto change = [&] {
    if (!c.deleted) {
      writeDword(kSettingsKey, u"PROPERTY_PHOTO_QUALITY", 0);
      return;
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(key, u"PROPERTY_PHOTO_QUALITY"), ERROR_SUCCESS);
    RegCloseKey(key);
  };
  if (c.otherProcess) {
    // The child gets a copy of this process, store included, but changes the registry with the raw
    // calls only.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      change();
      // _exit skips destructors and the test framework's teardown. A normal exit could run cleanup
      // that belongs to the parent, such as removing the device folder. Failures recorded in the
      // child are invisible to the parent, so they travel in the exit code.
      _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    // Waiting also orders the two processes: the change is complete before the parent reads again.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
  } else {
    change();
  }
  // The outside write leaves 0 and the deletion brings back the default 1; both differ from the
  // cached 2.
  EXPECT_EQ(get(PROPERTY_PHOTO_QUALITY, c.scope), c.deleted ? 1u : 0u);
  if (c.deleted) {
    EXPECT_EQ(stored(u"PROPERTY_PHOTO_QUALITY"), 1u);
  }
}

// The session row matters because session reads have cache slots of their own, even for a setting
// such as the quality that has no session value.
INSTANTIATE_TEST_SUITE_P(
    Settings, OutsideChange,
    testing::Values(OutsideChangeCase{"WrittenHere", false, false, PropertyScope::Persistent},
                    OutsideChangeCase{"WrittenHereReadForTheSession", false, false, PropertyScope::Session},
                    OutsideChangeCase{"WrittenByAnotherProcess", true, false, PropertyScope::Persistent},
                    OutsideChangeCase{"DeletedHere", false, true, PropertyScope::Persistent},
                    OutsideChangeCase{"DeletedByAnotherProcess", true, true, PropertyScope::Persistent}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsTest, SessionValueChangedOutsideIsSeenAtTheNextSessionRead) {
  create();
  m_settings->setValue(PROPERTY_EV, 6, PropertyScope::Session);
  // Loads the session slot of the cache with 6, so the 3 written next can only be seen if that
  // slot is dropped.
  EXPECT_EQ(get(PROPERTY_EV, PropertyScope::Session), 6u);
  writeDword(kSettingsKey, u"PROPERTY_SESSION_EV", 3);
  EXPECT_EQ(get(PROPERTY_EV, PropertyScope::Session), 3u);
}

TEST_F(SettingsTest, PictureMessageClipsKeepTheSmallResolution) {
  create();
  m_settings->setValue(PROPERTY_VIDEO_RESOLUTION, 0, PropertyScope::SessionAndPersistent);
  m_settings->setValue(PROPERTY_VIDEO_SHOOT_MODE, 1, PropertyScope::SessionAndPersistent);
  // The user's choice 0 is still stored; the read answers 1 because the shoot mode is 1 and the
  // restriction, not set by this test, is on by default. Once the restriction is 0 the same read
  // gives 0 again, so the choice was covered and not overwritten.
  EXPECT_EQ(get(PROPERTY_VIDEO_RESOLUTION, PropertyScope::Session), 1u);
  m_settings->setValue(PROPERTY_MMS_RESTRICT_RESOLUTION, 0, PropertyScope::Persistent);
  EXPECT_EQ(get(PROPERTY_VIDEO_RESOLUTION, PropertyScope::Session), 0u);
}

TEST_F(SettingsTest, SceneFocusAnswersForTheSessionUntilFocusIsChosen) {
  createWithCamera();
  m_settings->setValue(PROPERTY_PHOTO_FOCUS, 0, PropertyScope::SessionAndPersistent);
  m_settings->setValue(PROPERTY_PHOTO_SCENES, 5, PropertyScope::SessionAndPersistent);  // sports: focus 2
  // The scene's focus covers only session reads; the preference still answers the 0 chosen by the
  // user.
  EXPECT_EQ(get(PROPERTY_PHOTO_FOCUS, PropertyScope::Session), 2u);
  EXPECT_EQ(get(PROPERTY_PHOTO_FOCUS, PropertyScope::Persistent), 0u);
  // Writing the focus preference drops the scene's focus. The session read then gives 0, the
  // session value stored earlier, and not 1, because this write changed the preference alone.
  m_settings->setValue(PROPERTY_PHOTO_FOCUS, 1, PropertyScope::Persistent);
  EXPECT_EQ(get(PROPERTY_PHOTO_FOCUS, PropertyScope::Session), 0u);
}

// ---- Capture-request mode ----

TEST_F(SettingsTest, CaptureRequestModeNeitherReadsNorWritesTheRegistry) {
  // Without the current version the constructor would reset the settings and replace the three
  // values seeded below.
  writeDword(kSettingsKey, u"RegistryVersion", 2);
  writeDword(kSettingsKey, u"PROPERTY_PHOTO_PICTURE_SIZE", 2);
  writeDword(kSettingsKey, u"PROPERTY_EV", 3);
  writeDword(kSettingsKey, u"PROPERTY_SESSION_EV", 5);
  create();
  // The mode is entered after construction, so the constructor still worked with the registry and
  // the copy in memory can hold what was there.
  m_settings->setTransientMode(true);

  m_settings->setValue(PROPERTY_PHOTO_PICTURE_SIZE, 4, PropertyScope::Persistent);
  m_settings->setValue(PROPERTY_SOURCE_CAMERA, 1, PropertyScope::Persistent);
  EXPECT_EQ(stored(u"PROPERTY_PHOTO_PICTURE_SIZE"), 2u);
  EXPECT_FALSE(hasValue(kSettingsKey, u"PROPERTY_SOURCE_CAMERA"));
  // Reads must return what was written in this mode, although the registry checks just above show
  // that nothing arrived there.
  EXPECT_EQ(get(PROPERTY_PHOTO_PICTURE_SIZE), 4u);
  EXPECT_EQ(get(PROPERTY_SOURCE_CAMERA), 1u);

  // What the registry held at start serves the reads; later changes there are not seen.
  EXPECT_EQ(get(PROPERTY_EV, PropertyScope::Persistent), 3u);
  EXPECT_EQ(get(PROPERTY_EV, PropertyScope::Session), 5u);
  // An outside change would end the use of a cached value in normal mode; here the memory copy
  // keeps answering 3.
  writeDword(kSettingsKey, u"PROPERTY_EV", 8);
  EXPECT_EQ(get(PROPERTY_EV, PropertyScope::Persistent), 3u);
  // A missing value is not written with its default either.
  EXPECT_EQ(get(PROPERTY_MAX_MMS_SIZE), 613783u);
  EXPECT_FALSE(hasValue(kSettingsKey, u"PROPERTY_MAX_MMS_SIZE"));
}

TEST_F(SettingsTest, CaptureRequestModeStillCreatesTheKey) {
  create();
  m_settings->setTransientMode(true);
  // Deleted after entering the mode, so only the read that follows can bring the key back. It must
  // do so without writing the value it was asked for.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSettingsKey);
  get(PROPERTY_MODE);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  if (key) RegCloseKey(key);
  EXPECT_FALSE(hasValue(kSettingsKey, u"PROPERTY_MODE"));
}

// ---- Listeners ----

TEST_F(SettingsTest, ListenersHearEveryChangeOnce) {
  create();
  RecordingListener first;
  RecordingListener second;
  m_settings->addListener(&first);
  // Registering the same listener twice must not make it hear twice: one change below gives
  // exactly one entry. The null must not be called.
  m_settings->addListener(&first);
  m_settings->addListener(nullptr);
  m_settings->addListener(&second);
  m_settings->setValue(PROPERTY_PHOTO_QUALITY, 2, PropertyScope::Persistent);
  EXPECT_EQ(first.ids, std::vector<uint32_t>{PROPERTY_PHOTO_QUALITY});
  EXPECT_EQ(second.ids, std::vector<uint32_t>{PROPERTY_PHOTO_QUALITY});

  m_settings->removeListener(&first);
  m_settings->setValue(PROPERTY_PHOTO_QUALITY, 0, PropertyScope::Persistent);
  // The removed listener stays at one entry while the other reaches two, so removal affects only
  // the listener named.
  EXPECT_EQ(first.ids.size(), 1u);
  EXPECT_EQ(second.ids.size(), 2u);
}

TEST_F(SettingsTest, MoreListenersThanTheFirstFiveSlots) {
  create();
  // Seven listeners exceed the five slots in the test's name, so the list has to grow and still
  // reach the late ones.
  RecordingListener listeners[7];
  for (RecordingListener& listener : listeners) m_settings->addListener(&listener);
  m_settings->setValue(PROPERTY_MODE, 0, PropertyScope::Persistent);
  for (RecordingListener& listener : listeners) EXPECT_EQ(listener.ids.size(), 1u);
}

struct DependentCase {
  const char* name;
  uint32_t id;
  uint32_t mode;
  // Ids in the order of the announcements: first the setting that was written, then those whose
  // answers it may move.
  std::vector<uint32_t> heard;
};

class Dependents : public SettingsTest, public ::testing::WithParamInterface<DependentCase> {};

TEST_P(Dependents, ChangesThatMoveOtherSettingsAreToldForThemToo) {
  create();
  // The mode is set before the listener is registered, so its own announcement is not in the list.
  // It decides which settings depend on the sensor.
  m_settings->setValue(PROPERTY_MODE, GetParam().mode, PropertyScope::Persistent);
  RecordingListener listener;
  m_settings->addListener(&listener);
  m_settings->setValue(GetParam().id, 0, PropertyScope::SessionAndPersistentQuiet);
  EXPECT_EQ(listener.ids, GetParam().heard);
}

// Id 19, the video resolution, is told along with the video shoot mode, and with the sensor only
// in video mode; in photo mode the sensor's list ends with 7 instead. A setting without dependents
// is told alone.
INSTANTIATE_TEST_SUITE_P(
    Settings, Dependents,
    ::testing::Values(DependentCase{"PhotoScene", PROPERTY_PHOTO_SCENES, 0, {9, 10}},
                      DependentCase{"VideoScene", PROPERTY_VIDEO_SCENE, 1, {22, 24}},
                      DependentCase{"VideoShootMode", PROPERTY_VIDEO_SHOOT_MODE, 1, {23, 19}},
                      DependentCase{"SensorInPhotoMode", PROPERTY_SOURCE_CAMERA, 0, {30, 10, 12, 7}},
                      DependentCase{"SensorInVideoMode", PROPERTY_SOURCE_CAMERA, 1, {30, 24, 12, 19}},
                      DependentCase{"Plain", PROPERTY_GEN_SELF_TIMER, 0, {0}}),
    [](const auto& row) { return std::string(row.param.name); });

class SelfRemovingListener : public PropertyListener {
 public:
  Settings* settings = nullptr;
  int heard = 0;
  void onPropertyChanged(uint32_t) override {
    ++heard;
    // Calls back into the store from inside a notification, so the store must allow its listener
    // list to change while it is going through it.
    settings->removeListener(this);
  }
};

TEST_F(SettingsTest, ListenerMayLeaveWhileBeingTold) {
  create();
  SelfRemovingListener leaving;
  leaving.settings = m_settings.get();
  RecordingListener staying;
  m_settings->addListener(&leaving);
  m_settings->addListener(&staying);
  // One write makes two announcements, 9 and 10. The leaving listener hears only the first, and
  // the one registered behind it must miss neither.
  m_settings->setValue(PROPERTY_PHOTO_SCENES, 1, PropertyScope::SessionAndPersistentQuiet);
  EXPECT_EQ(leaving.heard, 1);
  EXPECT_EQ(staying.ids, (std::vector<uint32_t>{9, 10}));
}

// ---- Camera mapping ----

struct MappingCase {
  const char* name;
  // Some settings are passed on only in their own capture mode, so each row states the mode it
  // runs in.
  uint32_t mode;
  uint32_t id;
  uint32_t value;
  Calls calls;
};

class CameraMapping : public SettingsTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(CameraMapping, SettingBecomesTheseCameraCalls) {
  createWithCamera();
  // The quiet scope stores the mode without applying it; clearing the list afterwards leaves only
  // the calls of the line under test.
  m_settings->setValue(PROPERTY_MODE, GetParam().mode, PropertyScope::SessionAndPersistentQuiet);
  camera.calls.clear();
  m_settings->setPropertyToCamera(GetParam().id, GetParam().value);
  EXPECT_EQ(camera.calls, GetParam().calls);
}

// Values past a setting's range are dropped, not clamped: exposure 8 is sent and 9 is not. The
// ranges differ by setting, so light 2 is valid for photos but not for video. The document scene
// sends no white balance, unlike the night scene, and video scene 1 becomes camera scene 6.
INSTANTIATE_TEST_SUITE_P(
    Settings, CameraMapping,
    ::testing::Values(MappingCase{"PictureSize", 0, PROPERTY_PHOTO_PICTURE_SIZE, 0, {"setPhotoResolution(4)"}},
                      MappingCase{"PictureSizeOutOfRange", 0, PROPERTY_PHOTO_PICTURE_SIZE, 5, {}},
                      MappingCase{"LightAuto", 0, PROPERTY_PHOTO_LIGHT, 2, {"setFlashmode(1)"}},
                      MappingCase{"LightOff", 0, PROPERTY_PHOTO_LIGHT, 1, {"setFlashmode(0)"}},
                      MappingCase{"LightOutOfRange", 0, PROPERTY_PHOTO_LIGHT, 3, {}},
                      MappingCase{"VideoLightOutOfRange", 1, PROPERTY_VIDEO_LIGHT, 2, {}},
                      MappingCase{"WhiteBalanceSunny", 0, PROPERTY_PHOTO_WHITE_BALANCE, 3, {"setProperty(2,2)"}},
                      MappingCase{"PhotoWhiteBalanceInVideoMode", 1, PROPERTY_PHOTO_WHITE_BALANCE, 3, {}},
                      MappingCase{"VideoEffectSepia", 1, PROPERTY_VIDEO_EFFECT, 3, {"setProperty(10,4)"}},
                      MappingCase{"VideoEffectInPhotoMode", 0, PROPERTY_VIDEO_EFFECT, 3, {}},
                      MappingCase{"VideoResolutionQvga", 1, PROPERTY_VIDEO_RESOLUTION, 1, {"setVideoResolution(2)"}},
                      MappingCase{"DocumentSceneKeepsItsWhiteBalance", 0, PROPERTY_PHOTO_SCENES, 2, {"setScene(2)"}},
                      MappingCase{"NightScene", 0, PROPERTY_PHOTO_SCENES, 3, {"setScene(3)", "setProperty(2,1)"}},
                      MappingCase{"SceneOutOfRange", 0, PROPERTY_PHOTO_SCENES, 6, {}},
                      MappingCase{"VideoNightScene", 1, PROPERTY_VIDEO_SCENE, 1, {"setScene(6)"}},
                      MappingCase{"Exposure", 0, PROPERTY_EV, 8, {"setProperty(5,8)"}},
                      MappingCase{"ExposureOutOfRange", 0, PROPERTY_EV, 9, {}},
                      MappingCase{"NoMapping", 0, PROPERTY_PHOTO_QUALITY, 1, {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsTest, WithoutCameraNothingIsCalledAndNothingBreaks) {
  create();
  m_settings->setValue(PROPERTY_SOURCE_CAMERA, 1, PropertyScope::SessionAndPersistent);
  m_settings->applyAllToCamera();
  // No sensor was switched, so nothing is overridden.
  EXPECT_EQ(get(PROPERTY_PHOTO_PICTURE_SIZE), 0u);
  EXPECT_EQ(get(PROPERTY_SOURCE_CAMERA), 1u);
}

TEST_F(SettingsTest, GpsFollowsTheSetting) {
  createWithCamera();
  m_settings->setValue(PROPERTY_GEN_GPS, 1, PropertyScope::SessionAndPersistent);
  m_settings->setValue(PROPERTY_GEN_GPS, 0, PropertyScope::SessionAndPersistent);
  // The setting runs opposite to what its numbers suggest: 1 stops the controller and 0 starts it.
  EXPECT_EQ(gps.calls, (Calls{"stop", "start"}));
}

TEST_F(SettingsTest, FrontSensorOverridesWhatItCannotDo) {
  createWithCamera();
  m_settings->setValue(PROPERTY_PHOTO_PICTURE_SIZE, 1, PropertyScope::SessionAndPersistent);
  camera.viewfinderOpen = true;
  camera.calls.clear();
  m_settings->setPropertyToCamera(PROPERTY_SOURCE_CAMERA, 1);
  // The viewfinder is closed before the switch and opened after it. The 640 wide picture is
  // centred on the 800 wide screen: (800 - 640) / 2 = 80.
  EXPECT_EQ(camera.calls, (Calls{"CloseOverlayVF()", "selectSensor(1)", "OpenOverlayVF(0x0F000F,80,0,640,480)"}));
  // While the front sensor is in use, even reads of the preference answer the override. The
  // registry keeps the user's 1, which is what makes the way back possible.
  EXPECT_EQ(get(PROPERTY_PHOTO_PICTURE_SIZE), 4u);
  EXPECT_EQ(get(PROPERTY_PHOTO_LIGHT), 0u);
  EXPECT_EQ(stored(u"PROPERTY_PHOTO_PICTURE_SIZE"), 1u);
}

TEST_F(SettingsTest, BackOnTheMainSensorTheUsersSettingsReturn) {
  createWithCamera();
  m_settings->setValue(PROPERTY_PHOTO_PICTURE_SIZE, 1, PropertyScope::SessionAndPersistent);
  m_settings->setValue(PROPERTY_PHOTO_LIGHT, 1, PropertyScope::SessionAndPersistent);
  m_settings->setPropertyToCamera(PROPERTY_SOURCE_CAMERA, 1);
  // With widescreen the reopened viewfinder fills the whole 800 by 480 screen, starting at x = 0.
  camera.widescreen = true;
  camera.viewfinderOpen = true;
  camera.calls.clear();
  m_settings->setPropertyToCamera(PROPERTY_SOURCE_CAMERA, 0);
  // The user's picture size 1 and light 1 go out again as camera values 3 and 0, after the sensor
  // is selected and before the viewfinder opens.
  EXPECT_EQ(camera.calls, (Calls{"CloseOverlayVF()", "selectSensor(0)", "setPhotoResolution(3)", "setFlashmode(0)",
                                 "OpenOverlayVF(0x0F000F,0,0,800,480)"}));
  EXPECT_EQ(get(PROPERTY_PHOTO_PICTURE_SIZE), 1u);
}

TEST_F(SettingsTest, ApplyAllSkipsTheLightOfTheOtherMode) {
  createWithCamera();
  camera.calls.clear();
  m_settings->applyAllToCamera();
  // The calls follow the id order. White balance appears twice, once sent with the scene and once
  // for its own setting, while setFlashmode appears only once because the other mode's light is
  // skipped. The closing 5,4 is the default exposure.
  EXPECT_EQ(camera.calls,
            (Calls{"setPhotoResolution(4)", "setScene(0)", "setProperty(2,1)", "setFlashmode(1)", "setProperty(2,1)",
                   "setProperty(10,1)", "setVideoResolution(3)", "setProperty(5,4)"}));
  EXPECT_EQ(gps.calls, Calls{"start"});
}

// ---- Start-up and reset ----

TEST_F(SettingsTest, SessionStartKeepsOnlyWhatThePreferenceSaysToKeep) {
  create();
  m_settings->setValue(PROPERTY_PHOTO_SCENES, 6, PropertyScope::Persistent);
  // The session value is written directly because setValue cannot do it: for any id but the
  // exposure, a session write would overwrite the preference as well.
  writeDword(kSettingsKey, u"PROPERTY_SESSION_PHOTO_SCENES", 4);
  m_settings->setValue(PROPERTY_PHOTO_SHOOT_MODE, 1, PropertyScope::Persistent);
  writeDword(kSettingsKey, u"PROPERTY_SESSION_PHOTO_SHOOT_MODE", 0);
  RecordingListener listener;
  m_settings->addListener(&listener);

  m_settings->beginSettingsSession();
  // Preference 6 is no scene of its own but means to keep the last one, so 4 stays. The shoot mode
  // has no such preference set, and its 1 replaces the session's 0.
  EXPECT_EQ(stored(u"PROPERTY_SESSION_PHOTO_SCENES"), 4u);
  EXPECT_EQ(stored(u"PROPERTY_SESSION_PHOTO_SHOOT_MODE"), 1u);
  // The ten settings with a session value are told once each in id order, including the scene
  // whose value was kept.
  EXPECT_EQ(listener.ids, (std::vector<uint32_t>{9, 10, 11, 22, 23, 24, 31, 32, 33, 35}));
}

TEST_F(SettingsTest, SceneFocusComesBackWithoutAFreshStart) {
  create();
  m_settings->setValue(PROPERTY_PHOTO_SCENE_FOCUS, 3, PropertyScope::Persistent);
  // 4 stands for no scene focus in video. After the reload the video focus therefore answers the
  // user's own 1, while the photo focus answers the scene's 3.
  m_settings->setValue(PROPERTY_VIDEO_SCENE_FOCUS, 4, PropertyScope::Persistent);
  m_settings->setValue(PROPERTY_VIDEO_FOCUS, 1, PropertyScope::SessionAndPersistentQuiet);
  m_settings->reloadSceneFocus();
  EXPECT_EQ(get(PROPERTY_PHOTO_FOCUS, PropertyScope::Session), 3u);
  EXPECT_EQ(get(PROPERTY_VIDEO_FOCUS, PropertyScope::Session), 1u);
}

TEST_F(SettingsTest, ResetRestoresUserSettingsOnly) {
  createWithCamera();
  m_settings->setValue(PROPERTY_PHOTO_QUALITY, 2, PropertyScope::SessionAndPersistentQuiet);
  m_settings->setValue(PROPERTY_MAX_MMS_SIZE, 1000, PropertyScope::Persistent);
  m_settings->setValue(PROPERTY_MODE, 1, PropertyScope::Persistent);
  // Changes the session value alone, so the 4 expected later shows that a reset covers session
  // values too.
  m_settings->setValue(PROPERTY_EV, 8, PropertyScope::Session);
  m_settings->resetToDefaults(Settings::Apply::Yes);
  EXPECT_EQ(get(PROPERTY_PHOTO_QUALITY), 1u);
  EXPECT_EQ(get(PROPERTY_EV, PropertyScope::Session), 4u);
  // The message size and the capture mode are not user settings, so both keep what was written
  // above.
  EXPECT_EQ(get(PROPERTY_MAX_MMS_SIZE), 1000u);
  EXPECT_EQ(get(PROPERTY_MODE), 1u);
}

// A listener that reads back, from the registry, the stored preference of the setting announced to it.
class ReadingBackListener : public PropertyListener {
 public:
  // Each entry pairs the announced id with what the registry held at that moment, so a default
  // announced before it was stored would show up as the old value.
  std::vector<std::pair<uint32_t, DWORD>> seen;
  void onPropertyChanged(uint32_t id) override {
    if (id == PROPERTY_PHOTO_QUALITY) seen.emplace_back(id, stored(u"PROPERTY_PHOTO_QUALITY"));
    if (id == PROPERTY_VIDEO_RESOLUTION) seen.emplace_back(id, stored(u"PROPERTY_VIDEO_RESOLUTION"));
  }
};

TEST_F(SettingsTest, QuietResetStoresEachDefaultBeforeAnnouncingItInOrder) {
  create();
  m_settings->setValue(PROPERTY_PHOTO_QUALITY, 2, PropertyScope::SessionAndPersistentQuiet);
  m_settings->setValue(PROPERTY_VIDEO_RESOLUTION, 1, PropertyScope::SessionAndPersistentQuiet);
  m_settings->setValue(PROPERTY_EV, 8, PropertyScope::Session);
  ReadingBackListener reader;
  m_settings->addListener(&reader);
  // Without applying, the defaults may be collected and written in one go, but their announcements
  // must still come after that write.
  m_settings->resetToDefaults(Settings::Apply::No);
  m_settings->removeListener(&reader);
  ASSERT_GE(reader.seen.size(), 2u);
  // The picture quality (id 8) is announced before the video resolution (id 19), each with its default stored.
  EXPECT_EQ(reader.seen[0], (std::pair<uint32_t, DWORD>{PROPERTY_PHOTO_QUALITY, 1}));
  // The video resolution may be told more than once, as a change of the video shoot mode announces
  // it too. Each further entry must be this id and already show the default 0.
  for (size_t i = 1; i < reader.seen.size(); ++i)
    EXPECT_EQ(reader.seen[i], (std::pair<uint32_t, DWORD>{PROPERTY_VIDEO_RESOLUTION, 0})) << "announcement " << i;
  EXPECT_EQ(stored(u"PROPERTY_SESSION_EV"), 4u);
  EXPECT_EQ(get(PROPERTY_EV, PropertyScope::Session), 4u);
}

// ---- Optical joystick ----

struct JoystickCase {
  const char* name;
  bool present;
  DWORD before;
  DWORD after;
};

class OpticalJoystick : public SettingsTest, public ::testing::WithParamInterface<JoystickCase> {};

TEST_P(OpticalJoystick, OffWhileTheStoreLivesThenAsItWas) {
  // Seeded before create(), because the constructor saves the old value and then writes 1.
  if (GetParam().present) writeDword(kJoystickKey, u"DisableFunction", GetParam().before);
  create();
  DWORD during = 0;
  ASSERT_TRUE(readDword(kJoystickKey, u"DisableFunction", during));
  EXPECT_EQ(during, 1u);
  // Destroying the store runs the restoring step. The 0xFFFF set next differs from every expected
  // value, so a failed read is not mistaken for a restored one.
  m_settings.reset();
  DWORD after = 0xFFFF;
  ASSERT_TRUE(readDword(kJoystickKey, u"DisableFunction", after));
  EXPECT_EQ(after, GetParam().after);
}

// The old number is restored exactly, so 5 comes back as 5 and not as 1. A value that was missing
// is left behind as 0 and not deleted.
INSTANTIATE_TEST_SUITE_P(Settings, OpticalJoystick,
                         ::testing::Values(JoystickCase{"Enabled", true, 0, 0}, JoystickCase{"Disabled", true, 1, 1},
                                           JoystickCase{"OtherValue", true, 5, 5},
                                           JoystickCase{"Missing", false, 0, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Camera folders and the messaging client ----

TEST_F(SettingsTest, CameraDirectoryIsStoredWithItsTerminator) {
  create();
  EXPECT_TRUE(m_settings->setCameraDirectory(PROPERTY_INTERNAL_CAMERA_DIRECTORY, u"Kamera"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  WCHAR text[32] = {};
  DWORD type = 0;
  DWORD size = sizeof(text);
  EXPECT_EQ(RegQueryValueExW(key, u"PROPERTY_INTERNAL_CAMERA_DIRECTORY", nullptr, &type,
                             reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // "Kamera" has 6 characters, so 7 with the terminator, or 14 bytes.
  EXPECT_EQ(size, 7u * sizeof(WCHAR));
  EXPECT_EQ(std::u16string(text), u"Kamera");

  // Storing the same text again still answers true: the result says that the registry holds the
  // text, not that something changed.
  EXPECT_TRUE(m_settings->setCameraDirectory(PROPERTY_INTERNAL_CAMERA_DIRECTORY, u"Kamera"));
  // Only the two camera folders have an index, so 2 is refused, and so is a null text.
  EXPECT_FALSE(m_settings->setCameraDirectory(2, u"DCIM"));
  EXPECT_FALSE(m_settings->setCameraDirectory(PROPERTY_EXTERNAL_CAMERA_DIRECTORY, nullptr));
}

TEST_F(SettingsTest, MessagingLimitsComeFromTheActiveProfile) {
  create();
  EXPECT_EQ(m_settings->getMmsClientLimit(0), 0u);
  EXPECT_EQ(m_settings->getMmsClientLimit(1), 0u);
  // The messaging client's own values, as a phone with it installed holds them.
  writeDword(u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\Capture", u"VideoFileRatio", 95);
  // This text names the subkey of the active profile, under which the next three values are
  // written.
  writeText(u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1", u"DefaultSetting", u"Operator");
  writeDword(u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1\\MMSCSetting\\Operator", u"WapType", 1);
  writeDword(u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1\\MMSCSetting\\Operator", u"WAP1SendDefaultSize", 102400);
  writeDword(u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1\\MMSCSetting\\Operator", u"WAP2SendDefaultSize", 307200);
  EXPECT_EQ(m_settings->getMmsClientLimit(0), 95u);
  // WapType 1 selects the WAP2 size, 307200. After it is set to 0 the next call gives the WAP1
  // size, 102400, so the values are read anew and not remembered.
  EXPECT_EQ(m_settings->getMmsClientLimit(1), 307200u);
  writeDword(u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1\\MMSCSetting\\Operator", u"WapType", 0);
  EXPECT_EQ(m_settings->getMmsClientLimit(1), 102400u);
  // No profile of this name exists, so the limit is 0 and not that of the profile used before.
  writeText(u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1", u"DefaultSetting", u"Elsewhere");
  EXPECT_EQ(m_settings->getMmsClientLimit(1), 0u);
  EXPECT_EQ(m_settings->getMmsClientLimit(2), 0u);
}

TEST(SettingsSingleton, CreateInstanceDestroy) {
  // Runs without the fixture and needs the singleton to be absent at the start; it destroys it at
  // the end for the same reason.
  EXPECT_EQ(Settings_Instance(), nullptr);
  Settings* made = Settings_Create();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Settings_Instance(), made);
  // A second create returns the existing object, so one destroy is enough to take it away.
  EXPECT_EQ(Settings_Create(), made);
  Settings_Destroy();
  EXPECT_EQ(Settings_Instance(), nullptr);
}

}  // namespace
