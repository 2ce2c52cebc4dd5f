// The three slow pieces of start-up, each on its own thread while the rest of the application is created.
// A helper's exit code is its verdict: 0 success, anything else shuts the application down after boot.
#pragma once

#include <windows.h>

#include "runtime/ThreadHelper.h"

// Creates the driver wrapper and hands it to the camera manager, which binds and initialises the driver.
class StartupCamera : public ThreadHelper {
 public:
  DWORD run() override;
};

// Prepares the storage: reserve, camera folder name in the phone's language, the directory settings, the chosen
// storage, the counters saved at the last shutdown, and the removal of pictures a crash left unfinished.
class StartupDCIM : public ThreadHelper {
 public:
  DWORD run() override;
};

class StartupRotate : public ThreadHelper {
 public:
  DWORD run() override;
  static constexpr int kAttempts = 50;
  static constexpr DWORD kRetryDelayMs = 25;
};

// The orientation the display gets back when the camera exits: DMDO_270 while the slide keyboard is open.
DWORD readRotationFromRegistry();
