// Told by the media player object what became of the clip it plays (on the event thread).
#pragma once

class PlayerListener {
 public:
  virtual ~PlayerListener() = default;
  virtual void onPlayMediaEnd() = 0;
  virtual void onPlayError() = 0;
  // The player was woken while a clip was up (the application is being suspended): close the player.
  virtual void onPopVideoPlayer() = 0;
};
