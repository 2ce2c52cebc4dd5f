// What the capture screens ask of the viewfinder widget over the live picture. The screen owns the widget
// (unless it hands it to the next capture screen) and drives it through one mode number and a few switches.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/Widget.h"

// Told by the viewfinder what the user chose on it.
class ViewfinderOwner {
 public:
  // Position of the mode selector: 0 album, 1 photo, 2 video.
  virtual void onModeSelected(UINT position) = 0;
  virtual void onTouchFocusPoint(int x, int y) = 0;

 protected:
  ~ViewfinderOwner() = default;
};

class ViewfinderControl {
 public:
  enum Mode : UINT {
    MODE_BLANK = 0,
    MODE_PHOTO = 1,
    MODE_VIDEO = 2,
    MODE_RECORDING = 3,
    MODE_RECORDING_STORAGE = 4,
    MODE_EXPOSURE = 5,
    MODE_ZOOM = 6,
    MODE_BEFORE_CAPTURE = 7,
    MODE_BUSY = 8,
  };
  // The focus frame: hidden, touch marker, focusing, locked, failed.
  enum FocusFrame : UINT { FRAME_OFF = 0, FRAME_TOUCH = 1, FRAME_FOCUSING = 2, FRAME_LOCKED = 3, FRAME_FAILED = 4 };

  virtual ~ViewfinderControl() = default;
  virtual Widget* widget() = 0;
  virtual void setMode(UINT mode) = 0;
  virtual UINT mode() const = 0;
  // Null detaches the owner.
  virtual void setModeListener(ViewfinderOwner* owner) = 0;
  virtual void setEmbedded(bool embedded) = 0;
  // The camera cannot be used (overlay missing, or device policy): the viewfinder says so instead of the picture.
  virtual void setUnavailable(bool unavailable) = 0;
  virtual void setFocusIndicatorMode(UINT frame) = 0;
  virtual void setTouchFocusMarker(bool on) = 0;
  virtual void clearFocusZones() = 0;
  virtual void addFocusZone(int x, int y) = 0;
  // The focus point in viewfinder pixels.
  virtual void getFocusPoint(int* x, int* y) = 0;
  virtual void enableInput(bool enabled) = 0;
  // The limit of the recording about to start: kind 0 time (seconds), 1 size (kilobytes).
  virtual void setRecordingLimits(uint32_t kind, int32_t value) {}
};

// Makes the viewfinder a capture screen shows; the application's own unless a test installs another.
using ViewfinderFactory = ViewfinderControl* (*)(uint32_t colourKey);
