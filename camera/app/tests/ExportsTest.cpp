// The library's exports as another program sees them: loaded by name, called through the C entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/Device.h"

namespace {

using CaptureEntry = HRESULT (*)(SHCAMERACAPTURE*);
using InitializeEntry = HWND (*)(void*, HWND);
using ReleaseEntry = DWORD (*)(DWORD);
using ScreenshotEntry = HRESULT (*)();
using OptionsEntry = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// Loads the library once per test suite and gives the tests typed access to its exports. The
// parameterized fixtures below inherit the static set-up, so each of their suites loads and frees
// the library again through the same s_library.
class ExportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("DEVICE_DISPLAY", "none", 1);
    // The process id in the folder name keeps test programs running side by side out of each
    // other's files.
    auto root = std::filesystem::temp_directory_path() / ("tavelo-exports-" + std::to_string(getpid()));
    // The device root is set before LoadLibraryW, so code that runs while the library loads
    // already sees the test folder.
    platform::setDeviceRootForTesting(root);
    std::filesystem::create_directories(root / "root" / "My Documents" / "Folder");
    std::ofstream(root / "root" / "My Documents" / "file.txt") << "not a folder";
    s_library = LoadLibraryW(u"TaveloCamera");
  }
  static void TearDownTestSuite() {
    if (s_library) FreeLibrary(s_library);
    s_library = nullptr;
  }
  // A fatal failure here skips the test body, which would otherwise look up exports through a null
  // handle.
  void SetUp() override { ASSERT_NE(s_library, nullptr) << "error " << GetLastError(); }

  // The launcher's record with the library's own handle at offset 608.
  static std::vector<unsigned char> launcherRecord() {
    std::vector<unsigned char> record(640, 0);
    // With 8-byte handles this fills bytes 608 to 615 of the 640; the rest of the record stays
    // zero.
    std::memcpy(record.data() + 608, &s_library, sizeof s_library);
    return record;
  }

  template <class T>
  static T entry(const char16_t* name) {
    // The cast checks nothing, so T has to match the signature of the export that is named.
    return reinterpret_cast<T>(GetProcAddressW(s_library, name));
  }

  static HMODULE s_library;
};

HMODULE ExportsTest::s_library = nullptr;

TEST_F(ExportsTest, AllSixExportsAreThereByName) {
  for (const char16_t* name : {u"InitializeCustomItem", u"ReleaseCustomItem", u"OEMCameraCapture",
                               u"GenerateScreenshot", u"CustomItemOptionDlgProc"})
    EXPECT_NE(GetProcAddressW(s_library, name), nullptr) << platform::utf16ToUtf8(name);
  // Five names are looked up in the loop; this mangled C++ name is the sixth.
  EXPECT_NE(GetProcAddress(s_library, "_ZN15CNimboCameraDLLaSERKS_"), nullptr);
  EXPECT_EQ(entry<ScreenshotEntry>(u"GenerateScreenshot")(), E_FAIL);
  EXPECT_EQ(entry<OptionsEntry>(u"CustomItemOptionDlgProc")(nullptr, 0x110, 1, 2), FALSE);
}

TEST_F(ExportsTest, SecondProcessLoadIsRefusedWhileThisOneHoldsTheLibrary) {
  // The guard event exists in this process, so the name is taken.
  SetLastError(0xdeadbeef);
  HANDLE guard = CreateEventW(nullptr, FALSE, FALSE, u"TaveloCameraApplication");
  ASSERT_NE(guard, nullptr);
  // CreateEventW returns a valid handle for an existing name too, so only the last error tells the
  // cases apart. The marker value set beforehand rules out a leftover error from an earlier call.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Closes just the handle opened here; the event lives on through the one that already existed.
  CloseHandle(guard);
}

// One request to OEMCameraCapture and its expected answer. A null directory or file name leaves
// the record's pointer null, which is different from an empty string.
struct CaptureCase {
  const char* name;
  DWORD size;
  const char16_t* directory;
  size_t directoryLength;  // padded with 'a' up to this many characters when non-zero
  const char16_t* fileName;
  size_t fileNameLength;
  HRESULT expected;
};

class CaptureRequestTest : public ExportsTest, public ::testing::WithParamInterface<CaptureCase> {};

std::u16string padded(const char16_t* base, size_t length) {
  // Text already as long as the wanted length comes back unchanged, so a length of 0 means no
  // padding. The base n with 257 gives the n followed by 256 times the letter a.
  std::u16string text = base ? base : u"";
  while (text.size() < length) text += u'a';
  return text;
}

TEST_P(CaptureRequestTest, RefusedBeforeAnythingIsCreated) {
  const CaptureCase& c = GetParam();
  // Guard bytes after the record show that nothing past the declared size is written.
  struct {
    SHCAMERACAPTURE request;
    unsigned char guard[16];
  } block;
  // The whole block gets the guard pattern first and the record alone is zeroed afterwards, which
  // leaves the guard bytes at 0xA5.
  std::memset(&block, 0xA5, sizeof block);
  std::memset(&block.request, 0, sizeof block.request);
  block.request.cbSize = c.size;
  std::u16string directory = padded(c.directory, c.directoryLength);
  std::u16string fileName = padded(c.fileName, c.fileNameLength);
  block.request.pszInitialDir = c.directory ? directory.c_str() : nullptr;
  block.request.pszDefaultFileName = c.fileName ? fileName.c_str() : nullptr;
  block.request.szFile[0] = u'x';
  EXPECT_EQ(entry<CaptureEntry>(u"OEMCameraCapture")(&block.request), c.expected);
  for (unsigned char byte : block.guard) EXPECT_EQ(byte, 0xA5);
  // The refusal came before an application window was made.
  EXPECT_EQ(FindWindowW(u"TaveloCamera", nullptr), nullptr);
}

constexpr DWORD kStandard = kCameraCaptureStandardSize;
// Each row spoils one thing, the size, the directory or the file name, and leaves the others at
// the standard size or null. AcceptedRequestTest shows that a record with both names null gets
// past the checks, so a refusal here comes from the spoiled value.
INSTANTIATE_TEST_SUITE_P(
    BadRequests, CaptureRequestTest,
    ::testing::Values(
        CaptureCase{"SizeBelowTheStandardRecord", kStandard - 1, nullptr, 0, nullptr, 0, E_INVALIDARG},
        CaptureCase{"SizeZero", 0, nullptr, 0, nullptr, 0, E_INVALIDARG},
        CaptureCase{"MissingInitialDirectory", kStandard, u"\\No Such Folder", 0, nullptr, 0, E_INVALIDARG},
        CaptureCase{"InitialDirectoryIsAFile", kStandard, u"\\My Documents\\file.txt", 0, nullptr, 0, E_INVALIDARG},
        CaptureCase{"NamesLongerThan256Together", kStandard, nullptr, 0, u"n", 257, E_INVALIDARG},
        CaptureCase{"DotDot", kStandard, nullptr, 0, u"..", 0, E_INVALIDARG},
        CaptureCase{"Dot", kStandard, nullptr, 0, u".", 0, E_INVALIDARG},
        CaptureCase{"Backslash", kStandard, nullptr, 0, u"..\\..\\Windows\\x.jpg", 0, E_INVALIDARG},
        CaptureCase{"Slash", kStandard, nullptr, 0, u"a/b.jpg", 0, E_INVALIDARG},
        CaptureCase{"DriveColon", kStandard, nullptr, 0, u"c:x.jpg", 0, E_INVALIDARG},
        CaptureCase{"Wildcard", kStandard, nullptr, 0, u"a*.jpg", 0, E_INVALIDARG},
        CaptureCase{"Quote", kStandard, nullptr, 0, u"a\".jpg", 0, E_INVALIDARG},
        CaptureCase{"ControlCharacter", kStandard, nullptr, 0, u"a\x01.jpg", 0, E_INVALIDARG},
        CaptureCase{"Pipe", kStandard, nullptr, 0, u"a|b.jpg", 0, E_INVALIDARG},
        CaptureCase{"EmptyName", kStandard, nullptr, 0, u"", 0, E_INVALIDARG}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) { return info.param.name; });

TEST_F(ExportsTest, NamesOfExactly256CharactersProceedAndAnExistingAppAnswersFalse) {
  std::vector<unsigned char> record = launcherRecord();
  // Starts the application first, so that an accepted request is answered at once with S_FALSE
  // instead of opening a capture.
  ASSERT_NE(entry<InitializeEntry>(u"InitializeCustomItem")(record.data(), nullptr), nullptr);
  std::u16string directory = u"\\My Documents\\Folder";
  SHCAMERACAPTURE request{};
  request.cbSize = kCameraCaptureStandardSize;
  request.pszInitialDir = directory.c_str();
  // The directory has 20 characters, so the name gets 236 and both together make exactly 256.
  std::u16string name = padded(u"n", 256 - directory.size());
  request.pszDefaultFileName = name.c_str();
  EXPECT_EQ(entry<CaptureEntry>(u"OEMCameraCapture")(&request), S_FALSE);
  EXPECT_EQ(request.szFile[0], 0);
  std::u16string longer = padded(u"n", 257 - directory.size());
  request.pszDefaultFileName = longer.c_str();
  // One more character makes 257. The application is still running, so getting E_INVALIDARG and
  // not S_FALSE shows that the names are checked before the running application is considered.
  EXPECT_EQ(entry<CaptureEntry>(u"OEMCameraCapture")(&request), E_INVALIDARG);
  EXPECT_EQ(entry<ReleaseEntry>(u"ReleaseCustomItem")(1), 0u);
}

// Requests that pass the entry checks, of the standard size, the extended size with its message-size limit, and
// sizes around them: the call reads and writes only the record's declared size (the bytes after it are guards),
// and an extended record keeps its limit. With an application already running the call answers S_FALSE at once.
class AcceptedRequestTest : public ExportsTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(AcceptedRequestTest, StaysWithinItsDeclaredSize) {
  std::vector<unsigned char> record = launcherRecord();
  ASSERT_NE(entry<InitializeEntry>(u"InitializeCustomItem")(record.data(), nullptr), nullptr);
  const DWORD size = GetParam();
  // The 32 bytes beyond the declared size are the guards.
  std::vector<unsigned char> block(size + 32, 0xA5);
  auto* request = reinterpret_cast<SHCAMERACAPTURE*>(block.data());
  // Zeroes no more than the declared size, since a record smaller than the structure would
  // otherwise lose its guards. Where the declared size exceeds the structure, the bytes in between
  // keep the pattern.
  std::memset(block.data(), 0, std::min<size_t>(size, sizeof(SHCAMERACAPTURE)));
  request->cbSize = size;
  const DWORD limit = 300 * 1024;
  // In a shorter record this field would reach into the guard bytes, so the test sets it only from
  // the extended size upwards.
  if (size >= kCameraCaptureExtendedSize) request->MessageSizeLimit = limit;
  // A non-empty name makes the check after the call meaningful: the entry point has to clear it
  // even when it answers S_FALSE.
  request->szFile[0] = u'x';
  EXPECT_EQ(entry<CaptureEntry>(u"OEMCameraCapture")(request), S_FALSE);
  EXPECT_EQ(request->szFile[0], 0);
  if (size >= kCameraCaptureExtendedSize) {
    EXPECT_EQ(request->MessageSizeLimit, limit);
  }
  for (size_t at = size; at < block.size(); ++at)
    EXPECT_EQ(block[at], 0xA5) << "byte " << at << " past a record of " << size;
  EXPECT_EQ(entry<ReleaseEntry>(u"ReleaseCustomItem")(1), 0u);
}

// Besides the two exact sizes, one lies 2 bytes above the standard and one 32 above the extended
// size, so sizes that match neither record must be accepted as well.
INSTANTIATE_TEST_SUITE_P(Sizes, AcceptedRequestTest,
                         ::testing::Values(kCameraCaptureStandardSize, kCameraCaptureStandardSize + 2,
                                           kCameraCaptureExtendedSize, kCameraCaptureExtendedSize + 32));

TEST_F(ExportsTest, SecondInitializeReturnsTheExistingWindow) {
  std::vector<unsigned char> record = launcherRecord();
  auto initialize = entry<InitializeEntry>(u"InitializeCustomItem");
  HWND first = initialize(record.data(), nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(initialize(record.data(), nullptr), first);
  // One release is enough after two initialize calls: the window is gone afterwards, so the calls
  // are not counted.
  entry<ReleaseEntry>(u"ReleaseCustomItem")(1);
  EXPECT_EQ(FindWindowW(u"TaveloCamera", nullptr), nullptr);
}

}  // namespace
