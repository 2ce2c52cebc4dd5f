// The one clip player object the screens share, as the UI manager sees it: it hands it out with a reference
// count, wakes it when the application is suspended and stops and deletes it after the last release.
#pragma once

#include <windows.h>

class SharedMediaPlayer {
 public:
  virtual ~SharedMediaPlayer() = default;
  // Sets the player's wake event.
  virtual void wake() = 0;
  // Tears down whatever it is playing.
  virtual void stop() = 0;
};

// Makes the player for the application window; null when it cannot be made.
using SharedMediaPlayerFactory = SharedMediaPlayer* (*)(HWND owner);
