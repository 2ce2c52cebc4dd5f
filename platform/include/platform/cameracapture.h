// The platform's camera-capture request: another program asks for one picture or clip and the camera
// application's OEMCameraCapture serves it. The application also accepts one trailing field (the message size
// limit), so two sizes are valid.
//
// Pointer and handle fields are pointer-sized on this host, every other field keeps its documented size and
// order; where pointers are 4 bytes the standard record is 564 bytes and the extended one 568.
#pragma once

#include <cstddef>

#include "platform/types.h"

struct SHCAMERACAPTURE {
  DWORD cbSize;
  HWND hwndOwner;
  WCHAR szFile[MAX_PATH];
  LPCWSTR pszInitialDir;
  LPCWSTR pszDefaultFileName;
  LPCWSTR pszTitle;
  DWORD StillQuality;
  DWORD VideoTypes;
  DWORD nResolutionWidth;
  DWORD nResolutionHeight;
  DWORD nVideoTimeLimit;
  DWORD Mode;
  // Present only when cbSize is the extended size.
  DWORD MessageSizeLimit;
};
using PSHCAMERACAPTURE = SHCAMERACAPTURE*;

// cbSize of a record without and with the trailing size-limit field.
constexpr DWORD kCameraCaptureStandardSize = static_cast<DWORD>(offsetof(SHCAMERACAPTURE, MessageSizeLimit));
constexpr DWORD kCameraCaptureExtendedSize = kCameraCaptureStandardSize + sizeof(DWORD);

static_assert(offsetof(SHCAMERACAPTURE, cbSize) == 0);
static_assert(offsetof(SHCAMERACAPTURE, szFile) == 2 * sizeof(void*));
static_assert(offsetof(SHCAMERACAPTURE, pszInitialDir) < offsetof(SHCAMERACAPTURE, pszDefaultFileName));
static_assert(offsetof(SHCAMERACAPTURE, Mode) + sizeof(DWORD) == offsetof(SHCAMERACAPTURE, MessageSizeLimit));
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(SHCAMERACAPTURE, szFile) == 8);
static_assert(offsetof(SHCAMERACAPTURE, pszInitialDir) == 528);
static_assert(offsetof(SHCAMERACAPTURE, Mode) == 560);
static_assert(kCameraCaptureStandardSize == 564 && kCameraCaptureExtendedSize == 568);
#endif

// VideoTypes value for a clip meant for a picture message.
#define CAMERACAPTURE_VIDEOTYPE_MESSAGING 2

// Asks the platform's capture provider (the camera application) for one picture or clip.
// S_OK with szFile filled, S_FALSE when cancelled or nothing was captured, an error otherwise.
PLATFORM_API HRESULT SHCameraCapture(PSHCAMERACAPTURE request);
