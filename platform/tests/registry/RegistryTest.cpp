/*
 * Exercises the registry API against a store that starts empty for each test: value types, buffer
 * sizes, name matching, deletion, batch writes, seeding and damaged stores. The Registry fixture
 * creates one Camera key under HKEY_LOCAL_MACHINE and keeps it open in m_key, and most tests write
 * through that handle and read back through it or through a second one. Some tests go beneath the
 * API and look at registry.db with stat or SQLite directly. The damaged-store tests use a fixture
 * without that key, since they must plant their own file before the first registry call.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "RegistryFixture.h"
#include "registry/Registry.h"

namespace {

// Builds the raw bytes of a UTF-16 string, two per unit. c_str() has a zero unit after the text,
// so copying one extra unit stays in range. For example, "DCIM" gives 8 bytes without the
// terminator and 10 with it.
std::vector<BYTE> bytesOf(const std::u16string& text, bool withTerminator) {
  size_t size = (text.size() + (withTerminator ? 1 : 0)) * 2;
  std::vector<BYTE> bytes(size);
  std::memcpy(bytes.data(), text.c_str(), size);
  return bytes;
}

class Registry : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pelmora\\Camera", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &m_key, &disposition),
              ERROR_SUCCESS);
    // The folder was emptied just before, so any other disposition would mean that state leaked in
    // from an earlier run.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  }
  void TearDown() override {
    if (m_key) RegCloseKey(m_key);
    RegistryFixture::TearDown();
  }

  HKEY m_key = nullptr;
};

TEST_F(Registry, ANewDeviceFolderAndItsStoreAreTheOwnersAlone) {
  const DWORD value = 7;
  ASSERT_EQ(RegSetValueExW(m_key, u"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  struct stat info {};
  ASSERT_EQ(::stat(m_root.c_str(), &info), 0);
  // The folder must have exactly mode 0700, while the files below need only have no group or other
  // bits, so 0600 passes.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  for (const char* name : {"registry.db", "registry.db-wal", "registry.db-shm"}) {
    const std::filesystem::path file = m_root / name;
    // SQLite's -wal and -shm companions need not exist at this moment, so a missing one is
    // skipped. The check after the loop makes sure the main file was there to be examined.
    if (!std::filesystem::exists(file)) continue;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << name << " is open to others: " << std::oct << (info.st_mode & 0777);
  }
  EXPECT_TRUE(std::filesystem::exists(m_root / "registry.db"));
}

struct TypeCase {
  const char* name;
  DWORD type;
  std::vector<BYTE> data;
};

class RegistryTypes : public Registry, public testing::WithParamInterface<TypeCase> {};

TEST_P(RegistryTypes, ValueReadsBackAsStored) {
  const TypeCase& c = GetParam();
  ASSERT_EQ(RegSetValueExW(m_key, u"Value", 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
            ERROR_SUCCESS);
  // The odd starting type shows that the call really writes the type. Passing null data asks for
  // the type and size alone, and that size then sets the buffer for the second query.
  DWORD type = 0xdeadbeef, size = 0;
  ASSERT_EQ(RegQueryValueExW(m_key, u"Value", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, c.type);
  EXPECT_EQ(size, c.data.size());
  // For EmptyBinary the size is 0 and back.data() may be null, yet the second query must still
  // succeed.
  std::vector<BYTE> back(size);
  ASSERT_EQ(RegQueryValueExW(m_key, u"Value", nullptr, &type, back.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(back, c.data);
}

// The MultiString text is built with an explicit length of 8, because a plain literal would stop
// at the first embedded zero. With its final terminator it is 9 units, or 18 bytes. The case names
// become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Types, RegistryTypes,
    testing::Values(TypeCase{"Dword", REG_DWORD, {0x02, 0x00, 0x00, 0x00}},
                    TypeCase{"StringWithTerminator", REG_SZ, bytesOf(u"\\My Documents", true)},
                    TypeCase{"StringWithoutTerminator", REG_SZ, bytesOf(u"Camera", false)},
                    TypeCase{"Binary", REG_BINARY, {0x00, 0xFF, 0x10, 0x00, 0x7F}},
                    TypeCase{"MultiString", REG_MULTI_SZ, bytesOf(std::u16string(u"one\0two\0", 8), true)},
                    TypeCase{"EmptyBinary", REG_BINARY, {}}),
    [](const testing::TestParamInfo<TypeCase>& info) { return info.param.name; });

TEST_F(Registry, StringWithoutTerminatorGetsOneWhenTheBufferHasRoom) {
  std::vector<BYTE> stored = bytesOf(u"DCIM", false);
  ASSERT_EQ(RegSetValueExW(m_key, u"Dir", 0, REG_SZ, stored.data(), 8), ERROR_SUCCESS);
  WCHAR buffer[255];
  // The filler leaves no zero units in the buffer, so a terminator found after the text must have
  // been written by the query.
  std::memset(buffer, 0xAB, sizeof buffer);
  DWORD size = 510;
  ASSERT_EQ(RegQueryValueExW(m_key, u"Dir", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  // The added terminator is not counted: the size stays at the 8 bytes that were stored.
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::u16string(buffer), u"DCIM");
}

TEST_F(Registry, StringWithoutTerminatorInAnExactBufferWritesNothingPastIt) {
  std::vector<BYTE> stored = bytesOf(u"DCIM", false);
  ASSERT_EQ(RegSetValueExW(m_key, u"Dir", 0, REG_SZ, stored.data(), 8), ERROR_SUCCESS);
  BYTE buffer[10];
  std::memset(buffer, 0xAB, sizeof buffer);
  // Claims 8 of the 10 bytes, leaving no room for a terminator. The last two bytes act as guards
  // that must keep their filler.
  DWORD size = 8;
  ASSERT_EQ(RegQueryValueExW(m_key, u"Dir", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::memcmp(buffer, stored.data(), 8), 0);
  EXPECT_EQ(buffer[8], 0xAB);
  EXPECT_EQ(buffer[9], 0xAB);
}

TEST_F(Registry, TooSmallBufferGivesMoreDataAndTheNeededSize) {
  std::vector<BYTE> stored = bytesOf(u"a rather long folder name", true);
  ASSERT_EQ(RegSetValueExW(m_key, u"Long", 0, REG_SZ, stored.data(), static_cast<DWORD>(stored.size())),
            ERROR_SUCCESS);
  BYTE buffer[8];
  std::memset(buffer, 0xAB, sizeof buffer);
  DWORD size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExW(m_key, u"Long", nullptr, nullptr, buffer, &size), ERROR_MORE_DATA);
  // The text has 25 characters plus a terminator, so the size must come back as 52 although the
  // buffer holds 8. A caller can allocate that much and ask again.
  EXPECT_EQ(size, stored.size());
}

TEST_F(Registry, DataWithoutSizeIsRefused) {
  DWORD value = 1;
  ASSERT_EQ(RegSetValueExW(m_key, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_SUCCESS);
  // Without a size the call cannot know how much room the buffer has, so it must refuse rather
  // than write.
  EXPECT_EQ(RegQueryValueExW(m_key, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), nullptr),
            ERROR_INVALID_PARAMETER);
}

struct MissingCase {
  const char* name;
  const char16_t* subKey;
  const char16_t* value;
};

class RegistryMissing : public Registry, public testing::WithParamInterface<MissingCase> {};

// The error may come from either step: a missing key fails at the open, a missing value at the
// query. rc carries whichever result came last into the final check.
TEST_P(RegistryMissing, GivesFileNotFound) {
  const MissingCase& c = GetParam();
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, c.subKey, 0, KEY_READ, &key);
  if (rc == ERROR_SUCCESS) {
    DWORD type = 0xdeadbeef, size = 4;
    DWORD data = 0;
    // A null value name asks for the key's default value, which the fixture never sets.
    rc = RegQueryValueExW(key, c.value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    // A failed query must leave the caller's type untouched.
    EXPECT_EQ(type, 0xdeadbeefu);
    RegCloseKey(key);
  }
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryMissing,
                         testing::Values(MissingCase{"MissingKey", u"Software\\Nobody", u"X"},
                                         MissingCase{"MissingSubKeyOfExisting", u"Software\\Pelmora\\Nope", u"X"},
                                         MissingCase{"MissingValue", u"Software\\Pelmora\\Camera", u"Nothing"},
                                         MissingCase{"MissingDefaultValue", u"Software\\Pelmora\\Camera", nullptr}),
                         [](const testing::TestParamInfo<MissingCase>& info) { return info.param.name; });

TEST_F(Registry, KeyAndValueNamesIgnoreCaseAndKeepTheirs) {
  DWORD value = 7;
  ASSERT_EQ(RegSetValueExW(m_key, u"PROPERTY_Mode", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4),
            ERROR_SUCCESS);
  HKEY other = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\pelmora\\CAMERA", 0, KEY_READ, &other), ERROR_SUCCESS);
  DWORD back = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(other, u"property_mode", nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(back, 7u);
  WCHAR name[64];
  DWORD nameLength = 64;
  // The length goes in as the buffer's capacity in characters and comes back as the name's length
  // without a terminator. Enumeration returns the spelling used at creation, not the one used for
  // the lookup.
  ASSERT_EQ(RegEnumValueW(other, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, nameLength), u"PROPERTY_Mode");
  RegCloseKey(other);

  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\PELMORA", 0, KEY_READ, &parent), ERROR_SUCCESS);
  // The previous call left the length of the last name here, so the capacity must be restored
  // before each enumeration.
  nameLength = 64;
  ASSERT_EQ(RegEnumKeyExW(parent, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, nameLength), u"Camera");
  nameLength = 64;
  // Camera is the one subkey at index 0, so index 1 is past the end.
  EXPECT_EQ(RegEnumKeyExW(parent, 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(parent);
}

TEST_F(Registry, CreatingAnExistingKeyReportsOpened) {
  HKEY again = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\pelmora\\camera", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &again, &disposition),
            ERROR_SUCCESS);
  // The path differs from the fixture's in case alone, so it must find that key instead of making
  // a second one.
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(again);
}

TEST_F(Registry, RootsAreSeparate) {
  DWORD value = 1;
  HKEY user = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, 0, nullptr, &user, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(user, u"Volume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_SUCCESS);
  RegCloseKey(user);
  HKEY machine = nullptr;
  // The same path was created under HKEY_CURRENT_USER, so finding it under another root would mean
  // the roots share their keys.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"ControlPanel\\Volume", 0, 0, &machine), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"ControlPanel\\Volume", 0, 0, &machine), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DefaultValueUnderALeadingBackslashPath) {
  HKEY clsid = nullptr;
  // The leading backslash is ignored: the key is opened again further down without it, and with
  // the GUID's letters in lower case.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"\\CLSID\\{0C1173F9-B1A9-483b-9F1C-EA5A1E1241E5}", 0, nullptr, 0, 0,
                            nullptr, &clsid, nullptr),
            ERROR_SUCCESS);
  std::vector<BYTE> text = bytesOf(u"Camera Extension", true);
  // A null name writes the key's default value.
  ASSERT_EQ(RegSetValueExW(clsid, nullptr, 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())), ERROR_SUCCESS);
  RegCloseKey(clsid);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{0c1173f9-b1a9-483b-9f1c-ea5a1e1241e5}", 0, 0, &clsid),
            ERROR_SUCCESS);
  WCHAR buffer[64];
  DWORD size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExW(clsid, u"", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(buffer), u"Camera Extension");
  RegCloseKey(clsid);
}

TEST_F(Registry, DeletingAKeyRemovesItsSubKeysAndValues) {
  HKEY child = nullptr;
  // Creates two levels in one call, so the delete below has a nested key and a value to take
  // along.
  ASSERT_EQ(RegCreateKeyExW(m_key, u"Session\\Deep", 0, nullptr, 0, 0, nullptr, &child, nullptr), ERROR_SUCCESS);
  DWORD value = 3;
  ASSERT_EQ(RegSetValueExW(child, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_SUCCESS);
  RegCloseKey(child);
  // Deletes by full path from the root, while the checks that follow look relative to m_key. Both
  // routes must agree that the keys are gone.
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Pelmora\\Camera\\Session"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(m_key, u"Session\\Deep", 0, 0, &child), ERROR_FILE_NOT_FOUND);
  // Session was removed itself, not just emptied, so a second delete finds nothing.
  EXPECT_EQ(RegDeleteKeyW(m_key, u"Session"), ERROR_FILE_NOT_FOUND);
  EXPECT_NE(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_SUCCESS);
}

TEST_F(Registry, WritingIntoADeletedKeyFails) {
  HKEY child = nullptr;
  ASSERT_EQ(RegCreateKeyExW(m_key, u"Gone", 0, nullptr, 0, 0, nullptr, &child, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyW(m_key, u"Gone"), ERROR_SUCCESS);
  DWORD value = 1;
  // The handle is still open but its key is gone. The write must report that instead of quietly
  // bringing the key back.
  EXPECT_EQ(RegSetValueExW(child, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_KEY_DELETED);
  RegCloseKey(child);
}

// Folds a missing value, a wrong type and a wrong size into the marker 0xDEADBEEF, so a test can
// compare in one step. A stored value equal to the marker could not be told from a failure.
DWORD readDword(HKEY key, const char16_t* name) {
  DWORD value = 0xDEADBEEF, size = 4, type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != 4)
    return 0xDEADBEEF;
  return value;
}

TEST_F(Registry, ValuesWrittenTogetherReadBackAndTheLaterOfARepeatedNameWins) {
  const DWORD one = 1, two = 2, three = 3;
  const char16_t text[] = u"fine";
  // "One" and "ONE" name the same value because case is ignored, so the four entries leave three
  // values, and the last write of 3 replaces the 1.
  const REGVALUEENTRYW entries[] = {{u"One", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4},
                                    {u"Two", REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4},
                                    {u"Text", REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text},
                                    {u"ONE", REG_DWORD, reinterpret_cast<const BYTE*>(&three), 4}};
  ASSERT_EQ(RegSetValuesW(m_key, entries, 4), ERROR_SUCCESS);
  EXPECT_EQ(readDword(m_key, u"one"), 3u);
  EXPECT_EQ(readDword(m_key, u"Two"), 2u);
  char16_t back[8] = {};
  DWORD size = sizeof back, type = 0;
  ASSERT_EQ(RegQueryValueExW(m_key, u"Text", nullptr, &type, reinterpret_cast<BYTE*>(back), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::u16string(back), u"fine");
  // Another connection to the store (as another process would have) sees them all.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((m_root / "registry.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM vals", -1, &count, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  // The store began empty and the fixture creates a key but no values, so the rows are One, Two
  // and Text. A count of 4 would mean that the repeated name got a row of its own.
  EXPECT_EQ(sqlite3_column_int(count, 0), 3);
  sqlite3_finalize(count);
  sqlite3_close(db);
}

TEST_F(Registry, AFaultyEntryOrADeletedKeyWritesNoneOfTheValues) {
  const DWORD one = 1;
  // The first entry is valid; the second claims 4 bytes but has no data. The batch is all or
  // nothing, so First must not appear either.
  const REGVALUEENTRYW faulty[] = {{u"First", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4},
                                   {u"Second", REG_BINARY, nullptr, 4}};
  EXPECT_EQ(RegSetValuesW(m_key, faulty, 2), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(readDword(m_key, u"First"), 0xDEADBEEF);
  EXPECT_EQ(RegSetValuesW(m_key, nullptr, 1), ERROR_INVALID_PARAMETER);
  // A null array is acceptable when the count is 0, while a count of 1 promises an entry that is
  // not there.
  EXPECT_EQ(RegSetValuesW(m_key, nullptr, 0), ERROR_SUCCESS);

  HKEY child = nullptr;
  ASSERT_EQ(RegCreateKeyExW(m_key, u"Gone", 0, nullptr, 0, 0, nullptr, &child, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyW(m_key, u"Gone"), ERROR_SUCCESS);
  // A count of 1 passes just the valid first entry, so the error can come from the deleted key
  // alone.
  EXPECT_EQ(RegSetValuesW(child, faulty, 1), ERROR_KEY_DELETED);
  // The key is checked even when there is nothing to write.
  EXPECT_EQ(RegSetValuesW(child, nullptr, 0), ERROR_KEY_DELETED);
  RegCloseKey(child);
}

TEST_F(Registry, SeedingAddsTheMissingFactoryValuesAndLeavesTheOthersAlone) {
  HKEY backlight = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\BackLight", 0, nullptr, 0, 0, nullptr, &backlight,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD mine = 3;
  // Stored before seeding, to stand for a setting that the user has already changed.
  ASSERT_EQ(RegSetValueExW(backlight, u"Brightness", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mine), 4),
            ERROR_SUCCESS);
  ASSERT_EQ(platform::seedPhoneRegistry(), ERROR_SUCCESS);
  // The 3 written above must survive, while ACBrightness, which was missing from the same key, is
  // filled in with 10. Seeding therefore decides value by value, not key by key.
  EXPECT_EQ(readDword(backlight, u"Brightness"), 3u);
  EXPECT_EQ(readDword(backlight, u"ACBrightness"), 10u);
  RegCloseKey(backlight);
  HKEY operatorKey = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1\\MMSCSetting\\Operator",
                          0, KEY_READ, &operatorKey),
            ERROR_SUCCESS);
  EXPECT_EQ(readDword(operatorKey, u"WAP2SendDefaultSize"), 307200u);
  RegCloseKey(operatorKey);
  auto folder = platform::registryReadString(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory",
                                             u"Folder");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, u"Storage Card");
  // Seeding again changes nothing.
  ASSERT_EQ(platform::seedPhoneRegistry(), ERROR_SUCCESS);
  // Compares whole optionals, so a value that vanished on the second seeding would fail here as
  // well as a changed one.
  EXPECT_EQ(platform::registryReadString(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory",
                                         u"Folder"),
            folder);
}

TEST_F(Registry, DeletingAValue) {
  DWORD value = 1;
  ASSERT_EQ(RegSetValueExW(m_key, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_SUCCESS);
  // Deletes through the other case of the name. The next call uses the original spelling and must
  // find nothing, which shows that both meant the same value.
  EXPECT_EQ(RegDeleteValueW(m_key, u"v"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(m_key, u"V"), ERROR_FILE_NOT_FOUND);
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExW(m_key, u"V", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ClosedAndUnknownHandlesAreRefused) {
  HKEY key = nullptr;
  // Software exists because creating the fixture's key also created its parents.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, 0, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A closed handle must be recognised as such, both by a second close and by a query.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"X", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, OversizedValueIsRefused) {
  // This is 1048577 bytes, one more than 1 MiB. The test shows that this size is refused; it does
  // not try a value of exactly 1 MiB.
  std::vector<BYTE> huge(1024 * 1024 + 1);
  EXPECT_EQ(RegSetValueExW(m_key, u"Huge", 0, REG_BINARY, huge.data(), static_cast<DWORD>(huge.size())),
            ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, GetDwordAnswersHresults) {
  DWORD value = 5;
  HKEY volume = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, 0, nullptr, &volume, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(volume, u"Volume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_SUCCESS);
  std::vector<BYTE> text = bytesOf(u"5", true);
  ASSERT_EQ(RegSetValueExW(volume, u"Text", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())), ERROR_SUCCESS);
  RegCloseKey(volume);

  DWORD read = 0;
  EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, u"ControlPanel\\Volume", u"Volume", &read), S_OK);
  EXPECT_EQ(read, 5u);
  EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, u"ControlPanel\\Volume", u"Missing", &read),
            static_cast<HRESULT>(0x80070002u));
  EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, u"ControlPanel\\Nowhere", u"Volume", &read),
            static_cast<HRESULT>(0x80070002u));
  // The value exists but is a string. It is refused for its type, not converted to the number 5.
  EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, u"ControlPanel\\Volume", u"Text", &read), E_INVALIDARG);
  // The key New does not exist yet, so the setter has to create it as well as the value.
  EXPECT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"ControlPanel\\New", u"Volume", 9), S_OK);
  EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, u"ControlPanel\\New", u"Volume", &read), S_OK);
  EXPECT_EQ(read, 9u);
}

// Builds on RegistryFixture rather than Registry, whose SetUp would create a working store before
// the test could plant a bad one.
class RegistryDamaged : public RegistryFixture {};

TEST_F(RegistryDamaged, AFileThatIsNotADatabaseGivesAnError) {
  // The temporary stream is closed at the end of the statement, so the whole file is on disk
  // before the registry opens it. Its 4096 identical bytes lack the header that SQLite expects.
  std::ofstream(m_root / "registry.db", std::ios::binary) << std::string(4096, '\x5a');
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_BADDB);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, 0, &key), ERROR_BADDB);
  DWORD value = 0;
  // The helper must pass the store's error on, so that damage is not mistaken for a missing value.
  EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"Software", u"X", &value), HRESULT_FROM_WIN32(ERROR_BADDB));
}

TEST_F(RegistryDamaged, ADatabaseOfAnotherShapeGivesAnError) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((m_root / "registry.db").c_str(), &db), SQLITE_OK);
  // This is a valid SQLite file, so opening it works. The trouble is a keys table with one
  // unrelated column, which must be reported as a bad database too.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE keys(something); INSERT INTO keys VALUES(1);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Closing the connection first leaves the registry as the sole user of the file, so a lock held
  // here cannot be the cause of the error.
  sqlite3_close(db);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_BADDB);
}

}  // namespace
