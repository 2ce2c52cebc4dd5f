/*
 * Holds a picture as plain ARGB words and lets callers reach them through COM. LockBits hands out
 * a pointer straight into the pixels and UnlockBits ends that lock; the two share m_lockedAt under
 * m_lockMutex, so one lock is in force at a time. Physical size, drawing and thumbnails go to the
 * helpers shared with other picture sources, which read the pixels back through the ArgbSource
 * side of the object.
 */
#include "imaging/ArgbBitmap.h"

#include "imaging/Decoder.h"

namespace platform::imaging {

ArgbBitmap::ArgbBitmap(std::vector<uint32_t> pixels, uint32_t width, uint32_t height, double dpiX, double dpiY)
    : m_pixels(std::move(pixels)), m_width(width), m_height(height), m_dpiX(dpiX), m_dpiY(dpiY) {}

HRESULT ArgbBitmap::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // Both bases lead to an IUnknown, so IUnknown is always answered through the IBitmapImage side:
  // COM callers compare that pointer to tell whether two interfaces are one object.
  if (iid == IID_IUnknown || iid == IID_IBitmapImage) {
    *object = static_cast<IBitmapImage*>(this);
  } else if (iid == IID_IImage) {
    *object = static_cast<IImage*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ArgbBitmap::AddRef() { return ++m_references; }

ULONG ArgbBitmap::Release() {
  // The new count is kept in a local because no member may be read once the object has deleted
  // itself.
  ULONG left = --m_references;
  if (left == 0) delete this;
  return left;
}

HRESULT ArgbBitmap::GetSize(SIZE* size) {
  if (!size) return E_POINTER;
  size->cx = static_cast<LONG>(m_width);
  size->cy = static_cast<LONG>(m_height);
  return S_OK;
}

HRESULT ArgbBitmap::GetPixelFormatID(PixelFormat* format) {
  if (!format) return E_POINTER;
  *format = PixelFormat32bppARGB;
  return S_OK;
}

// Gives access in place, without a copy, so what the caller writes is in the bitmap at once.
// Nothing is written to data until every check has passed.
HRESULT ArgbBitmap::LockBits(const RECT* rect, UINT flags, PixelFormat format, BitmapData* data) {
  if (!data) return E_POINTER;
  if (flags & ImageLockModeUserInputBuf) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
  if (!(flags & (ImageLockModeRead | ImageLockModeWrite))) return E_INVALIDARG;
  if (format != PixelFormat32bppARGB) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
  RECT area = rect ? *rect : RECT{0, 0, static_cast<LONG>(m_width), static_cast<LONG>(m_height)};
  // Right and bottom are exclusive: in a bitmap 100 wide, left 0 and right 100 is the full row,
  // while an empty or reversed rectangle is refused.
  if (area.left < 0 || area.top < 0 || area.right <= area.left || area.bottom <= area.top ||
      area.right > static_cast<LONG>(m_width) || area.bottom > static_cast<LONG>(m_height))
    return E_INVALIDARG;
  // Guards only the bookkeeping of the lock and is released on return; m_lockedAt is what keeps a
  // second LockBits out until UnlockBits.
  std::lock_guard<std::mutex> guard(m_lockMutex);
  if (m_lockedAt) return HRESULT_FROM_WIN32(ERROR_BUSY);
  // With a width of 100, left 10 and top 2 give word 2 * 100 + 10 = 210.
  uint32_t* first = m_pixels.data() + static_cast<size_t>(area.top) * m_width + area.left;
  data->Width = static_cast<UINT>(area.right - area.left);
  data->Height = static_cast<UINT>(area.bottom - area.top);
  // The step between rows is that of the whole bitmap, even for a narrower area: 400 bytes at a
  // width of 100.
  data->Stride = static_cast<INT>(m_width * 4);
  data->PixelFormat = PixelFormat32bppARGB;
  data->Scan0 = first;
  data->Reserved = 0;
  m_lockedAt = first;
  return S_OK;
}

HRESULT ArgbBitmap::UnlockBits(const BitmapData* data) {
  if (!data) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lockMutex);
  // The lock is recognised by its Scan0, so the caller must hand back the address LockBits gave;
  // any other leaves the lock in force.
  if (!m_lockedAt || data->Scan0 != m_lockedAt) return E_INVALIDARG;
  m_lockedAt = nullptr;
  return S_OK;
}

HRESULT ArgbBitmap::GetPalette(ColorPalette** palette) { return E_NOTIMPL; }
HRESULT ArgbBitmap::SetPalette(const ColorPalette* palette) { return E_NOTIMPL; }

HRESULT ArgbBitmap::GetPhysicalDimension(SIZE* size) { return physicalDimension(*this, size); }

HRESULT ArgbBitmap::GetImageInfo(ImageInfo* info) {
  if (!info) return E_POINTER;
  *info = ImageInfo{};
  info->RawDataFormat = ImageFormatMemoryBMP;
  info->PixelFormat = PixelFormat32bppARGB;
  info->Width = m_width;
  info->Height = m_height;
  info->TileWidth = m_width;
  info->TileHeight = 1;
  info->Xdpi = m_dpiX;
  info->Ydpi = m_dpiY;
  info->Flags = ImageFlagsHasAlpha | ImageFlagsColorSpaceRGB;
  return S_OK;
}

// Flags are accepted and ignored.
HRESULT ArgbBitmap::SetImageFlags(UINT) { return S_OK; }

HRESULT ArgbBitmap::Draw(HDC dc, const RECT* destination, const RECT* source) {
  return drawSource(*this, dc, destination, source);
}

HRESULT ArgbBitmap::PushIntoSink(IImageSink*) { return E_NOTIMPL; }

HRESULT ArgbBitmap::GetThumbnail(UINT width, UINT height, IImage** thumbnail) {
  return thumbnailOf(*this, width, height, thumbnail);
}

}  // namespace platform::imaging
