// What the viewfinder and its layers ask of the rest of the application: settings (session scope), the storage
// figures of the picture and clip folders, and the camera's exposure, zoom and recording figures.
#pragma once

#include <cstdint>

class ViewfinderModel {
 public:
  virtual ~ViewfinderModel() = default;
  virtual uint32_t sessionValue(uint32_t propertyId) = 0;
  // 0 when the chosen card is there; 2 when it is not mounted; other non-zero values for other faults.
  virtual uint32_t cardStatus() = 0;
  // Pictures that still fit on the chosen storage; false when the estimate failed.
  virtual bool estimatePhotosLeft(uint32_t* left) = 0;
  // Seconds of clip that still fit for the recording parameter; the answer is the storage layer's status
  // (0 success).
  virtual uint32_t recordingCapacity(uint32_t parameter, uint32_t* seconds) = 0;
  // Free kilobytes and the used share (percent) of the chosen storage; false when the query failed.
  virtual bool freeKilobytes(uint32_t* kilobytes) = 0;
  virtual bool usedPercent(uint32_t* percent) = 0;
  // The recording parameter of the current video settings.
  virtual uint32_t recordingParameter() = 0;
  // The camera's exposure property (4 is no correction; each step is half a stop); 4 without a camera.
  virtual int32_t exposureValue() = 0;
  // The zoom steps of the current picture or clip size, and the level of zoom `which` (0 photo, 1 video); 0
  // without a camera.
  virtual uint32_t zoomSteps() = 0;
  virtual uint32_t zoomLevel(uint32_t which) = 0;
  // Bytes recorded so far in the clip under way and the free kilobytes of its volume, as the camera counts them.
  virtual void recordingFigures(uint32_t* recordedBytes, uint32_t* freeKilobytes) = 0;
  // The GPS controller's status, or -1 while there is no GPS controller.
  virtual int gpsStatus() { return -1; }
};
