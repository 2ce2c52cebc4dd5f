// Internal: starts the device host (libhost.so beside libplatform.so) when a process creates its first window.
#pragma once

namespace platform {

// Loads the host library and calls its TaveloHostStart() once per process, unless DEVICE_DISPLAY is "none".
// A missing host is not an error: the process then runs without a screen.
void startHostOnce();

}  // namespace platform
