// The host keyboard's keys that stand for the phone's hardware keys (listed in host/README.md).
#pragma once

#include <SDL2/SDL_keycode.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace host {

struct KeyBinding {
  SDL_Keycode hostKey;
  uint8_t phoneKey;  // the virtual-key code the phone delivers
  const char* hostName;
};

// The host keys of every phone key (platform/phonekeys.h names and describes the phone keys).
const std::vector<KeyBinding>& keyBindings();
std::optional<uint8_t> phoneKeyFor(SDL_Keycode hostKey);

}  // namespace host
