// Internal: the display orientation in force and the screen size it gives.
#pragma once

#include "platform/shell.h"

namespace platform {

class Display {
 public:
  static Display& instance();

  DWORD orientation();
  // DISP_CHANGE_SUCCESSFUL, DISP_CHANGE_BADMODE for a value that is no orientation, DISP_CHANGE_FAILED when the
  // device refuses rotations ("display.failRotation").
  LONG setOrientation(DWORD orientation);
  SIZE size();

 private:
  Display() = default;
  void loadLocked();

  bool m_loaded = false;
  DWORD m_orientation = DMDO_270;
};

}  // namespace platform
