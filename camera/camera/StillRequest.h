// The record a capture screen fills for one picture and the camera completes. Zeroed before each shot and owned
// by the screen; the camera keeps a pointer to it until the done event.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cameradriver.h"
#include "platform/types.h"

namespace cameradriver {

template <class Layout>
struct BasicStillRequest {
  typename Layout::template Pointer<void*> fileNameProvider;  // always null: every request is one picture
  typename Layout::template Pointer<const WCHAR*> fileName;
  DWORD kind;                                              // kStillKindRaw: the raw frame is encoded and saved
  DWORD quality;                                           // JPEG quality in the low byte; above 100 counts as 100
  DWORD dateStamp;                                         // non-zero: date and time are printed into the picture
  typename Layout::template Pointer<BYTE*> previewBuffer;  // YUV 4:2:0 semi-planar
  DWORD previewBufferSize;                                 // bytes
  DWORD previewWidth;                                      // in: requested; out: the preview's size
  DWORD previewHeight;
  DWORD previewLayout;  // out: kPreviewLayoutYuv420
  DWORD result;         // out: kStillSaved or kStillFailed
};

constexpr DWORD kStillKindPreview = 2;
constexpr DWORD kStillKindRaw = 3;
constexpr DWORD kPreviewLayoutYuv420 = 2;
constexpr DWORD kStillSaved = 0;
constexpr DWORD kStillFailed = 3;

namespace layoutcheck {
using S = BasicStillRequest<FourBytePointers>;
static_assert(offsetof(S, fileName) == 4 && offsetof(S, kind) == 8 && offsetof(S, previewBuffer) == 20);
static_assert(offsetof(S, previewBufferSize) == 24 && offsetof(S, result) == 40 && sizeof(S) == 44);
}  // namespace layoutcheck

}  // namespace cameradriver

struct StillRequest : cameradriver::BasicStillRequest<cameradriver::Native> {};
