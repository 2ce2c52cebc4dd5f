// Internal: a PNG or JPEG picture read in place from its encoded bytes and decoded on first use.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "imaging/ArgbSource.h"
#include "imaging/Decoder.h"

namespace platform::imaging {

class EncodedImage final : public IImage, public ArgbSource {
 public:
  // Reads `bytes` in place; with `owned` non-empty the picture keeps those bytes itself (a file's contents) and
  // `bytes` points into them. `freeWhenDone` is released with CoTaskMemFree at the end. Reference count 1.
  EncodedImage(const uint8_t* bytes, size_t size, const PictureHeader& header, std::vector<uint8_t> owned,
               void* freeWhenDone);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetPhysicalDimension(SIZE* size) override;
  HRESULT GetImageInfo(ImageInfo* info) override;
  HRESULT SetImageFlags(UINT flags) override;
  HRESULT Draw(HDC dc, const RECT* destination, const RECT* source) override;
  HRESULT PushIntoSink(IImageSink* sink) override;
  HRESULT GetThumbnail(UINT width, UINT height, IImage** thumbnail) override;

  const uint32_t* argbPixels() override;
  uint32_t pixelWidth() const override { return m_header.width; }
  uint32_t pixelHeight() const override { return m_header.height; }
  double dpiX() const override { return m_header.dpiX; }
  double dpiY() const override { return m_header.dpiY; }

 private:
  ~EncodedImage();

  std::atomic<ULONG> m_references{1};
  std::vector<uint8_t> m_owned;
  const uint8_t* m_bytes;
  size_t m_size;
  void* m_freeWhenDone;
  PictureHeader m_header;
  std::mutex m_decodeMutex;
  bool m_decodeTried = false;
  std::vector<uint32_t> m_pixels;
};

}  // namespace platform::imaging
