// Conformance of the shell calls: card notifications and their records, message boxes answered by the host,
// keys and the clock, the display orientation, closing other programs and starting the device's programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "internal/Device.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/journal.h"
#include "platform/kernel.h"
#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "platform/wstring.h"

namespace {

// The process id in the name keeps test programs that run at the same time from sharing one device
// folder.
std::filesystem::path testDeviceRoot() {
  return std::filesystem::temp_directory_path() / ("tavelo-shell-test-" + std::to_string(getpid()));
}

// Gives each test a window class of its own and cleans up the windows it made. The device root is
// set once per suite, before the first test touches the device.
class ShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::setDeviceRootForTesting(testDeviceRoot()); }

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name make the class name unique, for example
    // "ShellTest.Cases/CardNotificationTest.RegisteredWindowGetsAPlatformRecord/Inserted". It is
    // kept in a member because create() and TearDown() need the same name again.
    m_className = platform::utf8ToUtf16(std::string("ShellTest.") + info->test_suite_name() + "." + info->name());
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = m_className.c_str();
    ASSERT_NE(RegisterClassW(&windowClass), 0);
  }

  void TearDown() override {
    // Windows go before their class, since a class with living windows cannot be unregistered. A
    // test may have destroyed a window already, hence the check.
    for (HWND window : m_windows)
      if (IsWindow(window)) DestroyWindow(window);
    UnregisterClassW(m_className.c_str(), nullptr);
  }

  // Records the window for TearDown(), so a test does not destroy it itself. A failed creation is
  // reported here but does not stop the test.
  HWND create(DWORD style = 0) {
    HWND window = CreateWindowExW(0, m_className.c_str(), u"", style, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    m_windows.push_back(window);
    return window;
  }

  // The next posted message of the window with that number, if any.
  static bool take(HWND window, UINT number, MSG& message) {
    // The number serves as both ends of the filter range, so other messages stay in the queue, and
    // PM_REMOVE makes a second call look for a second message.
    return PeekMessageW(&message, window, number, number, PM_REMOVE);
  }

  std::u16string m_className;
  std::vector<HWND> m_windows;
};

// ---- Card notifications ----

struct CardCase {
  // One row of the card tests: the events the window asks for, the state the card changes to, and
  // the event that must arrive.
  const char* name;
  DWORD mask;
  bool insert;
  LONG expectedEvent;  // 0: nothing comes
};

class CardNotificationTest : public ShellTest, public ::testing::WithParamInterface<CardCase> {};

TEST_P(CardNotificationTest, RegisteredWindowGetsAPlatformRecord) {
  const CardCase& c = GetParam();
  auto& device = platform::DeviceState::instance();
  // Puts the card into the opposite state first, so that the later call is a real change. This
  // happens before the window registers, so the preparation itself is not reported to it.
  device.setCardInserted(!c.insert);
  HWND window = create();
  SHCHANGENOTIFYENTRY entry{c.mask, nullptr, TRUE};
  ASSERT_TRUE(SHChangeNotifyRegister(window, &entry));
  device.setCardInserted(c.insert);

  MSG message{};
  // With only SHCNE_DRIVEADD in the mask, taking the card out must leave the queue without a
  // notification, and there is no record to free.
  if (!c.expectedEvent) {
    EXPECT_FALSE(take(window, WM_FILECHANGEINFO, message));
    return;
  }
  ASSERT_TRUE(take(window, WM_FILECHANGEINFO, message));
  auto* notify = reinterpret_cast<FILECHANGENOTIFY*>(message.lParam);
  ASSERT_NE(notify, nullptr);
  EXPECT_EQ(notify->dwRefCount, 1u);
  EXPECT_EQ(notify->fci.cbSize, sizeof(FILECHANGEINFO));
  EXPECT_EQ(notify->fci.wEventId, c.expectedEvent);
  EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(notify->fci.dwItem1)), u"\\Storage Card");
  // A marker no call here sets by itself: if it is still there after the first free, that free
  // succeeded without touching the last error. The second free of the same record must then
  // replace it with ERROR_INVALID_PARAMETER.
  SetLastError(0xdeadbeef);
  SHChangeNotifyFree(notify);
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  SHChangeNotifyFree(notify);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "a record is freed once";
  EXPECT_TRUE(SHChangeNotifyDeregister(window));
}

INSTANTIATE_TEST_SUITE_P(Cases, CardNotificationTest,
                         ::testing::Values(CardCase{"Inserted", SHCNE_DRIVEADD | SHCNE_DRIVEREMOVED, true, SHCNE_DRIVEADD},
                                           CardCase{"Removed", SHCNE_DRIVEADD | SHCNE_DRIVEREMOVED, false,
                                                    SHCNE_DRIVEREMOVED},
                                           CardCase{"RemovedButOnlyAddWanted", SHCNE_DRIVEADD, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The record looks right in its fields, with a count of 1 and a known event, but the platform did
// not hand it out. It must therefore be told apart by where it came from, and its count must stay
// at 1 instead of being lowered. A null pointer gets the same error.
TEST_F(ShellTest, FreeRefusesAForgedRecordAndLeavesItAlone) {
  FILECHANGENOTIFY forged{};
  forged.dwRefCount = 1;
  forged.fci.wEventId = SHCNE_DRIVEADD;
  SetLastError(0xdeadbeef);
  SHChangeNotifyFree(&forged);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(forged.dwRefCount, 1u);
  SHChangeNotifyFree(nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The lParam of this message is a pointer that the receiver follows, so a program must not be able
// to put in one of its own. Posting to a window, to all windows or to a thread is refused, and so
// is the sent notification; the last check makes sure nothing was queued on the way.
TEST_F(ShellTest, AForgedChangeMessageFromAnotherProgramNeverReachesAWindow) {
  HWND window = create();
  FILECHANGENOTIFY forged{};
  LPARAM lParam = reinterpret_cast<LPARAM>(&forged);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(PostMessageW(window, WM_FILECHANGEINFO, 0, lParam));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(PostMessageW(HWND_BROADCAST, WM_FILECHANGEINFO, 0, lParam));
  EXPECT_FALSE(PostThreadMessageW(GetCurrentThreadId(), WM_FILECHANGEINFO, 0, lParam));
  EXPECT_EQ(SendMessageW(window, WM_FILECHANGEINFO, 0, lParam), 0);
  EXPECT_FALSE(SendNotifyMessageW(window, WM_FILECHANGEINFO, 0, lParam));
  MSG message{};
  EXPECT_FALSE(take(window, WM_FILECHANGEINFO, message));
}

TEST_F(ShellTest, RegisteringForOtherEventsIsNotSupported) {
  HWND window = create();
  // SHCNE_CREATE is a file event, while the registrations that succeed above ask only for drives
  // being added or removed.
  SHCHANGENOTIFYENTRY entry{SHCNE_CREATE, nullptr, FALSE};
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SHChangeNotifyRegister(window, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

// ---- Message boxes ----

// Runs MessageBoxW on a thread of its own and hands out its answer.
class BoxThread {
 public:
  // MessageBoxW blocks until the box is answered, so it runs on a second thread while the test
  // plays the user. The thread starts in the constructor body, after m_answer has its initial -1,
  // so that value cannot overwrite the answer. Text and caption are captured as pointers and must
  // outlive the thread, which string literals do.
  BoxThread(LPCWSTR text, LPCWSTR caption, UINT type) {
    m_thread = std::thread([=, this] { m_answer = MessageBoxW(nullptr, text, caption, type); });
  }
  // Destroying a joinable std::thread ends the program, so a test that leaves without calling
  // answer() joins here. The join lasts until the box has been answered.
  ~BoxThread() {
    if (m_thread.joinable()) m_thread.join();
  }
  // Joining before the read makes the thread's write to m_answer visible. Call it once: the thread
  // is no longer joinable afterwards and a second join throws.
  int answer() {
    m_thread.join();
    return m_answer;
  }
  // Waits (without a time limit: the box shows as soon as its thread runs) until the box is on the screen and
  // in front, where keys reach it.
  static platform::MessageBoxView waitForBox(LPCWSTR caption) {
    for (;;) {
      // Boxes are told apart by caption. The view is returned as a copy, so it stays usable after
      // the list it came from is gone.
      for (const auto& box : platform::openMessageBoxes())
        if (box.caption == caption && IsWindowVisible(box.window) && GetForegroundWindow() == box.window) return box;
      std::this_thread::yield();
    }
  }

 private:
  std::thread m_thread;
  int m_answer = -1;
};

TEST_F(ShellTest, MessageBoxIsAnsweredThroughTheScreen) {
  BoxThread thread(u"Недостаточно памяти", u"Camera", MB_OKCANCEL | MB_ICONHAND);
  platform::MessageBoxView box = BoxThread::waitForBox(u"Camera");
  EXPECT_EQ(box.text, u"Недостаточно памяти");
  EXPECT_EQ(box.buttons, (std::vector<int>{IDOK, IDCANCEL}));
  EXPECT_EQ(box.defaultButton, IDOK);
  WCHAR className[50];
  // The returned length leaves out the terminating zero, so "Dialog" gives 6.
  ASSERT_EQ(GetClassNameW(box.window, className, 50), 6);
  EXPECT_EQ(std::u16string(className), u"Dialog");
  EXPECT_TRUE(GetWindowLongW(box.window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetForegroundWindow(), box.window);

  // An answer for a button the box does not have is refused and leaves the box open, which is why
  // the Cancel answer after it can still succeed.
  EXPECT_FALSE(platform::answerMessageBox(box.id, IDYES)) << "the box has no Yes button";
  ASSERT_TRUE(platform::answerMessageBox(box.id, IDCANCEL));
  EXPECT_EQ(thread.answer(), IDCANCEL);
  EXPECT_FALSE(IsWindow(box.window));
  // Read only after answer() has joined the thread, so the box is finished by the time its journal
  // entry is looked for.
  std::ifstream journal(platform::journalPath());
  std::string text(std::istreambuf_iterator<char>(journal), {});
  EXPECT_NE(text.find("\"kind\":\"messagebox\",\"caption\":\"Camera\""), std::string::npos);
  EXPECT_NE(text.find("\"button\":\"Cancel\",\"by\":\"host\""), std::string::npos);
}

// One row of the key tests: the box's type flags, the key pressed on it, and the button that
// MessageBoxW must answer.
struct KeyCase {
  const char* name;
  UINT type;
  BYTE key;
  int expected;
};

class MessageBoxKeyTest : public ShellTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MessageBoxKeyTest, KeyOnTheBoxAnswersIt) {
  const KeyCase& c = GetParam();
  BoxThread thread(u"text", u"Keys", c.type);
  // Keys go to the foreground window, so they may be sent only once the box is in front; sent
  // earlier, they would miss it and answer() would wait on.
  BoxThread::waitForBox(u"Keys");
  keybd_event(c.key, 0, 0, 0);
  keybd_event(c.key, 0, KEYEVENTF_KEYUP, 0);
  EXPECT_EQ(thread.answer(), c.expected);
}

// Enter takes the default button, which MB_DEFBUTTON2 moves to the second one, so a Yes/No box
// answers IDNO. Escape takes Cancel where there is one, and OK on a box that has nothing else.
INSTANTIATE_TEST_SUITE_P(Cases, MessageBoxKeyTest,
                         ::testing::Values(KeyCase{"EnterIsOk", MB_OK, VK_RETURN, IDOK},
                                           KeyCase{"EscapeOnOkIsOk", MB_OK, VK_ESCAPE, IDOK},
                                           KeyCase{"EscapeIsCancel", MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
                                           KeyCase{"EnterTakesTheDefaultButton", MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, UnansweredMessageBoxTakesItsDefaultAfterTheTimeout) {
  platform::DeviceState::instance().setValue("messagebox.timeout", "2000");
  // Time runs by hand from 100, so with a timeout of 2000 the box is due at 2100. After 1999 the
  // clock stands at 2099 and the box must still be up; one more millisecond closes it with its
  // second button, Cancel.
  platform::ManualClock clock(100);
  platform::setDeviceClock(&clock);
  BoxThread thread(u"text", u"Timed", MB_RETRYCANCEL | MB_DEFBUTTON2);
  BoxThread::waitForBox(u"Timed");
  clock.advance(1999);
  // A short wait in real time gives the box's thread a chance to run, so that closing too early
  // would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(platform::openMessageBoxes().empty()) << "still up before its time";
  clock.advance(1);
  EXPECT_EQ(thread.answer(), IDCANCEL);
  // The clock is a local object, so the device must let go of it before the test returns. The
  // box's thread has been joined by then and no longer waits on it.
  platform::setDeviceClock(nullptr);
  platform::DeviceState::instance().setValue("messagebox.timeout", "");
}

TEST_F(ShellTest, MessageBoxWithAnUnknownTypeFails) {
  SetLastError(0xdeadbeef);
  // No set of buttons has the number 0x0F, so the call fails with 0 at once. That is why it can
  // run on the test's own thread, where an open box would block.
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", 0x0F), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- Display ----

DEVMODEW orientationRecord(DWORD orientation = 0) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = orientation;
  return mode;
}

TEST_F(ShellTest, OrientationIsQueriedSetAndFollowedByTheMetrics) {
  DEVMODEW set = orientationRecord(DMDO_270);
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &set, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
  // 0xFF is no orientation, so finding DMDO_270 in the record shows that CDS_TEST wrote the
  // current one into it instead of applying what was there.
  DEVMODEW query = orientationRecord(0xFF);
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &query, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(query.dmDisplayOrientation, static_cast<DWORD>(DMDO_270));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);

  // Turning back to DMDO_0 swaps the metrics, from 800 by 480 to 480 by 800.
  set = orientationRecord(DMDO_0);
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &set, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 800);
  EXPECT_EQ(platform::displayOrientation(), static_cast<DWORD>(DMDO_0));

  // While this setting is on, a valid change is turned down and the orientation stays at DMDO_0.
  // Once it is cleared, the very same record succeeds, so the failure came from the setting and
  // not from the record.
  platform::DeviceState::instance().setValue("display.failRotation", "1");
  set = orientationRecord(DMDO_270);
  EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &set, nullptr, 0, nullptr), DISP_CHANGE_FAILED);
  EXPECT_EQ(platform::displayOrientation(), static_cast<DWORD>(DMDO_0)) << "a failed change changes nothing";
  platform::DeviceState::instance().setValue("display.failRotation", "");
  EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &set, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
}

// One row of the refused display records: the three fields that vary and the result code expected
// for them.
struct BadModeCase {
  const char* name;
  WORD size;
  DWORD fields;
  DWORD orientation;
  LONG expected;
};

class DisplayArgumentTest : public ::testing::TestWithParam<BadModeCase> {};

TEST_P(DisplayArgumentTest, BadRecordsAreRefused) {
  const BadModeCase& c = GetParam();
  DEVMODEW mode{};
  mode.dmSize = c.size;
  mode.dmFields = c.fields;
  mode.dmDisplayOrientation = c.orientation;
  // Compared with the state found here and not with a fixed orientation, so the test does not
  // depend on what ran before it.
  DWORD before = platform::displayOrientation();
  EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0, nullptr), c.expected);
  EXPECT_EQ(platform::displayOrientation(), before);
}

// Each row is wrong in one point. The short record carries a valid orientation and fails for its
// size, with BADPARAM. The other two have the right size and fail with BADMODE: 3 lies between
// DMDO_180, which is 2, and DMDO_270, which is 4, and DM_PELSWIDTH asks for a resolution instead
// of an orientation.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayArgumentTest,
    ::testing::Values(BadModeCase{"ShortRecord", 100, DM_DISPLAYORIENTATION, DMDO_90, DISP_CHANGE_BADPARAM},
                      BadModeCase{"NoSuchOrientation", sizeof(DEVMODEW), DM_DISPLAYORIENTATION, 3, DISP_CHANGE_BADMODE},
                      BadModeCase{"Resolution", sizeof(DEVMODEW), DM_PELSWIDTH, 0, DISP_CHANGE_BADMODE}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Other programs ----

TEST_F(ShellTest, FullScreenStateIsRememberedPerWindow) {
  HWND window = create();
  EXPECT_EQ(platform::windowFullScreenFlags(window), 0u);
  ASSERT_TRUE(SHFullScreen(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON));
  // The three flags are 0x02, 0x08 and 0x20, which together make 0x2A.
  EXPECT_EQ(platform::windowFullScreenFlags(window), 0x2Au);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SHFullScreen(window, 0x100));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(ShellTest, CloseAppsAsksOnlyTheOtherProgramsToFreeMemory) {
  HWND ours = create();
  HWND theirs = create();
  // Both windows belong to this test program; giving one of them another process id makes it count
  // as a different program. Only that one may get WM_HIBERNATE, and the caller's own window must
  // be left out.
  ASSERT_TRUE(platform::setWindowProcessId(theirs, 77));
  EXPECT_TRUE(SHCloseApps(0x01400000));
  MSG message{};
  EXPECT_TRUE(take(theirs, WM_HIBERNATE, message));
  EXPECT_FALSE(take(ours, WM_HIBERNATE, message));
}

TEST_F(ShellTest, MissingProgramFailsWithFileNotFound) {
  PROCESS_INFORMATION info{};
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CreateProcessW(u"\\Windows\\nosuchprogram.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Installs a program in the phone's own folder that writes down what it was given, and answers that file.
std::filesystem::path installRecorder() {
  // The host folder root/Windows is the device's \Windows. The file is called Recorder, while the
  // tests start recorder.exe and Recorder.exe, so the start has to cope with the ending and with a
  // difference in case.
  auto windows = testDeviceRoot() / "root" / "Windows";
  std::filesystem::create_directories(windows);
  auto program = windows / "Recorder";
  auto output = testDeviceRoot() / "recorder.txt";
  // Removes what an earlier test recorded, so a line read later can only come from the program
  // just started.
  std::filesystem::remove(output);
  {
    // The inner block closes the stream before the program is started: the text must be on disk,
    // and a file still open for writing may not be executable.
    std::ofstream script(program);
    // Writes the device root and the first argument only, so the command line has to arrive in one
    // piece to be recorded whole. The exit code 7 is what the waiting test looks for.
    script << "#!/bin/sh\necho \"$DEVICE_ROOT|$1\" > '" << output.string() << "'\nexit 7\n";
  }
  ::chmod(program.c_str(), 0755);
  return output;
}

// Drops the line end that echo adds. A file that does not exist gives an empty line, so the
// comparison in the test fails.
std::string firstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST_F(ShellTest, ProgramRunsWithTheDeviceAndItsCommandLine) {
  auto output = installRecorder();
  // An array and not a literal, because CreateProcessW takes the command line as writable text.
  WCHAR commandLine[] = u"-to \"a b\"";
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(u"\\Windows\\recorder.exe", commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &info));
  ASSERT_NE(info.hProcess, nullptr);
  ASSERT_NE(info.hThread, nullptr);
  // The output file and the exit code are complete only once the program has ended, so the wait
  // comes before both.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  // With a timeout of 0 this only looks: the thread handle must already be signalled when the
  // process has ended.
  EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_OBJECT_0);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_EQ(firstLine(output), platform::deviceRoot().string() + "|-to \"a b\"");
}

TEST_F(ShellTest, ShellExecuteStartsAProgramAndKeepsItsHandleOnRequest) {
  auto output = installRecorder();
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  // Asks for the process handle to be handed back in the record. The caller then owns it and
  // closes it.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = u"\\Windows\\Recorder.exe";
  info.lpParameters = u"message";
  ASSERT_TRUE(ShellExecuteEx(&info));
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  EXPECT_EQ(firstLine(output), platform::deviceRoot().string() + "|message");

  // The temporary stream closes at the end of the statement, so the picture exists when it is
  // opened. The error is therefore about the missing association and not about a missing file.
  std::ofstream(testDeviceRoot() / "root" / "picture.jpg") << "jpeg";
  info.lpFile = u"\\picture.jpg";
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ShellExecuteEx(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
}

}  // namespace
