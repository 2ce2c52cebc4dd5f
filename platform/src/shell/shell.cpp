// Exports: the full-screen switch, change notifications, closing programs, idle timers, message boxes, the
// display orientation, screen metrics and the device's programs.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "files/Paths.h"
#include "internal/Device.h"
#include "internal/KernelObject.h"
#include "kernel/Trace.h"
#include "platform/clock.h"
#include "platform/journal.h"
#include "platform/kernel.h"
#include "platform/planes.h"
#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "platform/wstring.h"
#include "shell/ChangeNotifier.h"
#include "shell/Display.h"
#include "shell/MessageBoxes.h"
#include "shell/Programs.h"
#include "window/WindowManager.h"

// The process's environment, which startProgram() passes on to the programs it starts.
extern char** environ;

using platform::WindowManager;

namespace {

// Guards s_fullScreen, which SHFullScreen() and the destroy listener change and
// windowFullScreenFlags() reads.
std::mutex s_fullScreenMutex;
std::map<HWND, DWORD> s_fullScreen;
// Device clock time of the last idle reset, 0 until the first one. It is atomic because it is read
// and written without a lock.
std::atomic<uint64_t> s_lastIdleReset{0};

void trace(const char* text) { std::fprintf(stderr, "[shell] %s\n", text); }

}  // namespace

namespace platform {

// A window that has set no state reads as 0, the same as one that set no flags.
DWORD windowFullScreenFlags(HWND window) {
  std::lock_guard<std::mutex> guard(s_fullScreenMutex);
  auto it = s_fullScreen.find(window);
  return it == s_fullScreen.end() ? 0 : it->second;
}

uint64_t lastIdleTimerResetMs() { return s_lastIdleReset; }

}  // namespace platform

BOOL SHFullScreen(HWND window, DWORD state) {
  constexpr DWORD known = SHFS_SHOWTASKBAR | SHFS_HIDETASKBAR | SHFS_SHOWSIPBUTTON | SHFS_HIDESIPBUTTON |
                          SHFS_SHOWSTARTICON | SHFS_HIDESTARTICON;
  // One unknown bit refuses the whole call before anything is stored.
  if (state & ~known) {
    platform::traceUnsupported("SHFullScreen", "state flags");
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!WindowManager::instance().isWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The listener is added once, with the first call that names a real window. It drops the flags
  // of a destroyed window, so a later window that gets the same handle value does not inherit
  // them.
  static std::once_flag listening;
  std::call_once(listening, [] {
    WindowManager::instance().addDestroyListener([](HWND gone) {
      std::lock_guard<std::mutex> guard(s_fullScreenMutex);
      s_fullScreen.erase(gone);
    });
  });
  {
    std::lock_guard<std::mutex> guard(s_fullScreenMutex);
    // The new state replaces the old one whole; flags from an earlier call are not merged in.
    s_fullScreen[window] = state;
  }
  // Requested after the lock is released, because windowFullScreenFlags() takes the same
  // non-recursive mutex.
  platform::requestScreenRefresh();
  return TRUE;
}

BOOL SHChangeNotifyRegister(HWND window, SHCHANGENOTIFYENTRY* entry) {
  if (!entry) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD error = platform::ChangeNotifier::instance().registerWindow(window, *entry);
  // The notifier answers 0 for success or an error code, which becomes the last error here. Just
  // the unsupported event mask is traced as well.
  if (error) {
    if (error == ERROR_NOT_SUPPORTED) platform::traceUnsupported("SHChangeNotifyRegister", "event mask");
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL SHChangeNotifyDeregister(HWND window) {
  DWORD error = platform::ChangeNotifier::instance().deregisterWindow(window);
  if (error) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

void SHChangeNotifyFree(FILECHANGENOTIFY* notify) {
  // The function returns nothing, so a refused record shows in the trace and the last error alone.
  if (DWORD error = platform::ChangeNotifier::instance().free(notify)) {
    trace("SHChangeNotifyFree: refused a record the shell did not hand out");
    SetLastError(error);
  }
}

BOOL SHCloseApps(DWORD bytesNeeded) {
  DWORD self = GetCurrentProcessId();
  int asked = 0;
  for (const auto& window : platform::allTopLevelWindows()) {
    // The caller's own windows are skipped, so the program that needs the memory is not asked to
    // hibernate.
    if (window.processId == self) continue;
    DWORD error = 0;
    // The message is posted, so the call does not wait for the other programs to react. The count
    // is of windows, so a program with two top-level windows counts twice.
    if (WindowManager::instance().post(window.window, WM_HIBERNATE, 0, 0, error)) ++asked;
  }
  platform::journal("closeapps", {platform::journalNumber("bytes", bytesNeeded), platform::journalNumber("windows", asked)});
  // The result does not depend on how many windows were asked; the bytes needed go to the journal
  // and select nothing.
  return TRUE;
}

// Both reset functions set the same time, so lastIdleTimerResetMs() cannot tell which of them was
// called.
void SHIdleTimerReset(void) { s_lastIdleReset = platform::deviceClock().nowMs(); }

void SystemIdleTimerReset(void) { s_lastIdleReset = platform::deviceClock().nowMs(); }

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  DWORD error = 0;
  int answer = platform::MessageBoxes::instance().run(owner, text, caption, type, error);
  // No button has the value 0, so 0 means the box was not shown. The last error is left alone when
  // a button was chosen.
  if (!answer && error) SetLastError(error);
  return answer;
}

LONG ChangeDisplaySettingsExW(LPCWSTR device, LPDEVMODEW mode, HWND window, DWORD flags, LPVOID param) {
  // There is a single display, so a device name is refused, as are a window and an extra
  // parameter.
  if (device || window || param) {
    platform::traceUnsupported("ChangeDisplaySettingsEx", "device, window or parameter");
    return DISP_CHANGE_BADPARAM;
  }
  // The caller's structure must reach to the end of dmDisplayOrientation, since that field is read
  // or written below. A shorter dmSize from an older layout is refused before it is touched.
  if (!mode || mode->dmSize < offsetof(DEVMODEW, dmDisplayOrientation) + sizeof(DWORD)) return DISP_CHANGE_BADPARAM;
  constexpr DWORD knownFlags = CDS_UPDATEREGISTRY | CDS_TEST | CDS_FULLSCREEN | CDS_RESET;
  if (flags & ~knownFlags) return DISP_CHANGE_BADFLAGS;
  platform::Display& display = platform::Display::instance();
  // With CDS_TEST nothing changes on the display; the call answers questions through
  // dmDisplayOrientation. The query for supported rotations gets a mask of them, and
  // DM_DISPLAYORIENTATION gets the orientation in force. Both answers use the same field, so when
  // both bits are set the query wins.
  if (flags & CDS_TEST) {
    if (mode->dmFields & DM_DISPLAYQUERYORIENTATION) {
      mode->dmDisplayOrientation = DMDO_90 | DMDO_180 | DMDO_270;
      return DISP_CHANGE_SUCCESSFUL;
    }
    if (mode->dmFields & DM_DISPLAYORIENTATION) {
      mode->dmDisplayOrientation = display.orientation();
      return DISP_CHANGE_SUCCESSFUL;
    }
    return DISP_CHANGE_SUCCESSFUL;
  }
  // Any other field refuses the request as a whole, so an orientation sent along with a new width
  // is not applied either.
  if (mode->dmFields & ~static_cast<DWORD>(DM_DISPLAYORIENTATION)) {
    platform::traceUnsupported("ChangeDisplaySettingsEx", "field (only the orientation can change)");
    return DISP_CHANGE_BADMODE;
  }
  // With no fields set there is nothing to change, and that counts as success.
  if (!(mode->dmFields & DM_DISPLAYORIENTATION)) return DISP_CHANGE_SUCCESSFUL;
  return display.setOrientation(mode->dmDisplayOrientation);
}

BOOL EnumDisplaySettingsW(LPCWSTR device, DWORD modeNumber, LPDEVMODEW mode) {
  // The current settings, the registry settings and mode 0 all describe the one mode there is. A
  // caller counting upwards therefore gets mode 0 and fails at 1, which ends its enumeration.
  if (device || !mode || (modeNumber != ENUM_CURRENT_SETTINGS && modeNumber != ENUM_REGISTRY_SETTINGS && modeNumber != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SIZE size = platform::screenSize();
  // The caller's dmSize is saved because the next line clears the structure; a 0 is replaced by
  // the full size.
  WORD given = mode->dmSize;
  *mode = DEVMODEW{};
  mode->dmSize = given ? given : sizeof(DEVMODEW);
  mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYORIENTATION;
  mode->dmBitsPerPel = 32;
  // Width and height already follow the rotation, so callers must not swap them again by
  // dmDisplayOrientation.
  mode->dmPelsWidth = static_cast<DWORD>(size.cx);
  mode->dmPelsHeight = static_cast<DWORD>(size.cy);
  mode->dmDisplayFrequency = 60;
  mode->dmDisplayOrientation = platform::displayOrientation();
  return TRUE;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return platform::screenSize().cx;
    case SM_CYSCREEN: return platform::screenSize().cy;
    // An unknown metric gives 0 and leaves the last error as it was.
    default: return 0;
  }
}

namespace {

// Waits for the program's end on a thread of its own and signals both of its handles then.
void watchProgram(std::shared_ptr<platform::ProcessState> state, std::shared_ptr<platform::ProcessObject> process,
                  std::shared_ptr<platform::ProcessObject> thread) {
  // The thread holds its own references to the state and both objects, so the caller may close its
  // handles while the program still runs. It is detached because nobody joins it; its waitpid()
  // also reaps the child.
  std::thread([state, process, thread] {
    int status = 0;
    pid_t result;
    do {
      // A signal can interrupt the wait without the child having ended, so EINTR waits again.
      result = ::waitpid(state->pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    // exited is set before exitCode, but both change under waitLock(). A reader holding that lock
    // cannot see an ended program without its code.
    std::lock_guard<std::mutex> guard(platform::waitLock());
    state->exited = true;
    if (result < 0) {
      state->exitCode = 0;
    } else if (WIFEXITED(status)) {
      state->exitCode = static_cast<DWORD>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      // A program killed by a signal gets the top bit plus the signal number: signal 9 gives
      // 0x80000009. Normal exit codes are 0 to 255 here, so the two cannot be confused.
      state->exitCode = 0x80000000u | static_cast<DWORD>(WTERMSIG(status));
    }
    // The two handles share one state but are separate waitable objects, so the waiters of each
    // have to be woken.
    process->ended();
    thread->ended();
  }).detach();
}

// Starts a program of the device; false with `error` set when there is none or it cannot start.
bool startProgram(const std::u16string& program, const std::u16string& arguments, PROCESS_INFORMATION* out,
                  DWORD& error) {
  auto host = platform::programHostPath(program);
  if (!host) {
    platform::journal("process", {platform::JournalField{"path", platform::utf16ToUtf8(program)},
                                  platform::JournalField{"args", platform::utf16ToUtf8(arguments)},
                                  platform::JournalField{"result", "not found"}});
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }

  std::string path = host->string();
  std::string argumentText = platform::utf16ToUtf8(arguments);
  // argv points into path and argumentText, so both strings must stay unchanged until the spawn.
  // The arguments are passed unsplit: "-a -b" reaches the program as one argv[1].
  std::vector<char*> argv{path.data()};
  if (!argumentText.empty()) argv.push_back(argumentText.data());
  argv.push_back(nullptr);

  // The child is given the roots this process works with, so both resolve device paths alike. envp
  // points into these two strings, which must outlive the spawn.
  std::string deviceVariable = "DEVICE_ROOT=" + platform::deviceRoot().string();
  std::string imageVariable = "TAVELO_IMAGE_ROOT=" + platform::imageRoot().string();
  std::vector<char*> envp;
  for (char** entry = environ; entry && *entry; ++entry) {
    // Inherited entries of these names are left out, or the child would have each variable twice.
    // The lengths 12 and 18 include the "=", so a longer name with the same beginning is kept.
    if (std::strncmp(*entry, "DEVICE_ROOT=", 12) == 0 || std::strncmp(*entry, "TAVELO_IMAGE_ROOT=", 18) == 0) continue;
    envp.push_back(*entry);
  }
  envp.push_back(deviceVariable.data());
  envp.push_back(imageVariable.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn() returns the error number itself, so the result is compared directly and errno is
  // not read.
  int spawned = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data());
  platform::journal("process", {platform::JournalField{"path", platform::utf16ToUtf8(program)},
                                platform::JournalField{"args", argumentText},
                                platform::JournalField{"result", spawned == 0 ? "started" : "failed"}});
  if (spawned != 0) {
    // Reasons other than a missing file or lack of memory are all reported as ERROR_ACCESS_DENIED.
    error = spawned == ENOENT ? ERROR_FILE_NOT_FOUND : spawned == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_ACCESS_DENIED;
    return false;
  }
  auto state = std::make_shared<platform::ProcessState>();
  state->pid = pid;
  auto process = std::make_shared<platform::ProcessObject>(state, false);
  auto thread = std::make_shared<platform::ProcessObject>(state, true);
  // The watcher may see the program end before the handles exist. Nothing is lost, since the state
  // keeps exited and a later wait on either handle finds it set.
  watchProgram(state, process, thread);
  HANDLE processHandle = platform::insertHandle(process);
  HANDLE threadHandle = platform::insertHandle(thread);
  // A caller that passed a structure owns both handles and has to close them. Otherwise they are
  // removed at once, while the watcher keeps following the program.
  if (out) {
    *out = PROCESS_INFORMATION{processHandle, threadHandle, static_cast<DWORD>(pid), static_cast<DWORD>(pid)};
  } else {
    platform::removeHandle(processHandle);
    platform::removeHandle(threadHandle);
  }
  return true;
}

}  // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION processInformation) {
  std::u16string program;
  std::u16string arguments;
  if (applicationName) {
    program = applicationName;
    // With an application name the command line is passed on whole as arguments; a program name at
    // its start is not taken off.
    if (commandLine) arguments = commandLine;
  } else if (commandLine) {
    platform::splitCommandLine(commandLine, program, arguments);
  }
  // Covers both pointers being null as well as a command line that is empty or all spaces.
  if (program.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD error = 0;
  if (!startProgram(program, arguments, processInformation, error)) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFO) || !info->lpFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A missing verb is treated as "open".
  if (info->lpVerb && platform::utf16ToUtf8(info->lpVerb) != "open") {
    platform::traceUnsupported("ShellExecuteEx", "verb");
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::u16string file = info->lpFile;
  // A name ending in ".exe" goes straight to startProgram(), which reports and journals a missing
  // program. Any other name must first resolve to a program here.
  bool isProgram = file.size() > 4 && platform::sameName(std::u16string_view(file).substr(file.size() - 4), u".exe");
  if (!isProgram && !platform::programHostPath(file)) {
    // An existing file that is no program, such as a text document, gives ERROR_NO_ASSOCIATION; a
    // path that leads nowhere gives ERROR_FILE_NOT_FOUND.
    SetLastError(platform::hostPathFor(file) && std::filesystem::exists(*platform::hostPathFor(file))
                     ? ERROR_NO_ASSOCIATION
                     : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  PROCESS_INFORMATION process{};
  DWORD error = 0;
  if (!startProgram(file, info->lpParameters ? std::u16string(info->lpParameters) : std::u16string(), &process, error)) {
    SetLastError(error);
    return FALSE;
  }
  // The caller's structure has room for the process handle alone, so the thread handle is closed
  // here.
  CloseHandle(process.hThread);
  // With this flag the caller receives the process handle and must close it; without it the handle
  // is closed and the field cleared.
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
    info->hProcess = process.hProcess;
  } else {
    CloseHandle(process.hProcess);
    info->hProcess = nullptr;
  }
  // Callers of the shell functions take an hInstApp above 32 as success, and 33 is the smallest
  // such value.
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(33));
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE handle, LPDWORD exitCode) {
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The calling process is still running by definition, so its own handle is answered without a
  // lookup.
  if (handle == GetCurrentProcess()) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  // Process and thread handles name the same object type with a shared state, so either one gives
  // the program's exit code.
  auto process = platform::lookupHandleAs<platform::ProcessObject>(handle);
  if (!process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The watcher sets exited and exitCode under this lock, so the two are read as a pair.
  std::lock_guard<std::mutex> guard(platform::waitLock());
  *exitCode = process->state()->exited ? process->state()->exitCode : STILL_ACTIVE;
  return TRUE;
}
