// The record a capture screen fills for one clip and the camera completes. Zeroed before each recording and owned
// by the screen; the camera keeps a pointer to it until the done event.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cameradriver.h"
#include "platform/types.h"

namespace cameradriver {

template <class Layout>
struct BasicVideoRequest {
  typename Layout::template Pointer<const WCHAR*> fileName;
  DWORD kind;                                                // not read by the camera (4: a video clip)
  DWORD frameRate;                                           // 30 selects the driver's 30 frames per second
  DWORD bitRate;                                             // kbit/s
  DWORD timeLimit;                                           // seconds, 0 none
  DWORD sizeLimit;                                           // bytes, 0 none
  DWORD soundOff;                                            // non-zero: the clip has no sound stream
  typename Layout::template Pointer<BYTE*> thumbnailBuffer;  // receives the last frame, YUV 4:2:0 semi-planar
  DWORD thumbnailBufferSize;                                 // bytes
  DWORD thumbnailWidth;                                      // out
  DWORD thumbnailHeight;                                     // out
  DWORD thumbnailLayout;                                     // out: kPreviewLayoutYuv420
  DWORD status;                                              // out: kVideoSaved, kVideoFailed, kVideoDisabled
};

constexpr DWORD kVideoKindClip = 4;
constexpr DWORD kVideoSaved = 0;
constexpr DWORD kVideoFailed = 3;
constexpr DWORD kVideoDisabled = 7;

namespace layoutcheck {
using V = BasicVideoRequest<FourBytePointers>;
static_assert(offsetof(V, kind) == 4 && offsetof(V, bitRate) == 12 && offsetof(V, soundOff) == 24);
static_assert(offsetof(V, thumbnailBuffer) == 28 && offsetof(V, status) == 48 && sizeof(V) == 52);
}  // namespace layoutcheck

}  // namespace cameradriver

struct VideoRequest : cameradriver::BasicVideoRequest<cameradriver::Native> {};
