// The one clip player object the screens share, as the UI manager and the video player widget see it: the UI
// manager hands it out with a reference count, wakes it when the application is suspended and stops and deletes
// it after the last release; the widget opens, plays and pauses one clip with it.
#pragma once

#include <windows.h>

#include "PlayerListener.h"

class SharedMediaPlayer {
 public:
  virtual ~SharedMediaPlayer() = default;
  // Builds the playback of the clip at `fileName` (a device path); false when it cannot be played.
  virtual bool openMediaFile(const WCHAR* fileName) = 0;
  // Runs the clip unless it runs already; true when it acted.
  virtual bool play() = 0;
  // Pauses the clip if it runs; true when it acted.
  virtual bool pause() = 0;
  // Where the clip is, in 100-nanosecond units from its start (0 without a clip), and a move there before it runs.
  virtual LONGLONG position() = 0;
  virtual bool setPosition(LONGLONG position) = 0;
  // Shows (1) or hides (other values) the video; false without a video.
  virtual bool setVideoVisible(int visible) = 0;
  // Accepted when no listener is set, or when clearing (null).
  virtual bool setPlayerListener(PlayerListener* listener) = 0;
  // Tears down the clip's playback; the object stays for the next clip.
  virtual bool removeMediaPlayerWindow() = 0;
  // Sets the player's wake event.
  virtual void wake() = 0;
  // Tears down whatever it is playing.
  virtual void stop() = 0;
};

// Makes the player for the application window; null when it cannot be made.
using SharedMediaPlayerFactory = SharedMediaPlayer* (*)(HWND owner);
