// The viewfinder layer the photo screen shows over the live picture: the colour key where the camera draws, black
// side bands around a 4:3 picture, the focus frame and, when the camera cannot be used, the reason instead.
#pragma once

#include "ViewfinderControl.h"
#include "runtime/InputListener.h"

class BasicViewfinder : public Widget, public ViewfinderControl, public InputListener {
 public:
  static constexpr int kScreenWidth = 800;
  static constexpr int kScreenHeight = 480;
  static constexpr int kUnavailableText = 184;

  explicit BasicViewfinder(uint32_t colourKey);
  ~BasicViewfinder() override;

  static ViewfinderControl* create(uint32_t colourKey);

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;
  void onRemove() override;

  Widget* widget() override { return this; }
  void setMode(UINT mode) override;
  UINT mode() const override { return m_mode; }
  UINT focusFrame() const { return m_frame; }
  int zoneCount() const { return m_zoneCount; }
  void setModeListener(ViewfinderOwner* owner) override { m_owner = owner; }
  void setEmbedded(bool embedded) override { m_embedded = embedded ? 1 : 0; }
  void setUnavailable(bool unavailable) override;
  void setFocusIndicatorMode(UINT frame) override;
  void setTouchFocusMarker(bool on) override;
  void clearFocusZones() override;
  void addFocusZone(int x, int y) override;
  void getFocusPoint(int* x, int* y) override;
  void enableInput(bool enabled) override { m_inputEnabled = enabled ? 1 : 0; }

  // A tap on the picture moves the touch-focus point while the input is enabled.
  UINT onTouchUp(int x, int y) override;

  // The width of the live picture in the middle of the screen.
  void setPictureWidth(int width);

 private:
  void invalidate();
  void drawFrame(HDC dc, int x, int y, COLORREF colour) const;

  uint32_t m_colourKey;
  UINT m_mode = MODE_BLANK;
  ViewfinderOwner* m_owner = nullptr;
  DWORD m_embedded = 0;
  DWORD m_unavailable = 0;
  DWORD m_inputEnabled = 0;
  DWORD m_touchMarker = 0;
  int m_pictureWidth = 640;
  POINT m_focusPoint{400, 240};
  UINT m_frame = FRAME_OFF;
  static constexpr int kMaxZones = 3;
  POINT m_zones[kMaxZones] = {};
  int m_zoneCount = 0;
};
