// The setup library as the installer sees it: loaded by name, its four functions called in order.
#include <windows.h>

#include <ostream>

#include <string>

#include "platform/device.h"
#include "platform/setup.h"
#include "testsupport/TestDevice.h"

namespace {

// Registered during static initialisation, so the device folder is in place before a test runs.
// The test framework takes ownership of the environment, and nothing here deletes it.
const auto* const s_device = testing::AddGlobalTestEnvironment(new testsupport::DeviceFolder("cabhook"));

// These three names must match the literals in the setup library. With a different spelling the
// tests would look at a value that Install_Exit does not write.
constexpr const WCHAR* kKey = u"Software\\Pelmora\\Camera";
constexpr const WCHAR* kInternal = u"PROPERTY_INTERNAL_CAMERA_DIRECTORY";
constexpr const WCHAR* kExternal = u"PROPERTY_EXTERNAL_CAMERA_DIRECTORY";

// A missing key and a missing value both leave `present` false, which keeps them apart from a
// value stored with no units at all.
struct Stored {
  bool present = false;
  DWORD type = 0;
  std::u16string bytes;  // the stored units, terminator included when it was stored
};

// Takes the length from the query and not from a terminator, so the result shows whether one was
// stored: "Camera" comes back as 7 units with it and 6 without. A value longer than 1024 units
// would be reported as not present; the longest one stored here has 401.
Stored read(const WCHAR* name) {
  Stored out;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  WCHAR buffer[1024] = {};
  DWORD size = sizeof buffer;
  if (RegQueryValueExW(key, name, nullptr, &out.type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS) {
    out.present = true;
    out.bytes.assign(buffer, size / sizeof(WCHAR));
  }
  RegCloseKey(key);
  return out;
}

// Writes exactly the given units and adds no terminator, so a test can plant an unterminated
// value. A failed assertion leaves only this function, and the calling test goes on.
void store(const WCHAR* name, const std::u16string& units, DWORD type = REG_SZ) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(units.data()),
                           static_cast<DWORD>(units.size() * sizeof(WCHAR))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The zero is appended as a counted one-unit string, because appending a literal that holds only a
// zero would add nothing.
std::u16string terminated(const std::u16string& text) { return text + std::u16string(1, u'\0'); }

// Each test starts without the settings key, on an English device and with the library loaded by
// name. The function pointers are valid only until TearDown frees the module.
class CabhookTest : public testing::Test {
 protected:
  void SetUp() override {
    // All tests share one device folder, so values of an earlier test must go. The result is
    // ignored because the key may not exist yet.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
    platform::DeviceState::instance().setUiLanguage(0x0409);
    module = LoadLibraryW(u"Cabhook");
    ASSERT_NE(module, nullptr) << GetLastError();
    installInit = reinterpret_cast<InstallInitFunction>(GetProcAddressW(module, u"Install_Init"));
    installExit = reinterpret_cast<InstallExitFunction>(GetProcAddressW(module, u"Install_Exit"));
    uninstallInit = reinterpret_cast<UninstallInitFunction>(GetProcAddressW(module, u"Uninstall_Init"));
    uninstallExit = reinterpret_cast<UninstallExitFunction>(GetProcAddressW(module, u"Uninstall_Exit"));
    // A failed assertion in SetUp skips the test body but still runs TearDown, which is why that
    // checks `module` before freeing it.
    ASSERT_TRUE(installInit && installExit && uninstallInit && uninstallExit);
  }
  void TearDown() override {
    if (module) FreeLibrary(module);
  }
  int install() { return installExit(nullptr, u"\\Program Files\\TaveloCamera", 0, 0, 0, 0, 0); }

  HMODULE module = nullptr;
  InstallInitFunction installInit = nullptr;
  InstallExitFunction installExit = nullptr;
  UninstallInitFunction uninstallInit = nullptr;
  UninstallExitFunction uninstallExit = nullptr;
};

// The two absence checks stand between the three do-nothing calls and the install. Moved below
// install(), they could no longer show that those calls write nothing.
TEST_F(CabhookTest, OnlyInstallExitWritesAnything) {
  EXPECT_EQ(installInit(nullptr, TRUE, FALSE, u"\\Program Files\\TaveloCamera"), codeINSTALL_INIT_CONTINUE);
  EXPECT_EQ(uninstallInit(nullptr, u"\\Program Files\\TaveloCamera"), codeUNINSTALL_INIT_CONTINUE);
  EXPECT_EQ(uninstallExit(nullptr), codeUNINSTALL_EXIT_DONE);
  EXPECT_FALSE(read(kInternal).present);
  EXPECT_FALSE(read(kExternal).present);
  EXPECT_EQ(install(), codeINSTALL_EXIT_DONE);
  EXPECT_EQ(read(kInternal).bytes, terminated(u"Camera"));
  EXPECT_EQ(read(kExternal).bytes, terminated(u"DCIM"));
  EXPECT_EQ(read(kExternal).type, static_cast<DWORD>(REG_SZ));
}

struct LanguageRow {
  const char* name;
  uint16_t language;
  const char16_t* word;
};
void PrintTo(const LanguageRow& row, std::ostream* out) { *out << row.name; }

class CabhookLanguageTest : public CabhookTest, public testing::WithParamInterface<LanguageRow> {};

// Changes the language after SetUp has chosen English and before installing, since Install_Exit
// asks for it during the call. The card folder stays "DCIM" in every row.
TEST_P(CabhookLanguageTest, FirstInstallWritesTheWordOfTheLanguage) {
  platform::DeviceState::instance().setUiLanguage(GetParam().language);
  install();
  EXPECT_EQ(read(kInternal).bytes, terminated(GetParam().word));
  EXPECT_EQ(read(kExternal).bytes, terminated(u"DCIM"));
}

// The two Chinese rows, and the two Portuguese ones, share a primary language and differ only in
// the sublanguage: 0x0416 and 0x0816 both have the primary part 0x16. A lookup by primary language
// alone would fail one row of each pair.
INSTANTIATE_TEST_SUITE_P(Languages, CabhookLanguageTest,
                         testing::Values(LanguageRow{"German", 0x0407, u"Kamera"},
                                         LanguageRow{"SimplifiedChinese", 0x0804, u"相机"},
                                         LanguageRow{"TraditionalChinese", 0x0404, u"相機"},
                                         LanguageRow{"BrazilianPortuguese", 0x0416, u"Câmera"},
                                         LanguageRow{"Portuguese", 0x0816, u"Câmara"},
                                         LanguageRow{"Russian", 0x0419, u"Камера"},
                                         LanguageRow{"Turkish", 0x041F, u"Camera"}),
                         [](const auto& info) { return std::string(info.param.name); });

// What is already stored, and what the value holds after installing on an English device.
struct SeedRow {
  const char* name;
  std::u16string stored;  // the exact units stored
  DWORD type;
  std::u16string after;  // the exact units expected afterwards
};
void PrintTo(const SeedRow& row, std::ostream* out) { *out << row.name; }

class CabhookSeedTest : public CabhookTest, public testing::WithParamInterface<SeedRow> {};

// An unneeded write shows up in the row without a terminator: rewriting "Camera" would turn its 6
// stored units into 7.
TEST_P(CabhookSeedTest, ValueIsWrittenOnlyWhenMissingOrDifferent) {
  store(kInternal, GetParam().stored, GetParam().type);
  install();
  Stored after = read(kInternal);
  EXPECT_EQ(after.bytes, GetParam().after);
  // A value left alone keeps its type as well.
  if (GetParam().after == GetParam().stored) {
    EXPECT_EQ(after.type, GetParam().type);
  }
}

// The length rows sit on both sides of the library's 510-byte query. 254 units and a terminator
// make 510 bytes, so the value is read, found different and replaced; 255 and a terminator make
// 512, the query fails and the value stays.
INSTANTIATE_TEST_SUITE_P(
    Existing, CabhookSeedTest,
    testing::Values(
        // The same text stays as it was stored, even without its terminator: it is not written again.
        SeedRow{"SameText", terminated(u"Camera"), REG_SZ, terminated(u"Camera")},
        SeedRow{"SameTextWithoutTerminator", u"Camera", REG_SZ, u"Camera"},
        SeedRow{"UserFolderIsReset", terminated(u"Holiday"), REG_SZ, terminated(u"Camera")},
        // A longer text that begins with the default is another text.
        SeedRow{"LongerTextWithoutTerminator", u"CameraRoll", REG_SZ, terminated(u"Camera")},
        SeedRow{"EmptyText", u"", REG_SZ, terminated(u"Camera")},
        SeedRow{"LongestThatFits", terminated(std::u16string(254, u'x')), REG_SZ, terminated(u"Camera")},
        SeedRow{"TooLongForTheBuffer", terminated(std::u16string(255, u'x')), REG_SZ,
                terminated(std::u16string(255, u'x'))},
        SeedRow{"FarTooLong", terminated(std::u16string(400, u'y')), REG_SZ, terminated(std::u16string(400, u'y'))}),
    [](const auto& info) { return std::string(info.param.name); });

// Each value is compared and rewritten separately, so both are changed before the second install.
TEST_F(CabhookTest, ReinstallAfterTheUserChangedBothFoldersRewritesBoth) {
  install();
  store(kInternal, terminated(u"Mine"));
  store(kExternal, terminated(u"PICS"));
  install();
  EXPECT_EQ(read(kInternal).bytes, terminated(u"Camera"));
  EXPECT_EQ(read(kExternal).bytes, terminated(u"DCIM"));
}

}  // namespace
