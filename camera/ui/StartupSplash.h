// The boot picture, shown on the display overlay before the user interface exists: a 288 x 288 block from
// images.blob (123 for the still camera, 124 for video) in the middle of the screen at (256, 96).
#pragma once

#include <windows.h>

#include "MDPControl.h"
#include "resources/BlobFile.h"

class StartupSplash {
 public:
  static constexpr UINT kStillPicture = 123;
  static constexpr UINT kVideoPicture = 124;
  static constexpr int kSide = 288;
  static constexpr DWORD kBlockBytes = kSide * kSide * 4;
  static constexpr int kX = 256;
  static constexpr int kY = 96;
  static constexpr uint32_t kFill = 0xFFC9C9C9u;

  // Mode 1 video, 2 still, 0 the capture mode stored in the settings.
  explicit StartupSplash(DWORD mode);
  ~StartupSplash();
  StartupSplash(const StartupSplash&) = delete;
  StartupSplash& operator=(const StartupSplash&) = delete;

  UINT pictureId() const { return m_pictureId; }
  bool isShowing() const { return m_showing; }

 private:
  static UINT choosePicture(DWORD mode);

  MDPControl* m_overlay = nullptr;
  BlobFile* m_blob = nullptr;
  UINT m_pictureId = 0;
  bool m_showing = false;
};
