// The first screen after boot until the capture screens exist: it shows which key or touch reached it, and the
// top corner button closes the application.
#pragma once

#include <mutex>

#include "states/State.h"

class WelcomeState : public State {
 public:
  void onFocus() override;
  void onBlur() override;
  UINT onKeyDown(UINT key) override;
  UINT onKeyUp(UINT key) override;
  UINT onTouchDown(int x, int y) override;
  // Draws the screen into the window (window thread).
  void paint(HWND window);

 private:
  void show(const WCHAR* text);
  std::mutex m_mutex;
  WCHAR m_lastInput[64] = u"Ready";
};
