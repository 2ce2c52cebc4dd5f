// Internal: the state of every virtual key as the injected key events left it, and the stylus routing.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/screen.h"
#include "platform/types.h"

namespace platform {

class KeyState {
 public:
  static KeyState& instance();

  // Records the transition; answers whether the key was down before.
  bool press(uint8_t virtualKey, bool down);
  bool isDown(uint8_t virtualKey) const;
  bool toggled(uint8_t virtualKey) const;
  // Whether it was pressed since the previous call (and clears that).
  bool takePressed(uint8_t virtualKey);

 private:
  KeyState() = default;
  std::array<std::atomic<uint8_t>, 256> m_down{};
  std::array<std::atomic<uint8_t>, 256> m_toggled{};
  std::array<std::atomic<uint8_t>, 256> m_pressed{};
};

// Sends one key to the foreground window (posted to its thread) and journals it. False when no window got it.
bool deliverKey(uint8_t virtualKey, uint8_t scanCode, bool down, bool extended);
// Routes one stylus event (screen coordinates) to its window.
bool deliverTouch(TouchKind kind, int x, int y);

}  // namespace platform
