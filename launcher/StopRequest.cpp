#include "StopRequest.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace launcher {
namespace {

// The camera's own close request, as another program of the phone sends it.
constexpr UINT WM_APP_QUIT = 6026;

int s_pipe[2] = {-1, -1};
std::atomic<HWND> s_window{nullptr};
std::atomic<bool> s_stop{false};
HANDLE s_stopEvent = nullptr;

void onSignal(int) {
  // Only what a signal handler may do: the watcher thread does the rest.
  const int saved = errno;
  const char byte = 1;
  ssize_t ignored = ::write(s_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

void askToClose() {
  if (HWND window = s_window.load()) PostMessageW(window, WM_APP_QUIT, 0, 0);
}

}  // namespace

void watchStopSignals() {
  if (::pipe2(s_pipe, O_CLOEXEC) != 0) return;
  s_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  std::thread([] {
    char byte;
    ssize_t got;
    while ((got = ::read(s_pipe[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    if (got != 1) return;
    s_stop = true;
    if (s_stopEvent) SetEvent(s_stopEvent);
    askToClose();
  }).detach();
}

void setCameraWindow(HWND window) {
  s_window = window;
  // A stop asked for before the window existed is passed on now.
  if (window && s_stop) askToClose();
}

bool stopRequested() { return s_stop; }

void waitUnlessStopped(DWORD ms) {
  if (s_stopEvent)
    WaitForSingleObject(s_stopEvent, ms);
  else
    Sleep(ms);
}

}  // namespace launcher
