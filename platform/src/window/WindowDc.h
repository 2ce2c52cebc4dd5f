// Internal: device contexts of windows, made by the GDI area when it is linked.
//
// The GDI area implements gdiCreateWindowDc (a DC that draws into windowSurface(window)) and
// gdiReleaseWindowDc. They are weak here, so the window manager also works on its own (its tests, a build
// without GDI); GetDC then answers a placeholder that no GDI call accepts.
#pragma once

#include "platform/types.h"

namespace platform {

__attribute__((weak)) HDC gdiCreateWindowDc(HWND window);
__attribute__((weak)) BOOL gdiReleaseWindowDc(HDC dc);

// A DC for the window: the GDI area's, else a non-null placeholder. Null for no such window.
HDC createWindowDc(HWND window);
// Releases a DC from createWindowDc; tells the screen the window may have changed.
bool releaseWindowDc(HWND window, HDC dc);
// Fills a rectangle of a DC with a brush when GDI is linked (WM_ERASEBKGND); false otherwise.
bool fillWithBrush(HDC dc, const RECT& rect, HBRUSH brush);

}  // namespace platform
