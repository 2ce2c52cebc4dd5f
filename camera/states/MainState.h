// The bottom of the screen stack for the whole life of the application: it keeps the corner buttons on the
// screen and, whenever it gains the focus, opens the capture screen of the current capture mode.
#pragma once

#include "State.h"

class CornerButtons;

class MainState : public State {
 public:
  MainState();
  ~MainState() override;

  void onFocus() override;
  void onAdd() override;
  void onRemove() override;
  void onInactivity() override;

  // The screen pushed for a capture mode (0 photo, 1 video). Tests replace it to see what would be opened.
  using ScreenFactory = State* (*)(uint32_t mode);
  static void setScreenFactory(ScreenFactory factory) { s_screenFactory = factory ? factory : &createCaptureScreen; }

 private:
  static State* createCaptureScreen(uint32_t mode);
  static ScreenFactory s_screenFactory;

  CornerButtons* m_cornerButtons = nullptr;
};
