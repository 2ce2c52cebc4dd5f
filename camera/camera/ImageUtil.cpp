#include "ImageUtil.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "JpegWriter.h"
#include "platform/imaging.h"
#include "runtime/Log.h"

namespace {

BYTE clampByte(int value) {
  return static_cast<BYTE>(std::clamp(value, 0, 255));
}

}  // namespace

void deinterleaveChroma(BYTE* frame, BYTE* scratch, uint32_t width, uint32_t height) {
  if (!frame || !scratch) return;
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t quarter = luma / 4;
  BYTE* chroma = frame + luma;
  for (size_t i = 0; i < quarter; ++i) {
    scratch[i] = chroma[2 * i + 1];        // U
    scratch[quarter + i] = chroma[2 * i];  // V
  }
  std::memcpy(chroma, scratch, 2 * quarter);
}

void yuvToBgr(const BYTE* frame, BYTE* out, uint32_t width, uint32_t height) {
  if (!frame || !out) return;
  const size_t luma = static_cast<size_t>(width) * height;
  const BYTE* uPlane = frame + luma;
  const BYTE* vPlane = uPlane + luma / 4;
  const uint32_t chromaWidth = width / 2;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      size_t block = static_cast<size_t>(y / 2) * chromaWidth + x / 2;
      int u = uPlane[block];
      int v = vPlane[block];
      int luminance = frame[static_cast<size_t>(y) * width + x];
      BYTE* pixel = out + (static_cast<size_t>(y) * width + x) * 3;
      pixel[0] = clampByte(luminance + (u - 128) * 1732 / 1000);
      pixel[1] = clampByte((128 - u) * 336 / 1000 + (128 - v) * 698 / 1000 + luminance);
      pixel[2] = clampByte(luminance + (v - 128) * 1371 / 1000);
    }
  }
}

bool rotatePixels(const BYTE* source, BYTE* destination, int mode, size_t sourceRowBytes, size_t destinationRowBytes,
                  int bitsPerPixel, uint32_t columns, uint32_t rows) {
  if (bitsPerPixel != 16 && bitsPerPixel != 24) return false;
  if (!source || !destination) return false;
  const size_t bytes = static_cast<size_t>(bitsPerPixel) / 8;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      const BYTE* from = source + r * sourceRowBytes + c * bytes;
      BYTE* to = nullptr;
      switch (mode) {
        case 0:
          to = destination + r * destinationRowBytes + c * bytes;
          break;
        case 1:
          to = destination + c * destinationRowBytes + (rows - 1 - r) * bytes;
          break;
        case 3:
          to = destination + (columns - 1 - c) * destinationRowBytes + r * bytes;
          break;
        default:
          return true;
      }
      std::memcpy(to, from, bytes);
    }
  }
  return true;
}

int rotateBgr(BYTE* scratch, BYTE* picture, uint32_t width, uint32_t height) {
  if (!scratch || !picture) return 0;
  rotatePixels(picture, scratch, 1, static_cast<size_t>(width) * 3, static_cast<size_t>(height) * 3, 24, width, height);
  std::memcpy(picture, scratch, static_cast<size_t>(width) * height * 3);
  return 1;
}

int convertFrame(BYTE* frame, size_t frameBytes, uint32_t a, uint32_t b, BYTE* out, bool rotate) {
  if (!frame || !out || a == 0 || b == 0) return 0;
  const size_t pixels = static_cast<size_t>(a) * b;
  if (frameBytes < pixels * 3 / 2 || (rotate && frameBytes < pixels * 3)) return 0;
  const uint32_t width = rotate ? a : b;
  const uint32_t height = rotate ? b : a;
  deinterleaveChroma(frame, out, width, height);
  yuvToBgr(frame, out, width, height);
  if (rotate) {
    // Counter-clockwise: source column c of row r lands in row a - 1 - c, column r.
    rotatePixels(out, frame, 3, static_cast<size_t>(width) * 3, static_cast<size_t>(height) * 3, 24, width, height);
    std::memcpy(out, frame, pixels * 3);
  }
  return 1;
}

ImageUtil::ImageUtil() {
  CoInitializeEx(nullptr, 0);
  void* factory = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory, &factory)))
    m_factory = static_cast<IImagingFactory*>(factory);
}

ImageUtil::~ImageUtil() {
  if (m_factory) m_factory->Release();
  m_factory = nullptr;
  CoUninitialize();
}

void ImageUtil::fitSize(uint32_t width, uint32_t height, uint32_t maxWidth, uint32_t maxHeight, bool keepAspect,
                        uint32_t* newWidth, uint32_t* newHeight) {
  uint32_t w = maxWidth;
  uint32_t h = maxHeight;
  if (keepAspect && width && height) {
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
        const BYTE* row = static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride;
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
