// The driver records as the camera fills them, for the tests of the emulation.
#pragma once

#include <cstring>

#include "platform/cameradriver.h"

namespace camemu::testing_records {

using namespace cameradriver;

// The viewfinder of a 640-wide 4:3 screen area in the middle of the screen (colour key 0x0F000F); cropY1 191 is
// the 16:10 viewfinder.
inline BeginParams viewfinderBegin(LONG cropY1 = 239) {
  BeginParams p{};
  p.mode = kModeViewfinder;
  p.sourceWidth = 1024;
  p.sourceHeight = 768;
  p.cropX1 = 319;
  p.cropY1 = cropY1;
  p.continuous = 1;
  p.screenLeft = 80;
  p.screenBottom = 479;
  p.screenRight = 719;
  p.keyRed = 0x0F;
  p.keyBlue = 0x0F;
  p.kind = kKindViewfinder;
  p.encodeX1 = 1023;
  p.encodeY1 = 767;
  return p;
}

// A still of the main sensor's full frame with a 640 x 480 preview.
inline BeginParams stillBegin(CameraFrameCallback callback) {
  BeginParams p{};
  p.mode = kModeStill;
  p.sourceWidth = 2048;
  p.sourceHeight = 1536;
  p.cropX1 = 2047;
  p.cropY1 = 1535;
  p.screenBottom = 479;
  p.screenRight = 639;
  p.frameCallback = callback;
  p.kind = kKindStill;
  p.encodeX1 = 2047;
  p.encodeY1 = 1535;
  return p;
}

// A recording of width x height from the main sensor's video source.
inline BeginParams videoBegin(int width, int height, CameraFrameCallback callback) {
  BeginParams p{};
  p.mode = kModeVideo;
  p.sourceWidth = 1024;
  p.sourceHeight = 768;
  p.cropX1 = 319;
  p.cropY1 = 239;
  p.continuous = 1;
  p.frameCallback = callback;
  p.kind = kKindVideo;
  p.encodeX1 = width - 1;
  p.encodeY1 = height - 1;
  return p;
}

// The camera's names for the EXIF data.
inline ExifInfo cameraExifInfo() {
  ExifInfo info{};
  info.recordSize = 2184;
  info.present = 1;
  std::memcpy(info.make, u"Pelmora", sizeof u"Pelmora");
  std::memcpy(info.model, u"TAVELO T1", sizeof u"TAVELO T1");
  std::memcpy(info.software, u"TaveloCamera", sizeof u"TaveloCamera");
  return info;
}

inline EncodeParams encodeRequest(const uint8_t* frame, DWORD width, DWORD height, DWORD outputWidth,
                                  DWORD outputHeight, DWORD quality, DWORD* outputSize) {
  EncodeParams params{};
  params.recordSize = 40;
  params.flags = kEncodeMainSensor;
  params.input = frame;
  params.inputWidth = width;
  params.inputHeight = height;
  params.outputWidth = outputWidth;
  params.outputHeight = outputHeight;
  params.quality = quality;
  params.outputSize = outputSize;
  return params;
}

}  // namespace camemu::testing_records
