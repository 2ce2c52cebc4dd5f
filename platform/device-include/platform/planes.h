// The screen's planes beside the window surfaces, as the display hardware had them.
//
// Not part of the phone's API: the display escapes (GDI), the camera driver emulation, the player and the host
// use them.
// - The video plane shows camera frames (YUV 4:2:0 semi-planar, V before U) inside a screen rectangle, wherever
//   the composed window pixels equal the colour key the camera driver was given.
// - The overlay plane is 800 x 480 ARGB above the windows, alpha-blended; what is drawn into its back buffer
//   shows only once committed.
// - The playback plane is the clip player's video window above the windows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace platform {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;

class VideoPlane {
 public:
  static VideoPlane& instance();

  // Where frames show and which window colour lets them through (0x00RRGGBB); enabled false hides the plane.
  void configure(const RECT& screenRect, uint32_t colourKey, bool enabled);
  void setEnabled(bool enabled);
  // Copies one NV21 frame (width x height x 3 / 2 bytes); it is scaled from `crop` (frame coordinates, null:
  // the whole frame) into the screen rectangle at composition.
  void putFrameNV21(const uint8_t* data, int width, int height, const RECT* crop = nullptr);
  void clear();

  struct Snapshot {
    bool enabled = false;
    RECT screenRect{};
    uint32_t colourKey = 0;
    // The frame already converted and scaled to the screen rectangle, ARGB, rect width x height; empty if none.
    std::vector<uint32_t> pixels;
    uint64_t frameNumber = 0;
  };
  Snapshot snapshot() const;

  // The same without copying the pixels, for the compositor: the plane never changes pixels that someone still
  // holds, so they stay as they are while the pointer is kept.
  struct Frame {
    bool enabled = false;
    RECT screenRect{};
    uint32_t colourKey = 0;
    std::shared_ptr<const std::vector<uint32_t>> pixels;  // null if there is no frame
    uint64_t frameNumber = 0;
  };
  Frame frame() const;

 private:
  VideoPlane();
  struct Impl;
  Impl* m_impl;
};

class OverlayPlane {
 public:
  static OverlayPlane& instance();

  // The back buffer, kScreenWidth x kScreenHeight ARGB words; draw into it, then commit().
  uint32_t* backBuffer();
  void commit();
  void setEnabled(bool enabled);
  bool enabled() const;
  // The committed pixels (empty when nothing was committed yet). Straight (not premultiplied) alpha.
  std::vector<uint32_t> front() const;
  // Forgets the committed pixels and clears the back buffer to transparent (for a fresh screen and tests).
  void reset();
  // The committed pixels without a copy (null when nothing was committed yet); unchanged while held.
  std::shared_ptr<const std::vector<uint32_t>> committed() const;
  // How many times pixels were committed or reset: read it before committed() to tell whether they changed.
  uint64_t commits() const;

 private:
  OverlayPlane();
  struct Impl;
  Impl* m_impl;
};

// The playback video window: decoded clip frames shown above the windows (and the camera video) inside a screen
// rectangle, below the overlay plane. The player gives frames as ARGB; they are scaled into the rectangle.
class PlaybackPlane {
 public:
  static PlaybackPlane& instance();

  void configure(const RECT& screenRect, bool visible);
  void setVisible(bool visible);
  // Copies one frame of width x height ARGB words, top row first.
  void putFrameARGB(const uint32_t* pixels, int width, int height);
  void clear();

  struct Frame {
    bool visible = false;
    RECT screenRect{};
    // The frame scaled to the screen rectangle (rect width x height words); null if there is none. Unchanged
    // while held.
    std::shared_ptr<const std::vector<uint32_t>> pixels;
    uint64_t frameNumber = 0;
  };
  Frame frame() const;

 private:
  PlaybackPlane();
  struct Impl;
  Impl* m_impl;
};

// Converts the `crop` part (frame coordinates, clipped to the frame) of an NV21 frame (YUV 4:2:0 semi-planar,
// full-range BT.601 as JPEG has it, V before U; width and height even) into `out`, outWidth x outHeight ARGB
// words, scaled with bilinear filtering. Nothing is written, and the answer is false, when the crop is empty or
// the frame is not valid.
bool scaleNV21ToARGB(const uint8_t* nv21, int width, int height, const RECT& crop, uint32_t* out, int outWidth,
                     int outHeight);

// Called after any plane or window change so the presenter composes a new frame. Implemented by the planes.
void requestScreenRefresh();
// The presenter registers here to be told (on the caller's thread; keep it short).
void setScreenRefreshHandler(void (*handler)());

}  // namespace platform
