// Stream devices ("BKL1:") for substitutes: not part of the phone's API.
//
// A substitute registers an object under the device's name; CreateFileW with that name then opens it and
// DeviceIoControl on the handle calls ioControl. The code the application sees is the phone's, the behaviour
// behind it the substitute's.
#pragma once

#include <memory>
#include <string>

#include "platform/types.h"

namespace platform {

class StreamDevice {
 public:
  virtual ~StreamDevice() = default;
  // Answers TRUE on success; on failure the device may set the last error (else ERROR_GEN_FAILURE is set).
  // May be called from any thread.
  virtual BOOL ioControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) = 0;
};

// Names are matched case-insensitively and end with a colon ("BKL1:"). A second registration replaces the first;
// handles open on the old object keep it.
void registerStreamDevice(const std::u16string& name, std::shared_ptr<StreamDevice> device);
void unregisterStreamDevice(const std::u16string& name);

}  // namespace platform
