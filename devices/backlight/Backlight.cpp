/*
 * Answers two control codes on the BKL1: stream device by storing the requested level for mains or
 * battery supply in the shared device state and noting it in the journal.
 */
#include "Backlight.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/device.h"
#include "platform/journal.h"
#include "platform/kernel.h"

namespace backlight {

BOOL Backlight::ioControl(DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD* returned) {
  if (code != kSetAcLevel && code != kSetBatteryLevel) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!in || inSize != sizeof(DWORD)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD level = 0;
  // Copied rather than read through a cast, as the caller's buffer may not be aligned.
  std::memcpy(&level, in, sizeof level);
  // Too high a level is lowered to the maximum, not refused.
  if (level > kMaxLevel) level = kMaxLevel;
  const char* which = code == kSetAcLevel ? "ac" : "battery";
  platform::DeviceState::instance().setValue(std::string("backlight.") + which, std::to_string(level));
  platform::journal("backlight", {{"supply", which}, platform::journalNumber("level", level)});
  if (returned) *returned = 0;
  return TRUE;
}

void install() {
  platform::registerStreamDevice(u"BKL1:", std::make_shared<Backlight>());
}

}  // namespace backlight
