// The full-screen widget the capture screens put over the camera's live overlay. The driver draws the live
// picture wherever the screen shows the colour key; this widget paints the key, the black bands beside a 4:3
// picture and the information layers, and switches its layers together through one mode number:
//
//   0 blank, 1 photo viewfinder, 2 video viewfinder, 3 recording, 4 recording while the storage changes,
//   5 exposure indicator (1000 ms), 6 zoom indicator (1000 ms), 7 before recording, 8 capture in progress.
//
// Its layers are the focus indicator, the status icons, the capture progress and the mode selector.
#pragma once

#include <atomic>
#include <cstdint>

#include "CaptureProgress.h"
#include "FocusIndicator.h"
#include "ModeSelector.h"
#include "StatusIcons.h"
#include "ViewfinderModel.h"
#include "Widget.h"
#include "runtime/EventManager.h"
#include "runtime/InputListener.h"
#include "runtime/Mutex.h"
#include "settings/PropertyListener.h"

class ViewfinderListener {
 public:
  virtual void onModeSelected(UINT position) = 0;
  virtual void onTouchFocus(int x, int y) = 0;

 protected:
  ~ViewfinderListener() = default;
};

class Viewfinder : public Widget,
                   public EventListener,
                   public InputListener,
                   public PropertyListener,
                   public FocusPointListener,
                   public ModePositionListener,
                   public Mutex {
 public:
  static constexpr DWORD kIndicatorMs = 1000;
  static constexpr int kBandWidth = 80;
  static constexpr RECT kZoomArea{90, 10, 490, 56};
  static constexpr RECT kExposureArea{2, 206, 68, 282};
  static constexpr RECT kCounterArea{86, 10, 146, 52};
  static constexpr RECT kMessageArea{80, 220, 720, 300};
  static constexpr RECT kModeSelectorArea{730, 120, 799, 346};
  static constexpr int kPolicyText = 184;
  static constexpr int kInsertCardText = 369;
  static constexpr int kStorageFullText = 370;

  Viewfinder(uint32_t colourKey, ViewfinderModel* model);
  ~Viewfinder() override;

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;
  void onRemove() override;
  void onEvent(HANDLE handle) override;
  void onPropertyChanged(uint32_t id) override;
  void onFocusPoint(int x, int y) override;
  void onModePositionRequested(UINT position) override;
  UINT onKeyUp(UINT key) override;
  UINT onKeyDown(UINT key) override;
  UINT onTouchDown(int x, int y) override;
  UINT onTouchUp(int x, int y) override;

  void setMode(int mode);
  int mode() const { return m_mode; }
  int previousMode() const { return m_previousMode; }
  void setModeListener(ViewfinderListener* listener) { m_owner = listener; }
  void setEmbedded(bool embedded);
  void setPolicyDisabled(bool disabled);
  void setRecordingLimits(uint32_t kind, int32_t value) { m_progress.setRecordingLimits(kind, value); }
  void setFocusIndicatorMode(int mode);
  void clearFocusZones() { m_focus.clearFocusZones(); }
  // Viewfinder pixels; the 4:3 picture starts at x = 80.
  void addFocusZone(int x, int y);
  void getFocusPoint(int* x, int* y) const;
  // A storage notice: the card came or went.
  void onStorageChanged(bool available);
  void refreshCapacity();

  FocusIndicator& focusIndicator() { return m_focus; }
  StatusIcons& statusIcons() { return m_icons; }
  CaptureProgress& captureProgress() { return m_progress; }
  ModeSelector& modeSelector() { return m_selector; }
  uint32_t itemsLeft() const { return m_itemsLeft; }
  // The text id of the message shown, 0 for none.
  int messageId() const { return m_messageId; }
  bool isWidescreen() const { return m_widescreen; }
  bool isVideo() const { return m_video; }

  // The counter's text: above 9999 pictures it reads ">9999".
  static void counterText(uint32_t itemsLeft, WCHAR* text, int size);

 private:
  void cancelIndicatorTimer();
  void paintExposure(HDC dc, const RECT& clip);
  void paintZoom(HDC dc, const RECT& clip);
  static void invalidate(const RECT& rect);
  static void invalidateAll();

  enum Picture { EXPOSURE_BACK, EXPOSURE_PLUS, EXPOSURE_MINUS, EXPOSURE_ZERO, ZOOM_SCALE, ZOOM_KNOB, PICTURES };
  static constexpr UINT kPictureIds[PICTURES] = {98, 100, 99, 101, 128, 129};

  FocusIndicator m_focus;
  StatusIcons m_icons;
  CaptureProgress m_progress;
  ModeSelector m_selector;
  ViewfinderModel* m_model;
  ViewfinderListener* m_owner = nullptr;
  bool m_embedded = false;
  std::atomic<int> m_mode{0};
  std::atomic<int> m_previousMode{0};
  uint32_t m_colourKey;
  HANDLE m_timer = nullptr;
  int m_messageId = 0;
  IImage* m_pictures[PICTURES] = {};
  uint32_t m_itemsLeft = 0;
  bool m_video = false;
  bool m_widescreen = false;
  bool m_policyDisabled = false;
  bool m_added = false;
};
