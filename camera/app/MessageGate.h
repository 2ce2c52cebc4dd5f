// The window procedure's rule for messages that arrive while it is handling one (a send from another thread
// while the handler waits, a message the handler's own calls cause): they are not handled then, and return 0.
// A request to close among them (Escape, the talk and end keys, the quit message) is kept and handled once the
// outer message is done: a request to quit is never lost.
#pragma once

#include <windows.h>

#include "app/AppMessages.h"

class MessageGate {
 public:
  // Whether the message asks the application to close.
  static bool isCloseRequest(UINT message, WPARAM wParam) {
    if (message == WM_APP_QUIT) return true;
    if (message != WM_KEYDOWN && message != WM_HOTKEY) return false;
    return wParam == VK_ESCAPE || wParam == VK_TTALK || wParam == VK_TEND;
  }

  // Runs `handle(message, wParam, lParam)` unless a message is being handled already. False when it did not run
  // (the caller answers 0).
  template <class Handle>
  bool run(UINT message, WPARAM wParam, LPARAM lParam, Handle&& handle) {
    if (m_busy) {
      if (!m_pending && isCloseRequest(message, wParam)) {
        m_pending = true;
        m_pendingMessage = message;
        m_pendingWParam = wParam;
        m_pendingLParam = lParam;
      }
      return false;
    }
    m_busy = true;
    handle(message, wParam, lParam);
    while (m_pending) {
      m_pending = false;
      handle(m_pendingMessage, m_pendingWParam, m_pendingLParam);
    }
    m_busy = false;
    return true;
  }

 private:
  bool m_busy = false;
  bool m_pending = false;
  UINT m_pendingMessage = 0;
  WPARAM m_pendingWParam = 0;
  LPARAM m_pendingLParam = 0;
};
