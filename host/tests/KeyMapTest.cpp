/*
 * Checks the key table from both sides: each phone key needs at least one host key, while a host
 * key may stand in the table just once, so that looking it up has one answer. Two host keys may
 * share a phone key.
 */
#include <gtest/gtest.h>

#include <set>

#include "KeyMap.h"
#include "platform/phonekeys.h"

namespace {

TEST(KeyMap, EveryPhoneKeyHasAHostKey) {
  for (const platform::PhoneKey& key : platform::kPhoneKeys) {
    bool bound = false;
    for (const host::KeyBinding& binding : host::keyBindings()) bound = bound || binding.phoneKey == key.code;
    EXPECT_TRUE(bound) << "no host key for " << key.name;
  }
}

TEST(KeyMap, NoHostKeyStandsForTwoPhoneKeys) {
  std::set<SDL_Keycode> seen;
  for (const host::KeyBinding& binding : host::keyBindings()) {
    EXPECT_TRUE(seen.insert(binding.hostKey).second) << binding.hostName;
  }
}

TEST(KeyMap, CameraKeyStagesAndUnboundKeys) {
  EXPECT_EQ(host::phoneKeyFor(SDLK_F1), VK_CAMERA_HALF);
  EXPECT_EQ(host::phoneKeyFor(SDLK_F2), VK_CAMERA_FULL);
  EXPECT_EQ(host::phoneKeyFor(SDLK_a), std::nullopt);
}

}  // namespace
