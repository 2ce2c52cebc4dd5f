#include <gtest/gtest.h>

#include <set>

#include "KeyMap.h"

namespace {

TEST(KeyMap, EveryHardwareKeyHasAHostKey) {
  const uint8_t hardwareKeys[] = {0xC5, 0xC1, 0x75, 0x76, 0x72, 0x73, 0x5B, 0x1B, 0x0D, 0x25, 0x26, 0x27, 0x28};
  for (uint8_t key : hardwareKeys) {
    bool bound = false;
    for (const host::KeyBinding& binding : host::keyBindings()) bound = bound || binding.phoneKey == key;
    EXPECT_TRUE(bound) << "no host key for phone key 0x" << std::hex << int(key);
  }
}

TEST(KeyMap, NoHostKeyStandsForTwoPhoneKeys) {
  std::set<SDL_Keycode> seen;
  for (const host::KeyBinding& binding : host::keyBindings()) {
    EXPECT_TRUE(seen.insert(binding.hostKey).second) << binding.hostName;
  }
}

TEST(KeyMap, CameraKeyStagesAndUnboundKeys) {
  EXPECT_EQ(host::phoneKeyFor(SDLK_F1), 0xC5);
  EXPECT_EQ(host::phoneKeyFor(SDLK_F2), 0xC1);
  EXPECT_EQ(host::phoneKeyFor(SDLK_a), std::nullopt);
}

}  // namespace
