// Exports: key injection and state, GX input, the input panel.
#include <mutex>

#include "input/KeyState.h"
#include "kernel/Trace.h"
#include "platform/input.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "window/WindowManager.h"

using platform::KeyState;

namespace {

// State shared by the GX and Sip calls below; hold the mutex for every access to the other fields.
struct PanelState {
  std::mutex mutex;
  int gxOpenCount = 0;
  CLSID inputMethod{};
  // Begins docked but not shown: the panel rectangle has top and bottom both at 480, so it has no
  // height and the visible desktop is the full 800 x 480.
  SIPINFO info{sizeof(SIPINFO), SIPF_DOCKED, RECT{0, 0, 800, 480}, RECT{0, 480, 800, 480}, 0, nullptr};
};

PanelState& panel() {
  static PanelState* state = new PanelState();
  return *state;
}

}  // namespace

void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, ULONG_PTR) {
  platform::deliverKey(virtualKey, scanCode, (flags & KEYEVENTF_KEYUP) == 0, (flags & KEYEVENTF_EXTENDEDKEY) != 0);
}

BOOL PostKeybdMessage(HWND window, UINT virtualKey, KEY_STATE_FLAGS flags, UINT, UINT*, UINT*) {
  // Checked before the casts to uint8_t below, which would otherwise turn 0x141 into key 0x41.
  if (virtualKey > 0xFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool down = (flags & KeyStateDownFlag) != 0;
  // A window of -1 means the foreground window. This path answers TRUE even when there is no such
  // window.
  if (window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    platform::deliverKey(static_cast<uint8_t>(virtualKey), 0, down, false);
    return TRUE;
  }
  // Recorded here because this path bypasses deliverKey. Pressing a key already held gives lParam
  // 0x40000001: repeat count 1 and the previous-state bit.
  bool wasDown = KeyState::instance().press(static_cast<uint8_t>(virtualKey), down);
  DWORD lParam = 1u | (wasDown ? (1u << 30) : 0u) | (down ? 0u : (1u << 31));
  DWORD error = 0;
  if (!platform::WindowManager::instance().post(window, down ? WM_KEYDOWN : WM_KEYUP, virtualKey,
                                                static_cast<LPARAM>(lParam), error)) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

// Reading clears the pressed mark. A key newly pressed and still held answers 0x8001, then 0x8000
// on the next call; one pressed and released between calls answers 1 once.
SHORT GetAsyncKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 0xFF) return 0;
  auto key = static_cast<uint8_t>(virtualKey);
  bool pressed = KeyState::instance().takePressed(key);
  return static_cast<SHORT>((KeyState::instance().isDown(key) ? 0x8000 : 0) | (pressed ? 1 : 0));
}

// Leaves the pressed mark for GetAsyncKeyState. The low bit is the toggle, so it is 1 after a
// first press and 0 after a second, whether or not the key is still held.
SHORT GetKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 0xFF) return 0;
  auto key = static_cast<uint8_t>(virtualKey);
  return static_cast<SHORT>((KeyState::instance().isDown(key) ? 0x8000 : 0) | (KeyState::instance().toggled(key) ? 1 : 0));
}

int GXOpenInput(void) {
  std::lock_guard<std::mutex> guard(panel().mutex);
  panel().gxOpenCount++;
  return 1;
}

// Opens are counted, so each successful close undoes one GXOpenInput; a close with none
// outstanding answers 0 and the count cannot wrap below zero.
int GXCloseInput(void) {
  std::lock_guard<std::mutex> guard(panel().mutex);
  if (panel().gxOpenCount == 0) return 0;
  panel().gxOpenCount--;
  return 1;
}

GXKeyList GXGetDefaultKeys(int options) {
  GXKeyList keys{};
  // Any other option gives the upright layout. Landscape turns the pad a quarter: up becomes
  // VK_LEFT and right becomes VK_UP.
  bool landscape = options == GX_LANDSCAPEKEYS;
  keys.vkUp = landscape ? VK_LEFT : VK_UP;
  keys.vkDown = landscape ? VK_RIGHT : VK_DOWN;
  keys.vkLeft = landscape ? VK_DOWN : VK_LEFT;
  keys.vkRight = landscape ? VK_UP : VK_RIGHT;
  keys.vkA = VK_TSOFT1;
  keys.vkB = VK_TSOFT2;
  keys.vkC = VK_RETURN;
  keys.vkStart = VK_RETURN;
  return keys;
}

// Succeeds even before SipSetCurrentIM has been called, answering the zero-initialised CLSID.
BOOL SipGetCurrentIM(CLSID* inputMethod) {
  if (!inputMethod) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(panel().mutex);
  *inputMethod = panel().inputMethod;
  return TRUE;
}

BOOL SipSetCurrentIM(CLSID* inputMethod) {
  if (!inputMethod) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(panel().mutex);
  panel().inputMethod = *inputMethod;
  return TRUE;
}

BOOL SipGetInfo(SIPINFO* info) {
  // The caller must set cbSize first; the size has to match exactly because the whole structure is
  // copied out.
  if (!info || info->cbSize != sizeof(SIPINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(panel().mutex);
  *info = panel().info;
  return TRUE;
}

BOOL SipSetInfo(SIPINFO* info) {
  if (!info || info->cbSize != sizeof(SIPINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(panel().mutex);
  // Only the flags and the two rectangles are taken. The IME data size and pointer stay zero and
  // null, so SipGetInfo never hands out a pointer from an earlier caller.
  panel().info.fdwFlags = info->fdwFlags;
  panel().info.rcVisibleDesktop = info->rcVisibleDesktop;
  panel().info.rcSipRect = info->rcSipRect;
  return TRUE;
}

BOOL SipShowIM(DWORD flags) {
  if (flags & ~static_cast<DWORD>(SIPF_ON | SIPF_DOCKED | SIPF_LOCKED)) {
    platform::traceUnsupported("SipShowIM", "flags");
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(panel().mutex);
  // Only SIPF_ON is replaced; the docked and locked bits stay as stored, whatever the caller
  // passed. From the initial docked state, SIPF_ON gives docked and on, and 0 then returns it to
  // docked alone.
  panel().info.fdwFlags = (panel().info.fdwFlags & ~static_cast<DWORD>(SIPF_ON)) | (flags & SIPF_ON);
  return TRUE;
}
