#include "KeyMap.h"

namespace host {

const std::vector<KeyBinding>& keyBindings() {
  static const std::vector<KeyBinding> bindings = {
      {SDLK_F1, 0xC5, "F1", "camera key, half press"},
      {SDLK_SPACE, 0xC5, "Space", "camera key, half press"},
      {SDLK_F2, 0xC1, "F2", "camera key, full press"},
      {SDLK_RETURN, 0x0D, "Return", "action (centre of the joystick)"},
      {SDLK_KP_ENTER, 0x0D, "keypad Enter", "action"},
      {SDLK_PAGEUP, 0x75, "Page Up", "volume up (zoom in)"},
      {SDLK_KP_PLUS, 0x75, "keypad +", "volume up"},
      {SDLK_EQUALS, 0x75, "= / +", "volume up"},
      {SDLK_PAGEDOWN, 0x76, "Page Down", "volume down (zoom out)"},
      {SDLK_KP_MINUS, 0x76, "keypad -", "volume down"},
      {SDLK_MINUS, 0x76, "-", "volume down"},
      {SDLK_F3, 0x72, "F3", "talk"},
      {SDLK_F4, 0x73, "F4", "end"},
      {SDLK_F5, 0x5B, "F5", "Windows key"},
      {SDLK_LGUI, 0x5B, "left Super", "Windows key"},
      {SDLK_RGUI, 0x5B, "right Super", "Windows key"},
      {SDLK_ESCAPE, 0x1B, "Escape", "Escape (the platform's request to close)"},
      {SDLK_LEFT, 0x25, "Left", "joystick left"},
      {SDLK_UP, 0x26, "Up", "joystick up"},
      {SDLK_RIGHT, 0x27, "Right", "joystick right"},
      {SDLK_DOWN, 0x28, "Down", "joystick down"},
  };
  return bindings;
}

std::optional<uint8_t> phoneKeyFor(SDL_Keycode hostKey) {
  for (const KeyBinding& binding : keyBindings()) {
    if (binding.hostKey == hostKey) return binding.phoneKey;
  }
  return std::nullopt;
}

}  // namespace host
