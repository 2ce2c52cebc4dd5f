// The three-position switch at the right edge of the viewfinder (still, video, album): moved by the up and
// down keys at most every 501 ms, or by touching a button; tells its listener which position was chosen.
#pragma once

#include "Widget.h"
#include "platform/imaging.h"
#include "runtime/InputListener.h"

class ModePositionListener {
 public:
  virtual void onModePositionRequested(UINT position) = 0;

 protected:
  ~ModePositionListener() = default;
};

class ModeSelector : public Widget, public InputListener {
 public:
  static constexpr UINT kLocked = 3;
  static constexpr UINT kInactive = 4;
  static constexpr UINT kNoButton = 4;
  static constexpr DWORD kKeyIntervalMs = 501;
  static constexpr RECT kArea{730, 120, 799, 346};

  explicit ModeSelector(ModePositionListener* listener);
  ~ModeSelector() override;

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;

  // Ignored while locked.
  void setPosition(UINT position);
  void selectPosition(UINT position);
  void makeInactive();
  UINT position() const { return m_position; }

  UINT onKeyUp(UINT key) override;
  UINT onKeyDown(UINT key) override;
  UINT onTouchDown(int x, int y) override;
  UINT onTouchUp(int x, int y) override;

 private:
  // The selected button's picture, the others', and the two connectors between the buttons.
  enum Picture { TOP_SELECTED, TOP_IDLE, MIDDLE_IDLE, MIDDLE_SELECTED, BOTTOM_IDLE, BOTTOM_SELECTED, JOIN_FROM_ABOVE,
                 JOIN_FROM_BELOW, PICTURES };
  bool isIdle() const { return m_position == kLocked || m_position == kInactive; }
  static UINT buttonAt(int x, int y);

  ModePositionListener* m_listener;
  IImage* m_pictures[PICTURES];
  UINT m_position = kInactive;
  UINT m_pressed = kNoButton;
  DWORD m_lastKeyTick = 0;
};
