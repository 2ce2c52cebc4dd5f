// The first screen after boot until the capture screens exist: the live viewfinder with the focus frame, the
// key or touch that reached it, and the top corner button that closes the application.
//
// A half press of the camera key focuses (white brackets, green once locked); the device policy closes the
// viewfinder and shows the policy message instead.
#pragma once

#include <mutex>

#include "runtime/EventManager.h"
#include "states/State.h"
#include "ui/FocusFrame.h"

class WelcomeState : public State, public EventListener {
 public:
  static constexpr UINT kKeyHalfPress = 0xC5;
  static constexpr COLORREF kColourKey = RGB(0x0F, 0x00, 0x0F);
  static constexpr uint32_t kCameraColourKey = 0x0F000F;
  static constexpr int kViewfinderX = 80;
  static constexpr int kViewfinderWidth = 640;
  static constexpr int kViewfinderHeight = 480;

  ~WelcomeState() override;
  void onFocus() override;
  void onBlur() override;
  UINT onKeyDown(UINT key) override;
  UINT onKeyUp(UINT key) override;
  UINT onTouchDown(int x, int y) override;
  void onEvent(HANDLE handle) override;
  // Draws the screen into the window (window thread).
  void paint(HWND window);

 private:
  void show(const WCHAR* text);
  void openViewfinder();
  void applySettingsToCamera();
  void releaseEvents();
  void repaint();

  std::mutex m_mutex;
  WCHAR m_lastInput[64] = u"Ready";
  bool m_viewfinderOpen = false;
  bool m_policyDisabled = false;
  FocusFrame m_focus;
  HANDLE m_focusOk = nullptr;
  HANDLE m_focusFailed = nullptr;
  HANDLE m_policyChanged = nullptr;
};
