// The viewfinder's focus layer (800 x 480): the focus frame with its brackets, up to three focus zones, the
// focus icon, and in touch mode the touch picture and the dotted touch area, which blink after a touch.
//
//   mode 0  nothing; every timer cancelled
//   mode 1  touch focus: the frame in white; a touch moves it and reports the focus point
//   mode 2  focusing: the frame in white, the icon toggled every 250 ms
//   mode 3  locked: the zones in green (the frame when there are none), the icon steady
//   mode 4  failed: only the icon, toggled every 1200 ms, starting hidden
#pragma once

#include "FocusFrame.h"
#include "Widget.h"
#include "platform/imaging.h"
#include "runtime/EventManager.h"
#include "runtime/InputListener.h"
#include "runtime/Mutex.h"

class FocusPointListener {
 public:
  // The focus point chosen by touch: the frame position + 30 in each direction.
  virtual void onFocusPoint(int x, int y) = 0;

 protected:
  ~FocusPointListener() = default;
};

// Its state is guarded by its own lock: the capture screens drive it from their thread while its timers fire
// on the event thread.
class FocusIndicator : public Widget, public EventListener, public InputListener {
 public:
  static constexpr UINT kFocusIcon = 104;
  static constexpr UINT kTouchPicture = 41;
  static constexpr RECT kIconArea{10, 10, 42, 42};
  static constexpr RECT kTouchArea{84, 60, 716, 430};
  static constexpr RECT kTouchFrameArea{116, 92, 684, 398};
  static constexpr POINT kCentre{400, 240};
  static constexpr int kPointOffset = 30;
  static constexpr int kSameSpot = 29;
  static constexpr DWORD kDoubleTouchMs = 500;
  static constexpr DWORD kBlinkMs = 500;
  static constexpr int kBlinkCount = 6;
  static constexpr DWORD kFocusingIconMs = 250;
  static constexpr DWORD kFailedIconMs = 1200;
  static constexpr int kExclusions = 3;

  explicit FocusIndicator(FocusPointListener* listener);
  ~FocusIndicator() override;

  void paint(const PAINTSTRUCT& paint) override;
  void onEvent(HANDLE handle) override;
  UINT onTouchDown(int x, int y) override;

  // A change to another mode only; the same mode again changes nothing.
  void setMode(int mode);
  int mode() const;
  // Touches inside these rectangles (the viewfinder's own controls) are not handled.
  void setExclusions(const RECT* rects, int count);
  void clearFocusZones();
  void addFocusZone(int x, int y);
  POINT framePosition() const;
  void setFramePosition(int x, int y);
  // Frame position + 30 in each direction.
  POINT focusPoint() const;
  bool iconShown() const;
  bool touchAreaShown() const;
  bool touchPictureShown() const;
  // Stops any blinking; in touch mode the touch picture then blinks at the frame (as when the photo mode starts).
  void blinkTouchPicture();

 private:
  // 0 not handled, 1 handled, 2 handled with a focus point to report (outside the lock).
  UINT touch(int x, int y, POINT* reported);
  void cancel(HANDLE& timer);
  void startBlink(bool touchPicture, bool touchArea);
  void stopBlink();
  void invalidateFrame();
  static void invalidate(const RECT& rect);

  mutable Mutex m_lock;
  FocusPointListener* m_listener;
  IImage* m_icon = nullptr;
  IImage* m_touchPicture = nullptr;
  FocusFrame m_frame;
  RECT m_exclusions[kExclusions] = {};
  int m_exclusionCount = 0;
  bool m_iconShown = false;
  HANDLE m_iconTimer = nullptr;
  HANDLE m_blinkTimer = nullptr;
  HANDLE m_touchTimer = nullptr;
  int m_blinkCounter = 0;
  bool m_blinkTouchPicture = false;
  bool m_blinkTouchArea = false;
};
