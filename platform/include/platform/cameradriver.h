// The camera driver library's interface: the ten entry points, the records passed to them and the callbacks.
//
// The driver library ("DaxCamera1.dll", or its emulation "DaxCameraEmu.dll") is loaded by name and bound with
// GetProcAddressW. The records are little-endian with natural alignment. Their layouts were fixed for 4-byte
// pointers; on this host a pointer or handle field is pointer-sized and every other field keeps its size and
// order. Each record is written once as a template over how its pointer slots are stored: `Native` is the record
// used here, `FourBytePointers` is the original layout, whose offsets and sizes are checked below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

// The frame callback of BeginParams. For a still: the preview frame, then the full frame (YUV 4:2:0
// semi-planar, V before U, width x height x 3 / 2 bytes; position 0). For a recording: a piece of the clip file
// (data, size, offset in the file); pieces may arrive at earlier offsets when the container header is rewritten.
// (null, 0, 0) asks the receiver to end the recording.
using CameraFrameCallback = void (*)(BYTE* data, DWORD size, DWORD position);
// The record callback of RecordParams: (kRecordCallbackSizeLimit, kRecordCallbackSizeLimitReached) when the size
// limit of the clip was reached.
using CameraRecordCallback = void (*)(DWORD cbType, DWORD cbValue);

namespace cameradriver {

// How a record stores its pointer slots.
struct Native {
  template <class T>
  using Pointer = T;
};
struct FourBytePointers {
  template <class T>
  using Pointer = uint32_t;
};

// Camera_Init sensor codes.
constexpr DWORD kSensorMain = 1;
constexpr DWORD kSensorVideoCall = 2;

// BeginParams mode.
constexpr BYTE kModeViewfinderLight = 1;
constexpr BYTE kModeViewfinder = 2;
constexpr BYTE kModeStillLight = 3;
constexpr BYTE kModeStill = 4;
constexpr BYTE kModeVideoLight = 5;
constexpr BYTE kModeVideo = 6;

// BeginParams kind.
constexpr BYTE kKindViewfinder = 0;
constexpr BYTE kKindStill = 2;
constexpr BYTE kKindVideo = 3;

// Driver property codes (Camera_SetProperty / Camera_GetProperty; the value is passed by pointer, a DWORD
// unless said otherwise).
constexpr DWORD kPropertyWhiteBalance = 2;  // 1 auto, 2 daylight, 4 incandescent, 8 fluorescent, 32 cloudy
constexpr DWORD kPropertyContrast = 4;      // 0-4, 2 neutral
constexpr DWORD kPropertyExposure = 5;      // 0-8, 4 neutral
constexpr DWORD kPropertyHue = 6;           // 0-4, 2 neutral
constexpr DWORD kPropertySaturation = 7;    // 0-4, 2 neutral
constexpr DWORD kPropertyEffect = 10;       // 1 none, 2 mono, 4 sepia, 8 negative, 16 aqua, 128 solarization
constexpr DWORD kPropertyFocus = 15;        // set: 0 cancel, 2 reset, 1 auto, 3 infinite, 4 macro, zone value;
                                            // get: FocusZoneReport
constexpr DWORD kPropertyOverlay = 20;      // 0 viewfinder overlay off, 1 on
constexpr DWORD kPropertyZoom = 35;         // driver zoom value 0-51
constexpr DWORD kPropertyDateStamp = 37;    // DateStamp

constexpr DWORD kFocusCancel = 0;
constexpr DWORD kFocusAuto = 1;
constexpr DWORD kFocusReset = 2;
constexpr DWORD kFocusInfinite = 3;
constexpr DWORD kFocusMacro = 4;
// A zone focus value is (zone code x 256) + 0xFF, the zone code being column + row x 16 on a 16 x 16 grid.
constexpr DWORD kFocusZoneMarker = 0xFF;

// RecordParams flags.
constexpr DWORD kRecordSoundOn = 0x11;
constexpr DWORD kRecordSoundOff = 0x81;
constexpr DWORD kRecordSizeLimit = 0x200;
constexpr DWORD kRecordNoLimit = 0x400;

constexpr DWORD kRecordCallbackSizeLimit = 0x20;
constexpr DWORD kRecordCallbackSizeLimitReached = 0x22;

// EncodeParams flags.
constexpr DWORD kEncodeMainSensor = 0x2;
constexpr DWORD kEncodeVideoCallSensor = 0x2002;

// Camera_FlashLight.
constexpr DWORD kLightOn = 1;
constexpr DWORD kLightOff = 2;

// The size of the GPS intermediate driver's GPS_POSITION record (version 1) that ExifInfo may point to.
constexpr size_t kGpsPositionSize = 344;

// Argument of Camera_Begin. Rectangles are inclusive. The driver keeps a pointer to it while streaming.
template <class Layout>
struct BasicBeginParams {
  BYTE mode;
  BYTE reserved0[3];
  DWORD sourceWidth;
  DWORD sourceHeight;
  LONG cropX0;
  LONG cropY0;
  LONG cropX1;
  LONG cropY1;
  BYTE continuous;  // 1 viewfinder and video, 0 still
  BYTE reserved1[3];
  LONG screenTop;  // pixels of the 800 x 480 screen
  LONG screenLeft;
  LONG screenBottom;
  LONG screenRight;
  BYTE keyRed;
  BYTE keyGreen;
  BYTE keyBlue;
  BYTE reserved2;
  typename Layout::template Pointer<CameraFrameCallback> frameCallback;  // null for the viewfinder
  BYTE kind;
  BYTE reserved3[3];
  LONG encodeX0;
  LONG encodeY0;
  LONG encodeX1;
  LONG encodeY1;
};

// Argument of Camera_SetRecordParams. The driver keeps a pointer to it and writes lastFrame while recording.
template <class Layout>
struct BasicRecordParams {
  DWORD recordSize;  // 564
  DWORD flags;
  DWORD frameWidth;  // written by the driver
  DWORD frameHeight;
  DWORD bitRate;        // bits per second
  DWORD highFrameRate;  // 1: 30 frames per second
  DWORD sizeLimitFlag;  // kRecordSizeLimit when a size limit applies
  DWORD sizeLimit;      // bytes, 0 = none
  WCHAR tempFolder[260];
  typename Layout::template Pointer<CameraRecordCallback> recordCallback;
  typename Layout::template Pointer<BYTE*> lastFrame;  // the last recorded frame, YUV 4:2:0 at the clip size
  typename Layout::template Pointer<DWORD*> frameBytes;
};

// Argument of Camera_EncodeJPEG.
template <class Layout>
struct BasicEncodeParams {
  DWORD recordSize;  // 40
  DWORD flags;
  typename Layout::template Pointer<const BYTE*> input;  // YUV 4:2:0 semi-planar, V before U
  DWORD inputWidth;
  DWORD inputHeight;
  DWORD outputWidth;  // at most the input size; a smaller picture is taken from the centre of the input
  DWORD outputHeight;
  DWORD quality;                                         // 1-100
  typename Layout::template Pointer<BYTE*> output;       // written by the driver; valid until the next encode
  typename Layout::template Pointer<DWORD*> outputSize;  // receives the size of the encoded picture
};

// Argument of Camera_JPEG_EXIF_INFO: what the next encoded picture carries.
template <class Layout>
struct BasicExifInfo {
  DWORD recordSize;  // 2184
  DWORD reserved0;
  typename Layout::template Pointer<const void*> gpsPosition;  // GPS_POSITION (kGpsPositionSize bytes) or null
  BYTE reserved1[520];
  DWORD present;  // 1
  BYTE reserved2[8];
  WCHAR make[260];
  WCHAR model[260];
  BYTE reserved3[4];
  WCHAR software[260];
  BYTE reserved4[76];
};

// Value of property 37: the text printed into the next encoded picture, and its colour.
template <class Layout>
struct BasicDateStamp {
  typename Layout::template Pointer<const WCHAR*> text;
  BYTE red;
  BYTE green;
  BYTE blue;
  BYTE reserved;
};

// What Camera_GetProperty(15) answers after a focus lock.
struct FocusZoneReport {
  BYTE count;  // up to 3
  BYTE reserved;
  WORD zones[3];  // column in the low 4 bits, row in the next bits, of a 16 x 16 grid over the viewfinder
};

}  // namespace cameradriver

using BeginParams = cameradriver::BasicBeginParams<cameradriver::Native>;
using RecordParams = cameradriver::BasicRecordParams<cameradriver::Native>;
using EncodeParams = cameradriver::BasicEncodeParams<cameradriver::Native>;
using ExifInfo = cameradriver::BasicExifInfo<cameradriver::Native>;
using DateStamp = cameradriver::BasicDateStamp<cameradriver::Native>;
using FocusZoneReport = cameradriver::FocusZoneReport;

// The entry points, as bound with GetProcAddressW (plain C functions; non-zero = success).
using PFN_Camera_Init = BOOL (*)(DWORD sensor, DWORD* reserved);
using PFN_Camera_Begin = BOOL (*)(BeginParams* params);
using PFN_Camera_End = BOOL (*)();
using PFN_Camera_Deinit = BOOL (*)();
using PFN_Camera_GetProperty = BOOL (*)(DWORD code, void* value);
using PFN_Camera_SetProperty = BOOL (*)(DWORD code, void* value);
using PFN_Camera_EncodeJPEG = BOOL (*)(EncodeParams* params);
using PFN_Camera_SetRecordParams = BOOL (*)(RecordParams* params);
using PFN_Camera_JPEG_EXIF_INFO = BOOL (*)(ExifInfo* info);
using PFN_Camera_FlashLight = BOOL (*)(DWORD state);

// The original layouts (4-byte pointers): every offset and size is part of the interface.
namespace cameradriver::layoutcheck {
using B = BasicBeginParams<FourBytePointers>;
static_assert(offsetof(B, sourceWidth) == 4 && offsetof(B, sourceHeight) == 8 && offsetof(B, cropX0) == 12);
static_assert(offsetof(B, continuous) == 28 && offsetof(B, screenTop) == 32 && offsetof(B, keyRed) == 48);
static_assert(offsetof(B, frameCallback) == 52 && offsetof(B, kind) == 56 && offsetof(B, encodeX0) == 60);
static_assert(sizeof(B) == 76);
using R = BasicRecordParams<FourBytePointers>;
static_assert(offsetof(R, flags) == 4 && offsetof(R, frameWidth) == 8 && offsetof(R, bitRate) == 16);
static_assert(offsetof(R, highFrameRate) == 20 && offsetof(R, sizeLimitFlag) == 24 && offsetof(R, sizeLimit) == 28);
static_assert(offsetof(R, tempFolder) == 32 && offsetof(R, recordCallback) == 552 && offsetof(R, lastFrame) == 556);
static_assert(offsetof(R, frameBytes) == 560 && sizeof(R) == 564);
using E = BasicEncodeParams<FourBytePointers>;
static_assert(offsetof(E, flags) == 4 && offsetof(E, input) == 8 && offsetof(E, inputWidth) == 12);
static_assert(offsetof(E, outputWidth) == 20 && offsetof(E, quality) == 28 && offsetof(E, output) == 32);
static_assert(offsetof(E, outputSize) == 36 && sizeof(E) == 40);
using X = BasicExifInfo<FourBytePointers>;
static_assert(offsetof(X, gpsPosition) == 8 && offsetof(X, present) == 532 && offsetof(X, make) == 544);
static_assert(offsetof(X, model) == 1064 && offsetof(X, software) == 1588 && sizeof(X) == 2184);
using D = BasicDateStamp<FourBytePointers>;
static_assert(offsetof(D, red) == 4 && offsetof(D, reserved) == 7 && sizeof(D) == 8);
static_assert(offsetof(FocusZoneReport, zones) == 2 && sizeof(FocusZoneReport) == 8);

// The records used on this host keep the fields in the same order.
static_assert(offsetof(BeginParams, continuous) < offsetof(BeginParams, screenTop) &&
              offsetof(BeginParams, keyRed) < offsetof(BeginParams, frameCallback) &&
              offsetof(BeginParams, frameCallback) < offsetof(BeginParams, kind) &&
              offsetof(BeginParams, kind) < offsetof(BeginParams, encodeX0));
static_assert(offsetof(RecordParams, tempFolder) == 32 &&
              offsetof(RecordParams, tempFolder) < offsetof(RecordParams, recordCallback) &&
              offsetof(RecordParams, recordCallback) < offsetof(RecordParams, lastFrame) &&
              offsetof(RecordParams, lastFrame) < offsetof(RecordParams, frameBytes));
static_assert(offsetof(EncodeParams, input) < offsetof(EncodeParams, inputWidth) &&
              offsetof(EncodeParams, quality) < offsetof(EncodeParams, output) &&
              offsetof(EncodeParams, output) < offsetof(EncodeParams, outputSize));
static_assert(offsetof(ExifInfo, gpsPosition) < offsetof(ExifInfo, present) &&
              offsetof(ExifInfo, present) < offsetof(ExifInfo, make) &&
              offsetof(ExifInfo, make) < offsetof(ExifInfo, model) &&
              offsetof(ExifInfo, model) < offsetof(ExifInfo, software));
static_assert(offsetof(DateStamp, text) == 0 && offsetof(DateStamp, text) < offsetof(DateStamp, red));
}  // namespace cameradriver::layoutcheck
