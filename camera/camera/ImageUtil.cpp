/*
 * Measures picture files and turns them into scaled JPEG files through the platform's COM imaging
 * factory. The constructor obtains the factory, and without it both file methods answer false. A
 * resize loads the picture, asks fitSize for the new size, lets the factory scale it into a 32-bit
 * bitmap, packs the pixels to 24 bits and hands them to JpegWriter.
 */
#include "ImageUtil.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "JpegWriter.h"
#include "platform/imaging.h"
#include "runtime/Log.h"

ImageUtil::ImageUtil() {
  // COM is initialised per thread, so the object belongs to the thread that created it.
  CoInitializeEx(nullptr, 0);
  void* factory = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory, &factory)))
    m_factory = static_cast<IImagingFactory*>(factory);
}

ImageUtil::~ImageUtil() {
  // The factory must be released while COM is still up, hence before CoUninitialize.
  if (m_factory) m_factory->Release();
  m_factory = nullptr;
  CoUninitialize();
}

void ImageUtil::fitSize(uint32_t width, uint32_t height, uint32_t maxWidth, uint32_t maxHeight, bool keepAspect,
                        uint32_t* newWidth, uint32_t* newHeight) {
  uint32_t w = maxWidth;
  uint32_t h = maxHeight;
  if (keepAspect && width && height) {
    // Width is filled first, and height only limits it when the result is too tall. 2048x1536 in a
    // 320x200 box gives 240 rows, over 200, so the width becomes 2048 * 200 / 1536 = 266. A
    // smaller picture is enlarged. The products are 64-bit so that they cannot overflow.
    h = static_cast<uint32_t>(static_cast<uint64_t>(height) * maxWidth / width);
    if (h > maxHeight) {
      w = static_cast<uint32_t>(static_cast<uint64_t>(width) * maxHeight / height);
      h = maxHeight;
    }
  }
  if (newWidth) *newWidth = w;
  if (newHeight) *newHeight = h;
}

bool ImageUtil::getImageSize(const WCHAR* source, uint32_t* width, uint32_t* height) {
  if (!m_factory || !source) return false;
  IImage* image = nullptr;
  if (FAILED(m_factory->CreateImageFromFile(source, &image)) || !image) return false;
  ImageInfo info{};
  bool ok = SUCCEEDED(image->GetImageInfo(&info)) && info.Width != 0 && info.Height != 0;
  image->Release();
  if (ok && width) *width = info.Width;
  if (ok && height) *height = info.Height;
  return ok;
}

// The platform offers no image encoders: the scaled picture is read back as pixels and written by the
// library's own JPEG writer.
bool ImageUtil::resizeToJpeg(const WCHAR* source, const WCHAR* destination, uint32_t maxWidth, uint32_t maxHeight,
                             bool keepAspect) {
  if (!m_factory || !source || !destination || maxWidth < kMinimumBox || maxHeight < kMinimumBox) return false;
  IImage* image = nullptr;
  if (FAILED(m_factory->CreateImageFromFile(source, &image)) || !image) return false;
  ImageInfo info{};
  if (FAILED(image->GetImageInfo(&info)) || info.Width == 0 || info.Height == 0) {
    image->Release();
    return false;
  }
  Log(__FILE__, __LINE__, LOG_INFO, "Loaded file is %dx%d\n", info.Width, info.Height);
  uint32_t width = 0;
  uint32_t height = 0;
  fitSize(info.Width, info.Height, maxWidth, maxHeight, keepAspect, &width, &height);
  Log(__FILE__, __LINE__, LOG_INFO, "New size is %dx%d\n", width, height);
  // A very flat picture can round down to nothing: 10000x10 in a 320x240 box gives a height of 0.
  if (width == 0 || height == 0) {
    image->Release();
    return false;
  }
  IBitmapImage* bitmap = nullptr;
  HRESULT made =
      m_factory->CreateBitmapFromImage(image, width, height, PixelFormat32bppARGB, InterpolationHintDefault, &bitmap);
  image->Release();
  if (FAILED(made) || !bitmap) return false;
  BitmapData data{};
  bool ok = false;
  if (SUCCEEDED(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data)) && data.Scan0) {
    BYTE* bgr = new (std::nothrow) BYTE[static_cast<size_t>(width) * height * 3];
    if (bgr) {
      for (uint32_t y = 0; y < height; ++y) {
        // Rows are Stride bytes apart, which may be more than width * 4 or negative, hence the
        // signed offset.
        const BYTE* row = static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride;
        // A 32-bit ARGB pixel lies in memory as blue, green, red, alpha; its first three bytes are
        // the BGR triplet writeJpeg takes.
        for (uint32_t x = 0; x < width; ++x)
          std::memcpy(bgr + (static_cast<size_t>(y) * width + x) * 3, row + static_cast<size_t>(x) * 4, 3);
      }
      ok = JpegWriter::writeJpeg(destination, kResizeQuality, width, height, bgr);
      delete[] bgr;
    }
    bitmap->UnlockBits(&data);
  }
  bitmap->Release();
  return ok;
}
