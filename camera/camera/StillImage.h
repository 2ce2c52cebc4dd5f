// The picture geometry of a still capture and the three in-place operations on camera frames (YUV 4:2:0
// semi-planar: a luma plane, then one row of interleaved chroma pairs for every two luma rows).
//
// Each operation answers false, and leaves the frame alone, when a pointer is missing or a rectangle leaves its
// image. In place (a null destination) they never read a byte they have already overwritten.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

struct ImageRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Copies the rectangle (x and y moved up to even, width and height down to even) into dst with stride
// rect.width, or to the start of src when dst is null. width and height become the rectangle's.
bool cropImage(BYTE* src, uint32_t* width, uint32_t* height, ImageRect rect, BYTE* dst);

// Downscales srcRect of the width x height frame to target.width x target.height (only those count), into dst or
// in place. Steps are 10-bit fixed point; chroma is averaged over the pairs it stands for. Refuses an upscale or a
// target of zero or odd size.
bool scaleImage(BYTE* src, uint32_t* width, uint32_t* height, ImageRect srcRect, BYTE* dst, ImageRect target);

// Pastes the src frame into the middle of the dst frame; the pixels around it keep their content.
bool centreImage(BYTE* dst, uint32_t dstWidth, uint32_t dstHeight, const BYTE* src, uint32_t srcWidth,
                 uint32_t srcHeight);

// The digital zoom: the driver's zoom value and the crop margin on each side of the 2048-pixel main frame.
struct ZoomStep {
  uint32_t driverValue;
  uint32_t cropMargin;
};
constexpr uint32_t kZoomLevels = 12;
extern const ZoomStep kZoomTable[kZoomLevels];
// Levels above the last are read as the last.
const ZoomStep& zoomStep(uint32_t level);

// Sensors as the driver wrapper numbers them.
constexpr uint32_t kMainSensor = 0;
constexpr uint32_t kVideoCallSensor = 1;

// Photo resolution index 0-4: 320, 640, 1024, 1600, 2048 wide; other indexes 400 on the video-call sensor and
// 2048 on the main one. The height is width x 0.75, or x 0.625 in widescreen, down to a multiple of 16.
uint32_t photoResolutionWidth(uint32_t index, uint32_t sensor);
uint32_t pictureHeight(uint32_t width, bool widescreen);

// Everything a save needs to know about sizes.
struct StillGeometry {
  uint32_t sensorWidth = 0;  // the raw frame
  uint32_t sensorHeight = 0;
  uint32_t cropWidth = 0;  // what the zoom leaves of it, centred
  uint32_t cropHeight = 0;
  uint32_t targetWidth = 0;  // the picture size chosen
  uint32_t targetHeight = 0;
};
StillGeometry stillGeometry(uint32_t sensor, uint32_t resolution, uint32_t zoomLevel, bool widescreen);

// How the raw frame becomes the picture.
enum class StillProcessing {
  Downscale,      // the crop is larger than the picture: scale it down to the picture size
  None,           // the whole frame is the picture
  Crop,           // the crop is the picture size: cut it out
  CentreOfFrame,  // the crop is smaller than a full-frame picture: encode the crop from the frame's centre
  Pad,            // the crop is smaller than the picture: paste it, with a margin, into a picture-sized frame
};
StillProcessing chooseProcessing(const StillGeometry& geometry, uint32_t zoomLevel, bool widescreen);

// The JPEG quality of the picture-quality setting: fine 90, normal 75, economy 60, anything else 75.
uint32_t stillQualityForSetting(uint32_t setting);
// The quality given to the encoder for a request's quality word: its low byte, at most 100 (0 reads as 75).
uint32_t encoderQuality(uint32_t requestQuality);
