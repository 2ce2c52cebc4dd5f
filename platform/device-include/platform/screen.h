// The window manager as the device host and the substitutes see it: the visible windows to compose, input to
// inject, message boxes to draw and answer, and the windows of the device's other programs.
//
// Not part of the phone's API: the system's own code never includes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

struct Surface;

struct ScreenWindow {
  HWND window = nullptr;
  RECT rect{};  // screen coordinates
  std::u16string className;
  std::u16string title;
  DWORD processId = 0;
  DWORD threadId = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  bool visible = false;
  // The window's pixels, rect's size; the host reads them under the surface's mutex.
  std::shared_ptr<Surface> surface;
};

// The visible top-level windows in z-order, bottom first (the order to paint them in).
std::vector<ScreenWindow> screenWindows();
// A copy of a window's pixels (0xAARRGGBB, top row first) for a host that does not look at Surface itself.
bool copyWindowPixels(HWND window, std::vector<uint32_t>& pixels, int& width, int& height);
// Every top-level window, visible or not, top first (GetWindow's order).
std::vector<ScreenWindow> allTopLevelWindows();
// The screen asks requestScreenRefresh() (platform/planes.h) whenever a window moves, shows, hides or draws.

// Marks a window as belonging to another program of the device (a substitute's window). Answers false for no
// such window.
bool setWindowProcessId(HWND window, DWORD processId);

// The full-screen state last set with SHFullScreen (its SHFS_* flags as given), 0 when never set.
DWORD windowFullScreenFlags(HWND window);

// Input as the phone's hardware gives it: a key goes to the foreground window's thread as WM_KEYDOWN / WM_KEYUP
// and is journaled; the stylus to the topmost visible window under the point (or the window that captured it)
// as WM_LBUTTONDOWN / WM_MOUSEMOVE / WM_LBUTTONUP in that window's client coordinates. Touch coordinates are
// screen coordinates. Answers false when nothing took the input.
bool injectKey(uint8_t virtualKey, bool down);
enum class TouchKind { Down, Move, Up };
bool injectTouch(TouchKind kind, int x, int y);

// Message boxes on the screen, oldest first.
struct MessageBoxView {
  int id = 0;
  HWND window = nullptr;
  std::u16string caption;
  std::u16string text;
  UINT type = 0;             // the MB_* flags given
  std::vector<int> buttons;  // IDOK, IDCANCEL, ... left to right
  int defaultButton = 0;
};
std::vector<MessageBoxView> openMessageBoxes();
// Ends the message box with that button; false when there is no such box or the box has no such button.
bool answerMessageBox(int id, int button);
bool answerMessageBox(HWND window, int button);

// When SHIdleTimerReset or SystemIdleTimerReset was last called (device clock ms), 0 for never.
uint64_t lastIdleTimerResetMs();

// The display orientation in force (DMDO_0, DMDO_90, DMDO_180, DMDO_270) and the screen size it gives.
DWORD displayOrientation();
SIZE screenSize();

}  // namespace platform
