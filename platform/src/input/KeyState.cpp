/*
 * Turns key and stylus events into window messages while recording them in one process-wide key
 * table. Both delivery paths call KeyState::press whether or not a window is found, so the polled
 * state follows the input even when no message is sent. Keys go to the foreground window; a stylus
 * event goes to the capturing window, the window its stroke began on, or the one under the point,
 * in that order.
 */
#include "input/KeyState.h"

#include <mutex>

#include "platform/input.h"
#include "platform/journal.h"
#include "platform/window.h"
#include "window/WindowManager.h"

namespace platform {
namespace {

// Guards s_strokeWindow; released before anything is journalled or posted.
std::mutex s_touchMutex;
// The window a stylus stroke began on: moves and the lift go there, as if it had captured the stylus.
HWND s_strokeWindow = nullptr;

JournalField journalBool(const char* name, bool value) { return JournalField{name, value ? "true" : "false", true}; }

}  // namespace

KeyState& KeyState::instance() {
  // Never deleted, so threads still running at process exit can go on using it.
  static KeyState* state = new KeyState();
  return *state;
}

bool KeyState::press(uint8_t virtualKey, bool down) {
  bool wasDown = m_down[virtualKey].exchange(down ? 1 : 0) != 0;
  // Only a change from up to down flips the toggle and sets the pressed mark, so auto-repeat
  // leaves both alone.
  if (down && !wasDown) {
    m_toggled[virtualKey] ^= 1;
    m_pressed[virtualKey] = 1;
  }
  return wasDown;
}

bool KeyState::isDown(uint8_t virtualKey) const { return m_down[virtualKey] != 0; }
bool KeyState::toggled(uint8_t virtualKey) const { return m_toggled[virtualKey] != 0; }
bool KeyState::takePressed(uint8_t virtualKey) { return m_pressed[virtualKey].exchange(0) != 0; }

// The previous state must come from press, which overwrites it. Releasing a held key with scan
// code 0x1E gives lParam 0xC01E0001.
bool deliverKey(uint8_t virtualKey, uint8_t scanCode, bool down, bool extended) {
  bool wasDown = KeyState::instance().press(virtualKey, down);
  HWND target = WindowManager::instance().foreground();
  journal("key", {journalNumber("vk", virtualKey), journalBool("down", down), journalBool("delivered", target != nullptr)});
  if (!target) return false;
  // Repeat count 1, the scan code, the extended bit, the previous state and the transition, as WM_KEYDOWN has them.
  DWORD lParam = 1u | (static_cast<DWORD>(scanCode) << 16) | (extended ? (1u << 24) : 0u) |
                 (wasDown ? (1u << 30) : 0u) | (down ? 0u : (1u << 31));
  DWORD error = 0;
  return WindowManager::instance().post(target, down ? WM_KEYDOWN : WM_KEYUP, virtualKey,
                                        static_cast<LPARAM>(lParam), error);
}

bool deliverTouch(TouchKind kind, int x, int y) {
  WindowManager& manager = WindowManager::instance();
  manager.setLastInputPos(x, y);
  HWND target = manager.capture();
  {
    std::lock_guard<std::mutex> guard(s_touchMutex);
    // If the stroke's window has been destroyed, the event falls through to the window under the
    // point.
    if (!target && kind != TouchKind::Down && s_strokeWindow && manager.isWindow(s_strokeWindow)) target = s_strokeWindow;
    if (!target) target = manager.windowAtPoint(x, y);
    if (kind == TouchKind::Down) s_strokeWindow = target;
    if (kind == TouchKind::Up) s_strokeWindow = nullptr;
  }
  if (kind != TouchKind::Move) {
    journal("touch", {JournalField{"action", kind == TouchKind::Down ? "down" : "up"}, journalNumber("x", x),
                      journalNumber("y", y)});
  }
  // The stylus doubles as the left button; a move counts as held down.
  KeyState::instance().press(VK_LBUTTON, kind != TouchKind::Up);
  if (!target) return false;
  DWORD error = 0;
  // Activation comes before the post, so the foreground change is requested ahead of the button
  // message.
  if (kind == TouchKind::Down && target != manager.foreground()) {
    DWORD exStyle = static_cast<DWORD>(manager.windowLong(target, GWL_EXSTYLE, error));
    if (!(exStyle & WS_EX_NOACTIVATE)) manager.setForeground(target, error);
  }
  POINT origin{};
  if (!manager.clientOrigin(target, origin, error)) return false;
  UINT message = kind == TouchKind::Down ? WM_LBUTTONDOWN : kind == TouchKind::Move ? WM_MOUSEMOVE : WM_LBUTTONUP;
  WPARAM keys = kind == TouchKind::Up ? 0 : MK_LBUTTON;
  // Client coordinates can be negative when a stroke leaves its window: x = 10 with origin 50
  // gives -40, stored as 0xFFD8, which the receiver must read as a signed 16-bit value.
  LPARAM point = MAKELPARAM(static_cast<WORD>(x - origin.x), static_cast<WORD>(y - origin.y));
  return manager.post(target, message, keys, point, error);
}

bool injectKey(uint8_t virtualKey, bool down) { return deliverKey(virtualKey, 0, down, false); }

bool injectTouch(TouchKind kind, int x, int y) { return deliverTouch(kind, x, y); }

}  // namespace platform
