/*
 * Holds a PNG or JPEG in its encoded form, answers size and format from the header alone, and
 * decodes the whole picture at most once, when pixels are first needed. m_decodeMutex guards that
 * decode and its outcome, which is kept for the object's life. Thumbnails of a JPEG not yet
 * decoded bypass this and use a buffer of their own.
 */
#include "imaging/EncodedImage.h"

#include "platform/com.h"

namespace platform::imaging {

// A non-empty owned vector replaces bytes, and size must then be its length. Otherwise bytes must
// outlive the object, or lie in the block the destructor frees.
EncodedImage::EncodedImage(const uint8_t* bytes, size_t size, const PictureHeader& header,
                           std::vector<uint8_t> owned, void* freeWhenDone)
    : m_owned(std::move(owned)), m_bytes(bytes), m_size(size), m_freeWhenDone(freeWhenDone), m_header(header) {
  if (!m_owned.empty()) m_bytes = m_owned.data();
}

EncodedImage::~EncodedImage() {
  if (m_freeWhenDone) CoTaskMemFree(m_freeWhenDone);
}

HRESULT EncodedImage::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IImage) {
    *object = static_cast<IImage*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG EncodedImage::AddRef() { return ++m_references; }

ULONG EncodedImage::Release() {
  // Kept in a local because the member is gone after the delete.
  ULONG left = --m_references;
  if (left == 0) delete this;
  return left;
}

const uint32_t* EncodedImage::argbPixels() {
  std::lock_guard<std::mutex> guard(m_decodeMutex);
  // A picture that failed once is not decoded again: its bytes do not change.
  if (!m_decodeTried) {
    m_decodeTried = true;
    // An empty vector is what marks failure below, so anything left by a failed decode is dropped.
    if (!decodePicture(m_bytes, m_size, m_header, &m_pixels)) std::vector<uint32_t>().swap(m_pixels);
  }
  return m_pixels.empty() ? nullptr : m_pixels.data();
}

HRESULT EncodedImage::GetPhysicalDimension(SIZE* size) { return physicalDimension(*this, size); }

HRESULT EncodedImage::GetImageInfo(ImageInfo* info) {
  if (!info) return E_POINTER;
  *info = ImageInfo{};
  bool png = m_header.format == EncodedFormat::Png;
  info->RawDataFormat = png ? ImageFormatPNG : ImageFormatJPEG;
  // Describes the file's pixels; argbPixels hands out 32-bit words either way.
  info->PixelFormat = m_header.hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
  info->Width = m_header.width;
  info->Height = m_header.height;
  info->TileWidth = m_header.width;
  info->TileHeight = 1;
  info->Xdpi = m_header.dpiX;
  info->Ydpi = m_header.dpiY;
  info->Flags = ImageFlagsColorSpaceRGB | ImageFlagsHasRealPixelSize | (m_header.hasAlpha ? ImageFlagsHasAlpha : 0) |
                (m_header.realDpi ? ImageFlagsHasRealDPI : 0);
  return S_OK;
}

HRESULT EncodedImage::SetImageFlags(UINT) { return S_OK; }

HRESULT EncodedImage::Draw(HDC dc, const RECT* destination, const RECT* source) {
  return drawSource(*this, dc, destination, source);
}

HRESULT EncodedImage::PushIntoSink(IImageSink*) { return E_NOTIMPL; }

HRESULT EncodedImage::GetThumbnail(UINT width, UINT height, IImage** thumbnail) {
  if (!thumbnail) return E_POINTER;
  *thumbnail = nullptr;
  // For a 200 x 100 picture, 50 x 100 counts as shrinking; 200 x 100 and 0 x 50 do not.
  const bool shrinks = width > 0 && height > 0 && width <= m_header.width && height <= m_header.height &&
                       (width < m_header.width || height < m_header.height);
  bool decoded = false;
  {
    // Held for this read alone: thumbnailOf locks the same non-recursive mutex through argbPixels
    // and would deadlock.
    std::lock_guard<std::mutex> guard(m_decodeMutex);
    decoded = m_decodeTried;
  }
  // A JPEG nobody has decoded yet is decoded straight at the DCT scale nearest above the thumbnail, and only
  // the rest is shrunk; the whole picture is decoded only when something draws or copies it.
  if (m_header.format != EncodedFormat::Jpeg || !shrinks || decoded) return thumbnailOf(*this, width, height, thumbnail);
  std::vector<uint32_t> pixels;
  uint32_t decodedWidth = 0, decodedHeight = 0;
  if (!decodeJpegCovering(m_bytes, m_size, m_header, width, height, &pixels, &decodedWidth, &decodedHeight))
    return E_FAIL;
  // A 1600 x 1200 JPEG at 96 dpi, wanted at 300 x 200, decodes at 2/8 to 400 x 300, so it is
  // passed on as 24 dpi.
  return thumbnailOfPixels(pixels.data(), decodedWidth, decodedHeight, m_header.dpiX * decodedWidth / m_header.width,
                           m_header.dpiY * decodedHeight / m_header.height, width, height, thumbnail);
}

}  // namespace platform::imaging
