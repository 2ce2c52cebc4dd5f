// Composes the phone's 800 x 480 screen from its layers, bottom to top: the window surfaces in z-order, the camera
// video plane wherever the windows' pixels equal its colour key, the playback video window, and the overlay plane.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/surface.h"
#include "platform/planes.h"

namespace host {

struct WindowLayer {
  std::shared_ptr<platform::Surface> surface;
  RECT rect{};  // where the surface's top-left pixel goes on the screen, and how much of it shows
};

struct ScreenLayers {
  std::vector<WindowLayer> windows;  // bottom first
  platform::VideoPlane::Frame video;
  platform::PlaybackPlane::Frame playback;
  bool overlayEnabled = false;
  // The committed overlay, kScreenWidth x kScreenHeight, or null.
  std::shared_ptr<const std::vector<uint32_t>> overlay;
  // The overlay plane's commit count, read before `overlay` (OverlayPlane::commits()).
  uint64_t overlayCommits = 0;
};

class Compositor {
 public:
  static constexpr int kWidth = platform::kScreenWidth;
  static constexpr int kHeight = platform::kScreenHeight;

  // Writes kWidth x kHeight opaque 0xFFRRGGBB words into `screen`. Where no window covers, the screen is black.
  static void compose(const ScreenLayers& layers, uint32_t* screen);

  // Straight-alpha "source over" of one ARGB pixel onto an opaque one.
  static uint32_t blend(uint32_t over, uint32_t under) {
    const uint32_t alpha = over >> 24;
    const uint32_t rest = 255 - alpha;
    // Red and blue side by side, then green: each channel (over * alpha + under * rest) / 255, rounded.
    uint32_t redBlue = (over & 0x00FF00FFu) * alpha + (under & 0x00FF00FFu) * rest + 0x00800080u;
    redBlue = ((redBlue + ((redBlue >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t green = ((over >> 8) & 0xFFu) * alpha + ((under >> 8) & 0xFFu) * rest + 0x80u;
    green = ((green + (green >> 8)) >> 8) & 0xFFu;
    return 0xFF000000u | redBlue | (green << 8);
  }
};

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
  static bool samePlane(const PlaneState& a, const PlaneState& b, bool withFrame);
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
