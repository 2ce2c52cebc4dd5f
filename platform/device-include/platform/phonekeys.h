// The phone's keys by name, as the device's control channel, its help and the host's key map name them.
//
// Not part of the phone's API: the codes themselves are the phone's (platform/input.h); this table gives each
// the one name a person types ("devicectl key press camera-full") and what the key does.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/input.h"

namespace platform {

struct PhoneKey {
  const char* name;
  uint8_t code;
  const char* what;
};

inline constexpr PhoneKey kPhoneKeys[] = {
    {"camera-half", VK_CAMERA_HALF, "camera key, half press (focus)"},
    {"camera-full", VK_CAMERA_FULL, "camera key, full press (shoot)"},
    {"volume-up", VK_TVOLUMEUP, "volume up (zooms out on the capture screens)"},
    {"volume-down", VK_TVOLUMEDOWN, "volume down (zooms in on the capture screens)"},
    {"talk", VK_TTALK, "talk"},
    {"end", VK_TEND, "end"},
    {"windows", VK_THOME, "Windows key"},
    {"escape", VK_ESCAPE, "Escape (the platform's request to close)"},
    {"action", VK_TACTION, "action (centre of the joystick)"},
    {"left", VK_LEFT, "joystick left"},
    {"up", VK_UP, "joystick up"},
    {"right", VK_RIGHT, "joystick right"},
    {"down", VK_DOWN, "joystick down"},
};

// The key of that name; null for none.
inline const PhoneKey* phoneKeyNamed(std::string_view name) {
  for (const PhoneKey& key : kPhoneKeys) {
    if (name == key.name) return &key;
  }
  return nullptr;
}

}  // namespace platform
