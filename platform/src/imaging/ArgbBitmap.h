// Internal: a 32-bit ARGB bitmap in memory, answering IBitmapImage and IImage.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "imaging/ArgbSource.h"

namespace platform::imaging {

// Keeps the pixels and the reference count of one picture, and offers them both to COM callers
// and, through ArgbSource, to the library's own drawing and scaling. Release ends the object's
// life, and pointers from LockBits or argbPixels are good only until then.
class ArgbBitmap final : public IBitmapImage, public IImage, public ArgbSource {
 public:
  // Takes the pixels (width * height words). Reference count 1.
  ArgbBitmap(std::vector<uint32_t> pixels, uint32_t width, uint32_t height, double dpiX, double dpiY);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetSize(SIZE* size) override;
  HRESULT GetPixelFormatID(PixelFormat* format) override;
  HRESULT LockBits(const RECT* rect, UINT flags, PixelFormat format, BitmapData* data) override;
  HRESULT UnlockBits(const BitmapData* data) override;
  HRESULT GetPalette(ColorPalette** palette) override;
  HRESULT SetPalette(const ColorPalette* palette) override;

  HRESULT GetPhysicalDimension(SIZE* size) override;
  HRESULT GetImageInfo(ImageInfo* info) override;
  HRESULT SetImageFlags(UINT flags) override;
  HRESULT Draw(HDC dc, const RECT* destination, const RECT* source) override;
  HRESULT PushIntoSink(IImageSink* sink) override;
  HRESULT GetThumbnail(UINT width, UINT height, IImage** thumbnail) override;

  const uint32_t* argbPixels() override { return m_pixels.data(); }
  uint32_t pixelWidth() const override { return m_width; }
  uint32_t pixelHeight() const override { return m_height; }
  double dpiX() const override { return m_dpiX; }
  double dpiY() const override { return m_dpiY; }

 private:
  // Private, so that the object can be neither put on the stack nor deleted from outside; it has
  // to be made with new and ended by Release.
  ~ArgbBitmap() = default;

  // Starts at 1 for whoever created the object, who therefore does not call AddRef for that first
  // reference.
  std::atomic<ULONG> m_references{1};
  // Not resized after construction, which keeps the pointers handed out valid.
  std::vector<uint32_t> m_pixels;
  uint32_t m_width;
  uint32_t m_height;
  double m_dpiX;
  double m_dpiY;
  // Held while m_lockedAt is tested and changed; it does not cover access to the pixels.
  std::mutex m_lockMutex;
  const void* m_lockedAt = nullptr;  // Scan0 of the lock in force
};

}  // namespace platform::imaging
