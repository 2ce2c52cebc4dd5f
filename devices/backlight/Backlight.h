// The backlight driver "BKL1:" as a stream device: control code 8 sets the brightness on external power, 7 on
// battery, each from a 4-byte level. The levels are kept as the device values "backlight.ac" and
// "backlight.battery" and every change goes to the journal ("backlight").
#pragma once

#include "platform/devicedrivers.h"

namespace backlight {

class Backlight : public platform::StreamDevice {
 public:
  static constexpr DWORD kSetAcLevel = 8;
  static constexpr DWORD kSetBatteryLevel = 7;
  static constexpr DWORD kMaxLevel = 100;

  BOOL ioControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override;
};

// Registers the device under "BKL1:" for the process.
void install();

}  // namespace backlight
