// The camera arbitration library: tells a program that wants the camera whether one of higher priority runs,
// and posts it a message when one starts.
//
// The device drives it through two device-state values (the control channel sets them):
//   "concurrence.running"  non-empty while a program of higher priority runs (checked at start);
//   "concurrence.announce" set to a program's name to announce that it has just started; the library then
//                          posts its notification message to the registered window and clears the value.
#include <windows.h>

#include <mutex>
#include <string>

#include "platform/device.h"
#include "platform/journal.h"
#include "platform/wstring.h"

#define CM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// In the application range, so no system message is mistaken for it.
constexpr UINT kNotifyMessage = 0x8000 + 0x2C3;

struct Registration {
  std::mutex mutex;
  std::u16string windowClass;
  std::u16string windowTitle;
  int listener = -1;
};

Registration& registration() {
  static Registration r;
  return r;
}

void onDeviceChange() {
  platform::DeviceState& device = platform::DeviceState::instance();
  std::string announced = device.value("concurrence.announce");
  if (announced.empty()) return;
  device.setValue("concurrence.announce", "");
  Registration& r = registration();
  std::u16string windowClass, windowTitle;
  {
    std::lock_guard<std::mutex> guard(r.mutex);
    windowClass = r.windowClass;
    windowTitle = r.windowTitle;
  }
  if (windowClass.empty()) return;
  HWND window = FindWindowW(windowClass.c_str(), windowTitle.empty() ? nullptr : windowTitle.c_str());
  platform::journal("concurrence", {{"event", "higher-priority"}, {"program", announced},
                                    {"notified", window ? "yes" : "no"}});
  if (window) PostMessageW(window, kNotifyMessage, 0, 0);
}

}  // namespace

CM_EXPORT UINT gCMGetNotifyMessage() { return kNotifyMessage; }

CM_EXPORT int gCMIsHigherPriorityAPExist(LPCWSTR windowClass, LPCWSTR windowTitle, DWORD) {
  Registration& r = registration();
  {
    std::lock_guard<std::mutex> guard(r.mutex);
    r.windowClass = windowClass ? windowClass : u"";
    r.windowTitle = windowTitle ? windowTitle : u"";
    if (r.listener < 0) r.listener = platform::DeviceState::instance().addListener(onDeviceChange);
  }
  std::string running = platform::DeviceState::instance().value("concurrence.running");
  platform::journal("concurrence", {{"event", "start-check"}, {"caller", platform::utf16ToUtf8(windowClass)},
                                    {"running", running}});
  return running.empty() ? 0 : 1;
}

CM_EXPORT void gCMFinishRelease() {
  Registration& r = registration();
  {
    std::lock_guard<std::mutex> guard(r.mutex);
    if (r.listener >= 0) platform::DeviceState::instance().removeListener(r.listener);
    r.listener = -1;
    r.windowClass.clear();
    r.windowTitle.clear();
  }
  platform::journal("concurrence", {{"event", "released"}});
}
