// The control channel's commands acting on the running device: the window manager, the screen and the clock.
#pragma once

#include "DeviceControl.h"

namespace host {

class ScreenHost;

class HostControl final : public DeviceControl {
 public:
  explicit HostControl(ScreenHost& screen) : m_screen(screen) {}

  bool hasScreen() const override { return true; }
  void injectKey(uint8_t virtualKey, bool down) override;
  void injectTouch(TouchPhase phase, int x, int y) override;
  std::vector<WindowInfo> windows() override;
  std::string screenshot(const std::string& path) override;
  std::string postMessage(const std::string& windowClass, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  std::string answerMessageBox(int button) override;
  std::vector<std::string> screenStatus() override;
  std::string setClock(ClockMode mode, uint64_t advanceMs, uint64_t& nowMs) override;
  std::string notify(const std::vector<std::string>& args, std::vector<std::string>& output) override;

 private:
  ScreenHost& m_screen;
};

}  // namespace host
