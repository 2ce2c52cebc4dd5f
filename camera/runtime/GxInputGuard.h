// Keeps GX input open and the camera's input method selected while the camera window exists; restores the
// previous input method and input-panel state afterwards.
#pragma once

#include <windows.h>

class GxInputGuard {
 public:
  GxInputGuard();
  ~GxInputGuard();
  GxInputGuard(const GxInputGuard&) = delete;
  GxInputGuard& operator=(const GxInputGuard&) = delete;

 private:
  CLSID m_savedInputMethod{};
  bool m_inputMethodSaved = false;
  SIPINFO m_savedPanel{};
  bool m_panelSaved = false;
};
