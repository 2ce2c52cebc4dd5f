/*
 * Exercises module loading through the Win32 calls: which names resolve, which folder wins, how
 * references are counted, when entry points run and what a failed call leaves in GetLastError. A
 * test typically installs a prebuilt module under a chosen name, loads it, and compares the
 * handle, the file name or the recorded entry-point calls with what it expects. The records come
 * from the modules themselves, which report the name they were built with, so they are asked for
 * as ModuleCounter even when the file was installed as Pixhook. Setting the last error to
 * 0xdeadbeef first shows that a code read afterwards was set by the call under test.
 */
#include <windows.h>

#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "ModuleFixture.h"
#include "platform/device.h"

namespace {

using AnswerProc = int (*)();

// The string is built from the returned length, not from a terminator, so a failed call that
// returns 0 gives an empty string. A null module asks for the name of the running program.
std::u16string fileNameOf(HMODULE module) {
  WCHAR buffer[MAX_PATH];
  DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH);
  return std::u16string(buffer, length);
}

struct NameForm {
  const char* label;
  const char16_t* name;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type. Failures then show the label and not the raw bytes of the struct.
void PrintTo(const NameForm& value, std::ostream* out) { *out << value.label; }

class LoaderNameForms : public ModuleFixture, public ::testing::WithParamInterface<NameForm> {};

TEST_P(LoaderNameForms, LoadTheModuleOfTheAppFolder) {
  // On disk the module is libPixhook.so, while the names tried end in .dll or in nothing, so each
  // case also covers the mapping from one to the other.
  install("ModuleCounter", ModuleFolder::AppFolder, "Pixhook");
  SetLastError(0xdeadbeef);
  HMODULE module = LoadLibraryW(GetParam().name);
  ASSERT_NE(module, nullptr) << GetLastError();
  auto answer = reinterpret_cast<AnswerProc>(GetProcAddressW(module, u"ModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // The reported name does not depend on the form asked for: "PIXHOOK.DLL" also has to come back
  // as the full path, with the installed case and the .dll extension.
  EXPECT_EQ(fileNameOf(module), u"\\Program Files\\TaveloCamera\\Pixhook.dll");
  // Dropping the only reference lets a following case in the same process load the module afresh
  // and not find it already loaded.
  EXPECT_TRUE(FreeLibrary(module));
}

INSTANTIATE_TEST_SUITE_P(Forms, LoaderNameForms,
                         ::testing::Values(NameForm{"Bare", u"Pixhook"}, NameForm{"WithExtension", u"Pixhook.dll"},
                                           NameForm{"OtherCase", u"PIXHOOK.DLL"},
                                           NameForm{"FullPath", u"\\Program Files\\TaveloCamera\\Pixhook.dll"},
                                           NameForm{"FullPathOtherCase", u"\\program files\\tavelocamera\\pixhook.DLL"},
                                           NameForm{"FullPathWithoutExtension", u"\\Program Files\\TaveloCamera\\Pixhook"}),
                         [](const auto& info) { return std::string(info.param.label); });

struct BadName {
  const char* label;
  const char16_t* name;
  DWORD error;
};
void PrintTo(const BadName& value, std::ostream* out) { *out << value.label; }

class LoaderBadNames : public ModuleFixture, public ::testing::WithParamInterface<BadName> {};

TEST_P(LoaderBadNames, FailWithoutLoading) {
  // Pixhook really is in the app folder, so cases such as RelativeUp and HostSeparator must fail
  // because of how the name is written, not because there is nothing to find.
  install("ModuleCounter", ModuleFolder::AppFolder, "Pixhook");
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadLibraryW(GetParam().name), nullptr);
  EXPECT_EQ(GetLastError(), GetParam().error);
  EXPECT_TRUE(callsOf("ModuleCounter").empty());
}

// UpInsidePath would lead back to the installed file if ".." were resolved, yet a miss is
// expected. The empty name alone is expected to report a bad parameter.
INSTANTIATE_TEST_SUITE_P(
    Names, LoaderBadNames,
    ::testing::Values(BadName{"Missing", u"NoSuchModule", ERROR_MOD_NOT_FOUND},
                      BadName{"Empty", u"", ERROR_INVALID_PARAMETER},
                      BadName{"RelativeUp", u"..\\Pixhook", ERROR_MOD_NOT_FOUND},
                      BadName{"UpInsidePath", u"\\Program Files\\TaveloCamera\\..\\TaveloCamera\\Pixhook.dll",
                              ERROR_MOD_NOT_FOUND},
                      BadName{"HostSeparator", u"TaveloCamera/Pixhook", ERROR_MOD_NOT_FOUND},
                      BadName{"RelativePath", u"TaveloCamera\\Pixhook.dll", ERROR_MOD_NOT_FOUND},
                      BadName{"OtherFolder", u"\\Windows\\Pixhook.dll", ERROR_MOD_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.label); });

// The three flags choose the folders that get a module named Camera; expectedModule is the built
// name that must report first.
struct SearchCase {
  const char* label;
  bool inDevice;
  bool inImageWindows;
  bool inAppFolder;
  const char* expectedModule;
};
void PrintTo(const SearchCase& value, std::ostream* out) { *out << value.label; }

class LoaderSearchOrder : public ModuleFixture, public ::testing::WithParamInterface<SearchCase> {};

// Each folder holds a different build under the same name; the entry point says which one was loaded.
TEST_P(LoaderSearchOrder, TakesTheFirstFolderThatHasTheModule) {
  const SearchCase& c = GetParam();
  if (c.inDevice) install("ModuleQuiet", ModuleFolder::DeviceWindows, "Camera");
  if (c.inImageWindows) install("ModuleCounter", ModuleFolder::ImageWindows, "Camera");
  if (c.inAppFolder) install("ModuleRefuse", ModuleFolder::AppFolder, "Camera");
  // The handle may be null here: in AppOnly the module found is ModuleRefuse, whose entry point
  // rejects the attach. It records the call before refusing, so the record shows which file was
  // chosen even when the load fails.
  HMODULE module = LoadLibraryW(u"Camera.dll");
  std::vector<EntryCall> recorded = calls();
  // Stops the test before front() would be called on an empty vector.
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(recorded.front().module, c.expectedModule);
  if (module) FreeLibrary(module);
}

// Together the cases fix the order as device Windows folder, image Windows folder, app folder.
// DeviceAndApp shows that a gap in the middle does not change the winner.
INSTANTIATE_TEST_SUITE_P(Folders, LoaderSearchOrder,
                         ::testing::Values(SearchCase{"AllThree", true, true, true, "ModuleQuiet"},
                                           SearchCase{"ImageAndApp", false, true, true, "ModuleCounter"},
                                           SearchCase{"AppOnly", false, false, true, "ModuleRefuse"},
                                           SearchCase{"DeviceAndApp", true, false, true, "ModuleQuiet"}),
                         [](const auto& info) { return std::string(info.param.label); });

using Loader = ModuleFixture;

// The name reported is the one programs see under \Windows, not the host path of the device
// folder. GetModuleHandleW adds no reference, so one FreeLibrary balances the one load.
TEST_F(Loader, DeviceInstalledModuleIsNamedUnderWindows) {
  install("ModuleCounter", ModuleFolder::DeviceWindows, "Codec");
  HMODULE module = LoadLibraryW(u"Codec");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(fileNameOf(module), u"\\Windows\\Codec.dll");
  EXPECT_EQ(GetModuleHandleW(u"\\Windows\\Codec.dll"), module);
  FreeLibrary(module);
}

TEST_F(Loader, HiddenModulesAreNotFound) {
  install("ModuleCounter", ModuleFolder::ImageWindows, "DaxCameraEmu");
  // Entries are separated by commas, and neither the space after the comma, the case nor the
  // extension may matter: " daxcameraemu.DLL" has to hide DaxCameraEmu.dll, both by bare name and
  // by full path.
  platform::DeviceState::instance().setValue("modules.hidden", "Other, daxcameraemu.DLL");
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadLibraryW(u"DaxCameraEmu.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryW(u"\\Windows\\DaxCameraEmu.dll"), nullptr);

  // The new value replaces the old list. DaxCamera is only the beginning of DaxCameraEmu, so this
  // checks that whole names are compared and not prefixes.
  platform::DeviceState::instance().setValue("modules.hidden", "DaxCamera");
  HMODULE module = LoadLibraryW(u"DaxCameraEmu.dll");
  EXPECT_NE(module, nullptr);
  if (module) FreeLibrary(module);
}

TEST_F(Loader, ModulesHiddenByAnotherProcessAreNotFound) {
  install("ModuleCounter", ModuleFolder::ImageWindows, "DaxCameraEmu");
  // Loading once before the change proves that the module can be found, so the later miss can only
  // come from the hidden list.
  HMODULE module = LoadLibraryW(u"DaxCameraEmu");
  ASSERT_NE(module, nullptr);
  FreeLibrary(module);
  // The host hides the module from its own process; this process sees the device's state file change.
  pid_t host = fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    platform::DeviceState::instance().setValue("modules.hidden", "DaxCameraEmu");
    // _exit skips the exit handlers and stream flushing that the child inherited from the test
    // program.
    _exit(0);
  }
  int status = 0;
  // Waiting for the child makes sure its write is finished before this process tries to load
  // again.
  ASSERT_EQ(waitpid(host, &status, 0), host);
  EXPECT_EQ(LoadLibraryW(u"DaxCameraEmu"), nullptr);
}

TEST_F(Loader, CountsReferencesAndDetachesOnTheLastFree) {
  install("ModuleCounter", ModuleFolder::AppFolder, "Pixhook");
  HMODULE first = LoadLibraryW(u"Pixhook");
  // A second load under another form of the name must give the same handle and raise the count to
  // two without another call of the entry point.
  HMODULE second = LoadLibraryW(u"\\Program Files\\TaveloCamera\\Pixhook.dll");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_EQ(reasonsOf("ModuleCounter"), std::vector<DWORD>{DLL_PROCESS_ATTACH});
  EXPECT_EQ(callsOf("ModuleCounter").front().instance, first);

  // The count goes from two to one, so the module stays findable, its exports still resolve and no
  // detach is recorded.
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleW(u"Pixhook.dll"), first);
  EXPECT_NE(GetProcAddress(first, "ModuleAnswer"), nullptr);
  EXPECT_EQ(reasonsOf("ModuleCounter"), std::vector<DWORD>{DLL_PROCESS_ATTACH});

  // The count reaches zero: the detach is recorded now, the name is no longer found, and a further
  // free of the same handle is refused as invalid.
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(reasonsOf("ModuleCounter"), (std::vector<DWORD>{DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH}));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetModuleHandleW(u"Pixhook"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Loader, EntryPointRefusingTheAttachFailsTheLoad) {
  install("ModuleRefuse", ModuleFolder::AppFolder, "TaveloCamera");
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadLibraryW(u"TaveloCamera"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  // A refused attach is still followed by a process detach, so an entry point has to cope with a
  // detach after its own failure.
  EXPECT_EQ(reasonsOf("ModuleRefuse"), (std::vector<DWORD>{DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH}));
  EXPECT_EQ(GetModuleHandleW(u"TaveloCamera"), nullptr);
}

DWORD WINAPI quickThread(LPVOID) { return 5; }

TEST_F(Loader, PlatformThreadsAttachAndDetachWhileLoaded) {
  install("ModuleCounter", ModuleFolder::AppFolder, "Counted");
  install("ModuleQuiet", ModuleFolder::AppFolder, "Quiet");
  HMODULE counted = LoadLibraryW(u"Counted");
  HMODULE quiet = LoadLibraryW(u"Quiet");
  ASSERT_NE(counted, nullptr);
  ASSERT_NE(quiet, nullptr);

  std::vector<DWORD> threadIds;
  for (int i = 0; i < 3; ++i) {
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, quickThread, nullptr, 0, &id);
    ASSERT_NE(thread, nullptr);
    // Each thread is waited for before the next is created, so the records of different threads do
    // not interleave and can be checked by position below.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    threadIds.push_back(id);
  }
  FreeLibrary(quiet);
  FreeLibrary(counted);

  std::vector<EntryCall> countedCalls = callsOf("ModuleCounter");
  // One process attach, two calls for each thread and one process detach: with three threads that
  // makes 8 records.
  ASSERT_EQ(countedCalls.size(), 2u + 2u * threadIds.size());
  for (size_t i = 0; i < threadIds.size(); ++i) {
    // Record 0 is the process attach, so thread i sits at 1 + 2i and 2 + 2i; for i = 1 these are
    // records 3 and 4, and record 7 is the process detach.
    const EntryCall& attach = countedCalls[1 + 2 * i];
    const EntryCall& detach = countedCalls[2 + 2 * i];
    EXPECT_EQ(attach.reason, static_cast<DWORD>(DLL_THREAD_ATTACH));
    EXPECT_EQ(detach.reason, static_cast<DWORD>(DLL_THREAD_DETACH));
    // The recorder stores the id of the calling thread, so equal ids also prove that the
    // notifications run on the new thread itself and not on its creator.
    EXPECT_EQ(attach.threadId, threadIds[i]);
    EXPECT_EQ(detach.threadId, threadIds[i]);
  }
  // ModuleQuiet calls DisableThreadLibraryCalls in its process attach, so the same three threads
  // leave no trace in its records.
  EXPECT_EQ(reasonsOf("ModuleQuiet"), (std::vector<DWORD>{DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH}));
}

TEST_F(Loader, ExportsAreLookedUpInTheModuleOnly) {
  install("ModuleCounter", ModuleFolder::AppFolder, "Pixhook");
  HMODULE module = LoadLibraryW(u"Pixhook");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "DllMain"), nullptr);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetProcAddressW(module, u"ModuleHidden"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // The platform is a dependency of the module, not part of it.
  EXPECT_EQ(GetProcAddressW(module, u"GetLastError"), nullptr);
  SetLastError(0xdeadbeef);
  // A small integer in place of the name pointer is the Win32 way to ask for an export by ordinal.
  // That form must be refused with its own error and not be read as an address.
  EXPECT_EQ(GetProcAddressW(module, reinterpret_cast<LPCWSTR>(uintptr_t{3})), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  FreeLibrary(module);
}

TEST_F(Loader, ModuleHandlesFitThirtyTwoBits) {
  install("ModuleCounter", ModuleFolder::AppFolder, "Pixhook");
  HMODULE module = LoadLibraryW(u"Pixhook");
  ASSERT_NE(module, nullptr);
  uintptr_t value = reinterpret_cast<uintptr_t>(module);
  EXPECT_EQ(value, static_cast<uint32_t>(value));
  // Cutting the handle to 32 bits and widening it again must give the same handle, so it survives
  // being kept in a DWORD.
  EXPECT_EQ(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(static_cast<uint32_t>(value))), module);
  FreeLibrary(module);
}

TEST_F(Loader, ProcessModuleIsTheProgram) {
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);
  // ModuleTestRecord is exported by the test program itself, so finding it shows that the null
  // name gave the program's handle.
  EXPECT_NE(GetProcAddress(self, "ModuleTestRecord"), nullptr);
  std::u16string name = fileNameOf(nullptr);
  // Without this check a shorter name would make size() - 4 wrap around in the substr below.
  ASSERT_GT(name.size(), 4u);
  EXPECT_EQ(name.substr(name.size() - 4), u".exe");
  EXPECT_EQ(name.front(), u'\\');
  // Freeing the program's handle reports success but must not unload anything; the same handle is
  // still returned afterwards.
  EXPECT_TRUE(FreeLibrary(self));
  EXPECT_EQ(GetModuleHandleW(nullptr), self);
}

TEST_F(Loader, ModuleFileNameIsCutToTheBuffer) {
  install("ModuleCounter", ModuleFolder::AppFolder, "Pixhook");
  HMODULE module = LoadLibraryW(u"Pixhook");
  ASSERT_NE(module, nullptr);
  // There is one place more than the call is told about; the last 'x' must survive, which shows
  // that nothing is written past the given size.
  WCHAR buffer[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
  SetLastError(0xdeadbeef);
  // A size of 5 leaves room for four characters and the terminator, hence "\Pro". The return value
  // is the size itself, not the 4 characters copied, and the last error reports the cut.
  EXPECT_EQ(GetModuleFileNameW(module, buffer, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(buffer), u"\\Pro");
  EXPECT_EQ(buffer[5], u'x');
  FreeLibrary(module);
}

}  // namespace
