/*
 * Keeps a frame point and a short list of zones, and turns them into bracket drawing or a repaint
 * rectangle. paint chooses by mode which points to hand to drawBrackets, while frameArea covers
 * the frame and the zones whatever the mode. There is no locking or invalidation here;
 * FocusIndicator supplies both around its calls.
 */
#include "FocusFrame.h"

#include <algorithm>

void FocusFrame::setFramePosition(int x, int y) {
  m_frame.x = x;
  m_frame.y = y;
}

void FocusFrame::addFocusZone(int x, int y) {
  if (m_zoneCount >= kMaxZones) return;
  m_zones[m_zoneCount].x = x;
  m_zones[m_zoneCount].y = y;
  ++m_zoneCount;
}

// The 2 pixels beyond half a frame leave room for the pen width. A frame at (400, 240) alone gives
// 368, 208, 432, 272; a zone at (500, 240) moves the right edge to 532.
RECT FocusFrame::frameArea() const {
  RECT area = {m_frame.x - kFrameSize / 2 - 2, m_frame.y - kFrameSize / 2 - 2, m_frame.x + kFrameSize / 2 + 2,
               m_frame.y + kFrameSize / 2 + 2};
  for (int i = 0; i < m_zoneCount; ++i) {
    area.left = std::min<LONG>(area.left, m_zones[i].x - kFrameSize / 2 - 2);
    area.top = std::min<LONG>(area.top, m_zones[i].y - kFrameSize / 2 - 2);
    area.right = std::max<LONG>(area.right, m_zones[i].x + kFrameSize / 2 + 2);
    area.bottom = std::max<LONG>(area.bottom, m_zones[i].y + kFrameSize / 2 + 2);
  }
  return area;
}

void FocusFrame::drawBrackets(HDC dc, int x, int y, int size, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 2, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  const int half = size / 2;
  const int arm = size / 4;
  const int left = x - half, right = x + half, top = y - half, bottom = y + half;
  // Points in drawing order: arm end, corner, arm end. For size 60 at (400, 240) the first bracket
  // runs (370, 225), (370, 210), (385, 210).
  const POINT corners[4][3] = {
      {{left, top + arm}, {left, top}, {left + arm, top}},
      {{right - arm, top}, {right, top}, {right, top + arm}},
      {{right, bottom - arm}, {right, bottom}, {right - arm, bottom}},
      {{left + arm, bottom}, {left, bottom}, {left, bottom - arm}},
  };
  for (const auto& corner : corners) {
    MoveToEx(dc, corner[0].x, corner[0].y, nullptr);
    LineTo(dc, corner[1].x, corner[1].y);
    LineTo(dc, corner[2].x, corner[2].y);
  }
  // The pen has to leave the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void FocusFrame::paint(HDC dc) const {
  switch (m_mode) {
    case MODE_TOUCH:
    case MODE_FOCUSING:
      drawBrackets(dc, m_frame.x, m_frame.y, kFrameSize, kFocusingColour);
      break;
    case MODE_LOCKED:
      if (m_zoneCount == 0) drawBrackets(dc, m_frame.x, m_frame.y, kFrameSize, kLockedColour);
      for (int i = 0; i < m_zoneCount; ++i) drawBrackets(dc, m_zones[i].x, m_zones[i].y, kFrameSize, kLockedColour);
      break;
    default:
      break;
  }
}
