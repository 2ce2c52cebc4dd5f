// The drawing primitives every widget shares. All text is drawn with DT_NOPREFIX added to the caller's flags;
// null texts and pictures draw nothing.
#pragma once

#include <windows.h>

#include "platform/imaging.h"

namespace Drawing {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kScreenBackground = 0xC9C9C9;
constexpr COLORREF kDialogFrame = 0xD4D4D4;
constexpr COLORREF kDialogPanel = 0x2B2B2B;
constexpr COLORREF kPatternBackground = 0x0F000F;

enum class Fill { Hollow, Solid };
enum class Pattern { None, Checker };

// Edges count: rectangles that only touch intersect.
bool intersects(const RECT& a, const RECT& b);

// Zeroes `rect`, then receives the size of the text.
void measureText(HDC dc, const WCHAR* text, int length, RECT* rect);
void drawText(HDC dc, const WCHAR* text, int length, RECT* rect, UINT flags, COLORREF colour);
// The text in `colour` with a one-pixel black outline.
void drawOutlinedText(HDC dc, const WCHAR* text, int length, RECT* rect, UINT flags, COLORREF colour);
// As drawOutlinedText, single line; a text that with its outline is wider than `rect` is drawn with the current
// font made smaller in proportion, so that it stays inside `rect` whole.
void drawOutlinedTextFitted(HDC dc, const WCHAR* text, const RECT& rect, UINT flags, COLORREF colour);
void drawWhiteOutlinedText(HDC dc, const WCHAR* text, int length, RECT* rect, UINT flags);
void drawWhiteOutlinedTextNoClip(HDC dc, const WCHAR* text, int length, RECT* rect);

// With the checker pattern: every other pixel black, the others the pattern background colour.
void drawRect(HDC dc, const RECT& rect, COLORREF fill, COLORREF pen, Fill filled, Pattern pattern = Pattern::None);
void drawRoundRect(HDC dc, const RECT& rect, COLORREF fill, COLORREF pen, Fill filled, Pattern pattern,
                   int cornerWidth, int cornerHeight);
// The picture at (x, y) in its own size; with `clip`, only the part of it under the clip rectangle.
void drawImage(HDC dc, IImage* picture, int x, int y, const RECT* clip = nullptr);
// Moves the rectangle to the middle of the 800 x 480 screen in each direction where it fits.
void centreOnScreen(RECT* rect);

}  // namespace Drawing
