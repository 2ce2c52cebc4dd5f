/*
 * Holds the table from host keys to phone keys and searches it for a pressed key. Several host
 * keys may share one phone key, but a host key should have a single row, since the search stops at
 * the first match.
 */
#include "KeyMap.h"

#include "platform/input.h"

namespace host {

const std::vector<KeyBinding>& keyBindings() {
  // Built once, on the first call, so the returned reference stays valid until the program exits.
  static const std::vector<KeyBinding> bindings = {
      {SDLK_F1, VK_CAMERA_HALF, "F1"},
      {SDLK_SPACE, VK_CAMERA_HALF, "Space"},
      {SDLK_F2, VK_CAMERA_FULL, "F2"},
      {SDLK_RETURN, VK_TACTION, "Return"},
      {SDLK_KP_ENTER, VK_TACTION, "keypad Enter"},
      {SDLK_PAGEUP, VK_TVOLUMEUP, "Page Up"},
      {SDLK_KP_PLUS, VK_TVOLUMEUP, "keypad +"},
      {SDLK_EQUALS, VK_TVOLUMEUP, "= / +"},
      {SDLK_PAGEDOWN, VK_TVOLUMEDOWN, "Page Down"},
      {SDLK_KP_MINUS, VK_TVOLUMEDOWN, "keypad -"},
      {SDLK_MINUS, VK_TVOLUMEDOWN, "-"},
      {SDLK_F3, VK_TTALK, "F3"},
      {SDLK_F4, VK_TEND, "F4"},
      {SDLK_F5, VK_THOME, "F5"},
      {SDLK_LGUI, VK_THOME, "left Super"},
      {SDLK_RGUI, VK_THOME, "right Super"},
      {SDLK_ESCAPE, VK_ESCAPE, "Escape"},
      {SDLK_LEFT, VK_LEFT, "Left"},
      {SDLK_UP, VK_UP, "Up"},
      {SDLK_RIGHT, VK_RIGHT, "Right"},
      {SDLK_DOWN, VK_DOWN, "Down"},
  };
  return bindings;
}

std::optional<uint8_t> phoneKeyFor(SDL_Keycode hostKey) {
  for (const KeyBinding& binding : keyBindings()) {
    // SDLK_EQUALS, for example, gives VK_TVOLUMEUP; a key without a row gives nullopt.
    if (binding.hostKey == hostKey) return binding.phoneKey;
  }
  return std::nullopt;
}

}  // namespace host
