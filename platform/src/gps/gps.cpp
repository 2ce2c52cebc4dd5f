// The GPS intermediate driver's calls: thin exports over the device's receiver.
#include "platform/gps.h"

#include "gps/GpsReceiver.h"
#include "platform/kernel.h"

using platform::gps::Receiver;

// Each export forwards to the one shared Receiver, and the two that take flags refuse any non-zero
// value. Opening reports failure through a null handle and the last error, and also refuses a
// device name, while the other calls return their error code directly.
HANDLE GPSOpenDevice(HANDLE newLocationData, HANDLE deviceStateChange, LPCWSTR deviceName, DWORD flags) {
  if (deviceName || flags) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  DWORD error = ERROR_SUCCESS;
  HANDLE device = Receiver::instance().open(newLocationData, deviceStateChange, error);
  // Set on success as well, so an older error code does not linger.
  SetLastError(error);
  return device;
}

DWORD GPSCloseDevice(HANDLE device) {
  return Receiver::instance().close(device);
}

DWORD GPSGetPosition(HANDLE device, GPS_POSITION* position, DWORD maximumAgeMs, DWORD flags) {
  if (flags) return ERROR_NOT_SUPPORTED;
  return Receiver::instance().position(device, position, maximumAgeMs);
}

DWORD GPSGetDeviceState(GPS_DEVICE* device) {
  return Receiver::instance().deviceState(device);
}
