// Everything on the screen: a rectangle that paints itself into the UI manager's off-screen bitmap.
#pragma once

#include <windows.h>

class Widget {
 public:
  Widget() = default;
  virtual ~Widget() = default;
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  // Paints into paint.hdc, only inside paint.rcPaint (the dirty rectangle).
  virtual void paint(const PAINTSTRUCT& paint) = 0;
  // Called by the UI manager after the widget joined its list / after it left it.
  virtual void onAdd() {}
  virtual void onRemove() {}

  RECT rect() const { return RECT{m_x, m_y, m_x + m_width, m_y + m_height}; }
  bool isOpaque() const { return m_opaque != 0; }

 protected:
  int m_x = 0;
  int m_y = 0;
  int m_width = 800;
  int m_height = 480;
  // Set when the widget covers its whole rectangle, so nothing below it needs painting.
  DWORD m_opaque = 0;
};

// Told which button of a dialog or picture button was chosen; for a picture button released by touch, the
// release point as well.
class DialogListener {
 public:
  // `x` and `y` are -1 when the choice was not made by touch.
  virtual void onDialogResult(UINT buttonId, int x, int y) = 0;

 protected:
  ~DialogListener() = default;
};
