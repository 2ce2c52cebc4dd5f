// What the focus frame shows: four corner brackets around a point, white while focusing, green around the
// reported zones (or the frame) once the focus locked.
#pragma once

#include <windows.h>

class FocusFrame {
 public:
  static constexpr int kFrameSize = 60;
  static constexpr COLORREF kFocusingColour = RGB(255, 255, 255);
  static constexpr COLORREF kLockedColour = RGB(0, 255, 0);
  static constexpr int kMaxZones = 3;

  enum Mode { MODE_OFF = 0, MODE_TOUCH = 1, MODE_FOCUSING = 2, MODE_LOCKED = 3, MODE_FAILED = 4 };

  void setMode(int mode) { m_mode = mode; }
  int mode() const { return m_mode; }
  void setFramePosition(int x, int y);
  POINT framePosition() const { return m_frame; }
  void clearFocusZones() { m_zoneCount = 0; }
  // Up to three zones (screen pixels); further zones are ignored.
  void addFocusZone(int x, int y);
  int zoneCount() const { return m_zoneCount; }
  // The area the frame and the zones can cover, for repainting.
  RECT frameArea() const;

  // Draws the frame (or, once locked, the zones) as the mode says.
  void paint(HDC dc) const;
  // Four corner brackets of a size x size frame centred on (x, y), each arm a quarter of the size, 2 pixels wide.
  static void drawBrackets(HDC dc, int x, int y, int size, COLORREF colour);

 private:
  int m_mode = MODE_OFF;
  POINT m_frame = {400, 240};
  POINT m_zones[kMaxZones] = {};
  int m_zoneCount = 0;
};
