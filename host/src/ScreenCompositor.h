// Composes the screen for the presenter, frame after frame, into a screen buffer it keeps.
#pragma once

#include <cstdint>
#include <vector>

#include "Compositor.h"

namespace host {

// Composes into a screen buffer it keeps from frame to frame, again only what changed since the last frame: when
// only the camera video has a new frame, only the pixels where the windows show the colour key are written (with
// the overlay blended over them where it is not clear); anything else that changed (a window drawn, moved, shown
// or hidden, the overlay committed, a plane configured, the playback window) composes the whole screen.
class ScreenCompositor {
 public:
  enum class Result { Unchanged, Video, Full };

  // Brings `screen` (kWidth x kHeight words, which must hold what this compositor last wrote into it) up to date.
  Result compose(const ScreenLayers& layers, uint32_t* screen);
  // The next compose() composes the whole screen (after someone else wrote into it).
  void invalidate() { m_valid = false; }

 private:
  // What each layer was when last composed: identities and counts only (holding the planes' pixels would make
  // them allocate new ones for every frame).
  struct WindowState {
    const platform::Surface* surface = nullptr;
    RECT rect{};
    uint64_t changes = 0;
  };
  struct PlaneState {
    bool shown = false;
    RECT rect{};
    uint32_t colourKey = 0;
    const void* pixels = nullptr;
    uint64_t frameNumber = 0;
  };
  // A stretch of one screen row where the windows show the colour key.
  struct KeyedRun {
    uint32_t screen = 0;  // index of the first pixel in the screen
    uint32_t video = 0;   // index of the same pixel in the video frame
    uint32_t length = 0;
    bool overlay = false;  // the overlay has pixels that are not clear over it
  };
  static bool sameWindows(const std::vector<WindowState>& a, const std::vector<WindowState>& b);
  enum class Compare { Placement, PlacementAndFrame };
  static bool samePlane(const PlaneState& a, const PlaneState& b, Compare compare);
  void full(const ScreenLayers& layers, uint32_t* screen);
  void video(const ScreenLayers& layers, uint32_t* screen) const;

  bool m_valid = false;
  std::vector<WindowState> m_windows, m_gathered;
  PlaneState m_video, m_playback;
  bool m_videoShown = false;
  bool m_overlayEnabled = false;
  const void* m_overlayPixels = nullptr;
  uint64_t m_overlayCommits = 0;
  // The keyed pixels of the video rectangle; when false a new video frame composes the whole screen (the playback
  // window lies over the video, or the video does not show).
  bool m_videoRuns = false;
  std::vector<KeyedRun> m_runs;
};

}  // namespace host
