// tavelo-demo: opens one full-screen window on the device and draws a test pattern: colour bars, a colour-key
// area through which a four-colour video frame shows, a grey panel with a caption, and a half-transparent
// square on the overlay plane. The action key turns the first bar black and back; a stylus tap leaves a red
// marker where it landed. Escape or WM_CLOSE ends the program.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "DemoPattern.h"
#include "platform/journal.h"
#include "platform/planes.h"

namespace {

constexpr UINT kVirtualKeyEscape = 0x1B;
constexpr UINT kVirtualKeyAction = 0x0D;
constexpr const WCHAR* kClassName = u"TaveloDemo";

// What the window procedure changes and paint() reads. Each WM_PAINT redraws from it, so a change
// shows only after the window is invalidated.
struct DemoState {
  bool firstBarDark = false;
  std::vector<POINT> markers;
};

DemoState s_state;

// COLORREF keeps red in the low byte, the reverse of the pattern's constants: 0xFF0000 (red)
// becomes 0x0000FF.
COLORREF colourRef(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void fill(HDC dc, const RECT& rect, uint32_t rgb) {
  HBRUSH brush = CreateSolidBrush(colourRef(rgb));
  FillRect(dc, &rect, brush);
  // The brush is a GDI object owned here; one is made per rectangle, so skipping this would leak
  // several on every repaint.
  DeleteObject(brush);
}

// Draws back to front: bars, colour-key area, panel, caption, then markers, so a marker stays
// visible wherever the tap landed.
void paint(HWND window) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  for (int i = 0; i < demo::kBarCount; ++i) {
    RECT bar{i * demo::kBarWidth, 0, (i + 1) * demo::kBarWidth, demo::kBarHeight};
    fill(dc, bar, i == 0 && s_state.firstBarDark ? 0x000000 : demo::kBars[i]);
  }
  fill(dc, demo::kVideoRect, demo::kColourKey);
  fill(dc, demo::kPanelRect, demo::kPanelColour);
  RECT caption{demo::kPanelRect.left, demo::kPanelRect.top + 20, demo::kPanelRect.right, demo::kPanelRect.top + 80};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  DrawTextW(dc, u"Tavelo demo", -1, &caption, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  for (const POINT& marker : s_state.markers) {
    // The right and bottom edges are exclusive: a tap at (100, 50) fills x 95 to 104 and y 45 to
    // 54, ten pixels each way.
    RECT box{marker.x - demo::kMarkerSize / 2, marker.y - demo::kMarkerSize / 2, marker.x + demo::kMarkerSize / 2,
             marker.y + demo::kMarkerSize / 2};
    fill(dc, box, demo::kMarkerColour);
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK demoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      platform::journal("demo.key", {platform::journalNumber("vk", static_cast<long long>(wParam)),
                                     {"state", message == WM_KEYDOWN ? "down" : "up"}});
      // Both key directions are journalled, but only the press acts; acting on the release too
      // would turn the bar black and straight back.
      if (message == WM_KEYDOWN && wParam == kVirtualKeyEscape) {
        DestroyWindow(window);
      } else if (message == WM_KEYDOWN && wParam == kVirtualKeyAction) {
        s_state.firstBarDark = !s_state.firstBarDark;
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    case WM_LBUTTONDOWN: {
      // The casts through int16_t keep the sign of each packed half, so 0xFFFF is read as -1 and
      // not 65535.
      const int x = static_cast<int16_t>(lParam & 0xFFFF);
      const int y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
      platform::journal("demo.touch", {platform::journalNumber("x", x), platform::journalNumber("y", y)});
      s_state.markers.push_back(POINT{x, y});
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Fills the two planes that lie outside the window's own drawing. The overlay square is written to
// the back buffer and committed before the plane is enabled, so the plane is not switched on ahead
// of its content.
void showPlanes() {
  std::vector<uint8_t> frame = demo::videoFrame();
  platform::VideoPlane& video = platform::VideoPlane::instance();
  video.configure(demo::kVideoRect, demo::kColourKey, true);
  video.putFrameNV21(frame.data(), demo::kFrameWidth, demo::kFrameHeight);

  platform::OverlayPlane& overlay = platform::OverlayPlane::instance();
  uint32_t* pixels = overlay.backBuffer();
  for (int y = demo::kOverlayRect.top; y < demo::kOverlayRect.bottom; ++y)
    for (int x = demo::kOverlayRect.left; x < demo::kOverlayRect.right; ++x)
      pixels[static_cast<size_t>(y) * platform::kScreenWidth + x] = demo::kOverlayPixel;
  overlay.commit();
  overlay.setEnabled(true);
}

}  // namespace

int main() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = demoProc;
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassW(&windowClass)) {
    std::fprintf(stderr, "tavelo-demo: RegisterClassW failed (%u)\n", GetLastError());
    return 1;
  }
  HWND window = CreateWindowExW(0, kClassName, u"Tavelo demo", WS_VISIBLE, 0, 0, platform::kScreenWidth,
                                platform::kScreenHeight, nullptr, nullptr, nullptr, nullptr);
  if (!window) {
    std::fprintf(stderr, "tavelo-demo: CreateWindowExW failed (%u)\n", GetLastError());
    return 1;
  }
  showPlanes();
  SetForegroundWindow(window);
  // Sends the pending WM_PAINT at once, without waiting for the message loop, so the pattern is
  // drawn before "demo.ready" is journalled.
  UpdateWindow(window);
  platform::journal("demo.ready");

  // No handler posts a quit message. Once the window is destroyed its handle is invalid and
  // GetMessageW returns -1, so the loop must test for > 0; a test for non-zero would spin forever.
  MSG message{};
  while (GetMessageW(&message, window, 0, 0) > 0) DispatchMessageW(&message);

  platform::OverlayPlane::instance().setEnabled(false);
  platform::VideoPlane::instance().setEnabled(false);
  // A class can be unregistered only when no window of it is left, which holds here because the
  // loop ends after the window is destroyed.
  UnregisterClassW(kClassName, nullptr);
  platform::journal("demo.end");
  return 0;
}
