// What the control channel's commands act on. The screen-owning process implements it over its window manager
// and presenter; devicectl has a stand-in without a screen for the verbs that only change stored device state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace host {

enum class TouchPhase { Down, Move, Up };
enum class ClockMode { Manual, Advance, System };

struct WindowInfo {
  uintptr_t handle = 0;
  std::string className;  // UTF-8
  std::string title;      // UTF-8
  uint32_t processId = 0;
  bool visible = false;
  RECT rect{};
};

class DeviceControl {
 public:
  virtual ~DeviceControl() = default;
  // False when no device is running: the verbs that need the screen then fail.
  virtual bool hasScreen() const = 0;
  virtual void injectKey(uint8_t virtualKey, bool down) = 0;
  virtual void injectTouch(TouchPhase phase, int x, int y) = 0;
  // Top-level windows, topmost first.
  virtual std::vector<WindowInfo> windows() = 0;
  // Each returns an empty string on success, otherwise why it failed.
  virtual std::string screenshot(const std::string& path) = 0;
  virtual std::string postMessage(const std::string& windowClass, uint32_t message, uintptr_t wParam,
                                  intptr_t lParam) = 0;
  virtual std::string answerMessageBox(int button) = 0;
  // What the screen shows beyond the windows: "display NAME", "frames N", one "messagebox ..." line per box.
  virtual std::vector<std::string> screenStatus() = 0;
  // Puts the process on a manual clock, advances it, or goes back to the system clock; `nowMs` gets the time.
  virtual std::string setClock(ClockMode mode, uint64_t advanceMs, uint64_t& nowMs) = 0;
  // The device program that opens other programs' windows over the screen ("notify ..."); `output` gets its
  // reply lines.
  virtual std::string notify(const std::vector<std::string>& args, std::vector<std::string>& output) {
    return "no device is running";
  }
};

}  // namespace host
