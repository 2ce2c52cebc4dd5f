/*
 * Wraps GDI calls for the widgets: text with or without an outline, rectangles, pictures and
 * centring. Brushes and pens are borrowed from UiResources and returned after each shape, while a
 * font made to fit a text is created and deleted within the call. Selected objects are put back
 * before returning, but the text colours and background mode set on the DC stay as the last call
 * left them.
 */
#include "Drawing.h"

#include "UiResources.h"

namespace Drawing {

bool intersects(const RECT& a, const RECT& b) {
  // The comparisons are inclusive, so rectangles that merely share an edge count as intersecting.
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

void measureText(HDC dc, const WCHAR* text, int length, RECT* rect) {
  if (!rect) return;
  *rect = RECT{};
  if (!text) return;
  // DT_CALCRECT only computes the extent in the DC's current font and draws nothing. DT_NOPREFIX
  // matches the drawing functions, so an ampersand is measured as the character it is drawn as.
  DrawTextW(dc, text, length, rect, DT_CALCRECT | DT_NOPREFIX);
}

void drawText(HDC dc, const WCHAR* text, int length, RECT* rect, UINT flags, COLORREF colour) {
  if (!text || !rect) return;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  DrawTextW(dc, text, length, rect, flags | DT_NOPREFIX);
}

void drawOutlinedText(HDC dc, const WCHAR* text, int length, RECT* rect, UINT flags, COLORREF colour) {
  if (!text || !rect) return;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kBlack);
  // The outline is the text in black at all nine offsets of up to one pixel; the coloured text
  // must come last to lie on top.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      RECT shifted{rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy};
      DrawTextW(dc, text, length, &shifted, flags | DT_NOPREFIX);
    }
  }
  SetTextColor(dc, colour);
  DrawTextW(dc, text, length, rect, flags | DT_NOPREFIX);
}

void drawOutlinedTextFitted(HDC dc, const WCHAR* text, const RECT& rect, UINT flags, COLORREF colour) {
  if (!text) return;
  RECT extent{};
  measureText(dc, text, -1, &extent);
  // Two pixels are kept back for the outline, one on each side.
  const int room = static_cast<int>(rect.right - rect.left) - 2;
  const int width = static_cast<int>(extent.right - extent.left);
  HFONT smaller = nullptr;
  HGDIOBJ previous = nullptr;
  if (width > room && width > 0 && room > 0) {
    LOGFONTW font{};
    HGDIOBJ current = GetCurrentObject(dc, OBJ_FONT);
    // The font is scaled only if its description can be read and states a height; otherwise the
    // text is drawn at its present size.
    if (current && GetObjectW(current, sizeof font, &font) == sizeof font && font.lfHeight != 0) {
      // Scales the height by the ratio of room to width: height -24 with 88 pixels of room for a
      // text 110 wide gives -19. The sign, which tells GDI how to read the height, is kept. Zero
      // width lets GDI choose a width to suit the new height.
      font.lfHeight = font.lfHeight * room / width;
      font.lfWidth = 0;
      smaller = CreateFontIndirectW(&font);
      if (smaller) previous = SelectObject(dc, smaller);
    }
  }
  RECT box = rect;
  drawOutlinedText(dc, text, -1, &box, flags | DT_SINGLELINE, colour);
  if (smaller) {
    // The old font goes back first, since a font must not be deleted while it is selected into a
    // DC.
    SelectObject(dc, previous);
    DeleteObject(smaller);
  }
}

void drawWhiteOutlinedText(HDC dc, const WCHAR* text, int length, RECT* rect, UINT flags) {
  drawOutlinedText(dc, text, length, rect, flags, kWhite);
}

void drawWhiteOutlinedTextNoClip(HDC dc, const WCHAR* text, int length, RECT* rect) {
  drawOutlinedText(dc, text, length, rect, DT_NOCLIP, kWhite);
}

namespace {

// Selects the brush and pen of a rectangle, draws it with `shape` and gives the cached objects back.
template <class Shape>
void drawShape(HDC dc, COLORREF fill, COLORREF pen, Fill filled, Pattern pattern, Shape shape) {
  HGDIOBJ brush;
  // The checker pattern takes precedence over the fill setting, and the fill colour is then
  // unused. A monochrome pattern brush takes its two colours from the DC, hence setting them
  // before drawing.
  if (pattern == Pattern::Checker) {
    SetBkColor(dc, kPatternBackground);
    SetTextColor(dc, kBlack);
    brush = UiResources::getGdiObject(GDI_KIND_PATTERN_BRUSH, 0);
  } else if (filled == Fill::Solid) {
    brush = UiResources::getGdiObject(GDI_KIND_SOLID_BRUSH, fill);
  } else {
    brush = UiResources::getGdiObject(GDI_KIND_NULL_BRUSH, 0);
  }
  HGDIOBJ penObject = UiResources::getGdiObject(GDI_KIND_SOLID_PEN, pen);
  // If an object could not be had, the DC's current one is used and nothing is restored or
  // released for it.
  HGDIOBJ previousBrush = brush ? SelectObject(dc, brush) : nullptr;
  HGDIOBJ previousPen = penObject ? SelectObject(dc, penObject) : nullptr;
  shape();
  // Both cached objects leave the DC before they are released, so it never holds one that was
  // given back.
  if (previousPen) SelectObject(dc, previousPen);
  if (previousBrush) SelectObject(dc, previousBrush);
  if (penObject) UiResources::releaseGdiObject(penObject);
  if (brush) UiResources::releaseGdiObject(brush);
}

}  // namespace

void drawRect(HDC dc, const RECT& rect, COLORREF fill, COLORREF pen, Fill filled, Pattern pattern) {
  drawShape(dc, fill, pen, filled, pattern, [&] { Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom); });
}

void drawRoundRect(HDC dc, const RECT& rect, COLORREF fill, COLORREF pen, Fill filled, Pattern pattern,
                   int cornerWidth, int cornerHeight) {
  drawShape(dc, fill, pen, filled, pattern, [&] {
    RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, cornerWidth, cornerHeight);
  });
}

void drawImage(HDC dc, IImage* picture, int x, int y, const RECT* clip) {
  if (!picture) return;
  ImageInfo info{};
  if (picture->GetImageInfo(&info) != S_OK) return;
  // The destination has the picture's own size, so it is not scaled.
  RECT destination{x, y, x + static_cast<LONG>(info.Width), y + static_cast<LONG>(info.Height)};
  if (!clip) {
    picture->Draw(dc, &destination, nullptr);
    return;
  }
  if (!intersects(destination, *clip)) return;
  // Only the part under the clip rectangle: clip the DC for the one call and put its clip back afterwards.
  RECT previous{};
  int previousKind = GetClipBox(dc, &previous);
  IntersectClipRect(dc, clip->left, clip->top, clip->right, clip->bottom);
  picture->Draw(dc, &destination, nullptr);
  // Without a known earlier clip box, clipping is removed altogether.
  if (previousKind == RGN_ERROR) {
    SelectClipRgn(dc, nullptr);
  } else {
    HRGN restore = CreateRectRgnIndirect(&previous);
    SelectClipRgn(dc, restore);
    // SelectClipRgn works on a copy of the region, so this one is still ours to delete.
    if (restore) DeleteObject(restore);
  }
}

void centreOnScreen(RECT* rect) {
  if (!rect) return;
  LONG width = rect->right - rect->left;
  LONG height = rect->bottom - rect->top;
  // Each axis is treated alone, and one larger than the 800 x 480 screen keeps its position. A
  // width of 100 ends up at 350 to 450.
  if (width <= 800) {
    rect->left = (800 - width) / 2;
    rect->right = rect->left + width;
  }
  if (height <= 480) {
    rect->top = (480 - height) / 2;
    rect->bottom = rect->top + height;
  }
}

}  // namespace Drawing
