// A DeviceControl that records what the commands asked of it.
#pragma once

#include <string>
#include <vector>

#include "DeviceControl.h"

namespace host {

// Stands in for a device in tests. Requests that would act on the device are appended to `calls`
// as one line of text each, in the order they arrive, so a test can compare the whole list; the
// plain queries hasScreen, windows and screenStatus answer without leaving a line.
class FakeDevice final : public DeviceControl {
 public:
  bool running = true;
  std::vector<std::string> calls;
  std::vector<WindowInfo> windowList;

  bool hasScreen() const override { return running; }
  void injectKey(uint8_t key, bool down) override {
    calls.push_back("key " + std::to_string(key) + (down ? " down" : " up"));
  }
  void injectTouch(TouchPhase phase, int x, int y) override {
    // Indexed by the numeric value of the phase, so the order here must follow the enumerators of
    // TouchPhase: phase 2 at x 3, y 4 is recorded as "touch up 3 4".
    static const char* names[] = {"down", "move", "up"};
    calls.push_back(std::string("touch ") + names[static_cast<int>(phase)] + " " + std::to_string(x) + " " +
                    std::to_string(y));
  }
  std::vector<WindowInfo> windows() override { return windowList; }
  std::string screenshot(const std::string& path) override {
    calls.push_back("screenshot " + path);
    return {};
  }
  std::string postMessage(const std::string& windowClass, uint32_t message, uintptr_t wParam,
                          intptr_t lParam) override {
    calls.push_back("post " + windowClass + " " + std::to_string(message) + " " + std::to_string(wParam) + " " +
                    std::to_string(lParam));
    return {};
  }
  std::string answerMessageBox(int button) override {
    calls.push_back("answer " + std::to_string(button));
    return {};
  }
  std::vector<std::string> screenStatus() override { return {"display fake"}; }
  std::string setClock(ClockMode mode, uint64_t advanceMs, uint64_t& nowMs) override {
    calls.push_back("clock " + std::to_string(static_cast<int>(mode)) + " " + std::to_string(advanceMs));
    // A fixed time, so that a test knows the clock's answer beforehand.
    nowMs = 42;
    return {};
  }
  std::string notify(const std::vector<std::string>& args, std::vector<std::string>& output) override {
    std::string call = "notify";
    for (const std::string& arg : args) call += " " + arg;
    calls.push_back(call);
    // Needs at least one argument, and two for "close"; the call is already recorded when the
    // close is turned down.
    if (args[0] == "close") return "no window named " + args[1];
    if (args[0] == "open") output.push_back("window hwnd=0x20");
    return {};
  }
};

}  // namespace host
