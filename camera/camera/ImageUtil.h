// Picture tools the pipeline and the screens share: the camera-frame converter (ui/FrameConverter.h), and
// ImageUtil, which decodes a picture file, scales it to fit a box and saves it as a JPEG file.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "ui/FrameConverter.h"

struct IImagingFactory;

class ImageUtil {
 public:
  ImageUtil();
  ~ImageUtil();
  ImageUtil(const ImageUtil&) = delete;
  ImageUtil& operator=(const ImageUtil&) = delete;

  bool hasFactory() const { return m_factory != nullptr; }
  // The size a picture of width x height gets in a maxWidth x maxHeight box.
  static void fitSize(uint32_t width, uint32_t height, uint32_t maxWidth, uint32_t maxHeight, bool keepAspect,
                      uint32_t* newWidth, uint32_t* newHeight);
  // The width and height of a picture file; false when it cannot be read.
  bool getImageSize(const WCHAR* source, uint32_t* width, uint32_t* height);
  // Decodes `source`, scales it to fit the box and writes it to `destination` as a JPEG file.
  bool resizeToJpeg(const WCHAR* source, const WCHAR* destination, uint32_t maxWidth, uint32_t maxHeight,
                    bool keepAspect);

  static constexpr uint32_t kMinimumBox = 16;
  static constexpr BYTE kResizeQuality = 75;

 private:
  IImagingFactory* m_factory = nullptr;
};
