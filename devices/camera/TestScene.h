// The emulation's default scene: a test chart with detail at every scale (a zone plate, a star of spokes, line
// gratings down to single pixels, lettering at several sizes), colour patches, a clock and moving discs.
//
// The still part is drawn once per frame size; a frame is a copy of it with the moving parts drawn on top, so
// making a frame costs little more than a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Nv21Image.h"

namespace camemu {

class TestScene {
 public:
  static constexpr int kPatchCount = 8;

  TestScene(int width, int height);
  int width() const { return m_base.width(); }
  int height() const { return m_base.height(); }

  // The picture at device time `timeMs` (the discs move with it; the clock shows it) into `frame`, which is
  // resized to the scene's size.
  void render(uint64_t timeMs, Nv21Image& frame) const;
  // The same into a raw buffer of width() x height() x 3 / 2 bytes.
  void render(uint64_t timeMs, uint8_t* frame) const;
  // The picture at `timeMs` into a frame that holds the picture at `previousTimeMs`: only what moved is drawn
  // again, which gives the same frame as render(timeMs) without copying the whole chart.
  void renderOver(uint64_t previousTimeMs, uint64_t timeMs, uint8_t* frame) const;
  // Where the pictures at the two times can differ: the discs at either time and the clock.
  void changedAreas(uint64_t previousTimeMs, uint64_t timeMs, std::vector<PixelRect>& areas) const;

  // Where colour patch `index` lies, and its colour; the moving parts never cover the patches.
  PixelRect patchRect(int index) const;
  static Yuv patchColour(int index);
  // Where the clock is drawn.
  PixelRect clockRect() const;
  // The area of the finest vertical grating (1-pixel lines): for measuring sharpness.
  PixelRect finestGratingRect() const;

 private:
  struct Disc {
    int x, y, radius;
  };
  Disc disc(uint64_t timeMs, int index) const;
  PixelRect discBox(const Disc& disc) const;
  void drawMovingParts(uint64_t timeMs, uint8_t* frame) const;
  void drawBase();
  Nv21Image m_base;
};

}  // namespace camemu
