// What the key manager offers key and touch input to. The first six operations answer non-zero when they
// consumed the input.
#pragma once

#include <windows.h>

class InputListener {
 public:
  virtual ~InputListener() = default;
  virtual UINT onKeyUp(UINT key) { return 0; }
  virtual UINT onKeyDown(UINT key) { return 0; }
  virtual UINT onKeyRepeat(UINT key) { return 0; }
  virtual UINT onTouchDown(int x, int y) { return 0; }
  virtual UINT onTouchUp(int x, int y) { return 0; }
  virtual UINT onTouchMove(int x, int y) { return 0; }
  virtual void onCornerButtonsChanged() {}
  virtual void onTopCornerButton(UINT pressed) {}
  virtual void onBottomCornerButton(UINT pressed) {}
  virtual void onInactivity() {}
};
