// A request to stop the launcher from outside the device (SIGTERM, SIGINT): the camera is asked to close as a
// person closing it would (its counters are saved and its files closed), and no relaunch follows.
#pragma once

#include <windows.h>

namespace launcher {

// Installs the handlers; a second signal of the same kind ends the process at once.
void watchStopSignals();
// The camera window to ask, or null while there is none.
void setCameraWindow(HWND window);
bool stopRequested();
// Waits up to `ms` on the device clock, less when a stop is requested.
void waitUnlessStopped(DWORD ms);

}  // namespace launcher
