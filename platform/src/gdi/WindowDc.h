// Internal: device contexts bound to a window's surface, for GetDC, BeginPaint and ReleaseDC of the window
// manager.
#pragma once

#include "platform/types.h"

namespace platform {

// A DC that draws into the window's surface (windowSurface); drawing into it tells the screen what changed.
// A null window gives the screen's DC, which draws into a scratch surface of the screen's size and is what the
// display escapes are sent to. Null when the window has no surface.
HDC gdiCreateWindowDc(HWND window);
// Releases a DC from gdiCreateWindowDc; FALSE for any other handle.
BOOL gdiReleaseWindowDc(HDC dc);

}  // namespace platform
