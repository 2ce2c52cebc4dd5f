// Told by the UI manager every time painting is switched on or off.
#pragma once

#include <windows.h>

class PaintListener {
 public:
  virtual void onPaintEnabled(BOOL enabled) = 0;

 protected:
  ~PaintListener() = default;
};
