// A picture button in the middle of the screen: pressed by the action key or a touch, it tells its listener.
#pragma once

#include "Widget.h"
#include "platform/imaging.h"
#include "runtime/InputListener.h"

class ImageButton : public Widget, public InputListener {
 public:
  static constexpr UINT kNormalPicture = 206;
  static constexpr UINT kPressedPicture = 209;
  static constexpr RECT kHitRect{310, 143, 490, 338};

  explicit ImageButton(DialogListener* listener);
  ~ImageButton() override;

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;
  void onRemove() override;

  UINT onKeyUp(UINT key) override;
  UINT onKeyDown(UINT key) override;
  UINT onTouchDown(int x, int y) override;
  UINT onTouchUp(int x, int y) override;

  bool isPressed() const { return m_down; }

 private:
  DialogListener* m_listener;
  IImage* m_normal;
  IImage* m_pressed;
  IImage* m_current;
  bool m_down = false;
};
