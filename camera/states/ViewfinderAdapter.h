// The application's viewfinder widget as the capture screens drive it, with the settings and storage figures it
// shows taken from the settings store and the DCIM layer.
#pragma once

#include "ViewfinderControl.h"
#include "ui/Viewfinder.h"
#include "ui/ViewfinderModel.h"

class ViewfinderAdapter : public ViewfinderControl, public ViewfinderListener, public ViewfinderModel {
 public:
  explicit ViewfinderAdapter(uint32_t colourKey);
  ~ViewfinderAdapter() override = default;

  static ViewfinderControl* create(uint32_t colourKey);

  // ViewfinderControl.
  Widget* widget() override { return &m_viewfinder; }
  void setMode(UINT mode) override { m_viewfinder.setMode(static_cast<int>(mode)); }
  UINT mode() const override { return static_cast<UINT>(m_viewfinder.mode()); }
  void setModeListener(ViewfinderOwner* owner) override;
  void setEmbedded(bool embedded) override { m_viewfinder.setEmbedded(embedded); }
  void setUnavailable(bool unavailable) override { m_viewfinder.setPolicyDisabled(unavailable); }
  void setFocusIndicatorMode(UINT frame) override { m_viewfinder.setFocusIndicatorMode(static_cast<int>(frame)); }
  // The viewfinder shows the touch marker by itself in the photo mode while the focus setting is Touch.
  void setTouchFocusMarker(bool) override {}
  void clearFocusZones() override { m_viewfinder.clearFocusZones(); }
  void addFocusZone(int x, int y) override { m_viewfinder.addFocusZone(x, y); }
  void getFocusPoint(int* x, int* y) override { m_viewfinder.getFocusPoint(x, y); }
  // The viewfinder takes its own input whenever it is listed; the screen's key handling decides the rest.
  void enableInput(bool) override {}
  void setRecordingLimits(uint32_t kind, int32_t value) override { m_viewfinder.setRecordingLimits(kind, value); }

  // ViewfinderListener.
  void onModeSelected(UINT position) override;
  void onTouchFocus(int x, int y) override;

  // ViewfinderModel.
  uint32_t sessionValue(uint32_t propertyId) override;
  uint32_t cardStatus() override;
  bool estimatePhotosLeft(uint32_t* left) override;
  uint32_t recordingCapacity(uint32_t parameter, uint32_t* seconds) override;
  bool freeKilobytes(uint32_t* kilobytes) override;
  bool usedPercent(uint32_t* percent) override;
  uint32_t recordingParameter() override;
  int32_t exposureValue() override;
  uint32_t zoomSteps() override;
  uint32_t zoomLevel(uint32_t which) override;
  void recordingFigures(uint32_t* recordedBytes, uint32_t* freeKilobytes) override;
  int gpsStatus() override;

 private:
  ViewfinderOwner* m_owner = nullptr;
  Viewfinder m_viewfinder;
};
