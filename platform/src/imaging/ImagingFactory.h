// Internal: the imaging factory behind CLSID_ImagingFactory.
#pragma once

#include <atomic>

#include "platform/imaging.h"

namespace platform::imaging {

// Declares the reference-counted COM object through which callers open images, make bitmaps and
// reach the codecs, all by way of IImagingFactory's virtual calls. Instances come from create,
// since the constructor is private, and their lifetime runs through AddRef and Release. The count
// is the only data member, so an instance holds no image or codec state of its own between calls.
class ImagingFactory final : public IImagingFactory {
 public:
  // The class's creation function for the COM class table.
  static HRESULT create(REFIID iid, void** object);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT CreateImageFromStream(IStream* stream, IImage** image) override;
  HRESULT CreateImageFromFile(const WCHAR* fileName, IImage** image) override;
  HRESULT CreateImageFromBuffer(const void* buffer, UINT size, BufferDisposalFlag disposal, IImage** image) override;
  HRESULT CreateNewBitmap(UINT width, UINT height, PixelFormat format, IBitmapImage** bitmap) override;
  HRESULT CreateBitmapFromImage(IImage* image, UINT width, UINT height, PixelFormat format, InterpolationHint hint,
                                IBitmapImage** bitmap) override;
  HRESULT CreateBitmapFromBuffer(BitmapData* data, IBitmapImage** bitmap) override;
  HRESULT CreateImageDecoder(IStream* stream, DWORD flags, IImageDecoder** decoder) override;
  HRESULT CreateImageEncoderToStream(const CLSID* clsid, IStream* stream, IImageEncoder** encoder) override;
  HRESULT CreateImageEncoderToFile(const CLSID* clsid, const WCHAR* fileName, IImageEncoder** encoder) override;
  HRESULT GetInstalledDecoders(UINT* count, ImageCodecInfo** decoders) override;
  HRESULT GetInstalledEncoders(UINT* count, ImageCodecInfo** encoders) override;
  HRESULT InstallImageCodec(const ImageCodecInfo* codec) override;
  HRESULT UninstallImageCodec(const WCHAR* codecName, UINT flags) override;

 private:
  ImagingFactory() = default;
  // Private, so code outside the class can neither delete a factory nor put one on the stack.
  ~ImagingFactory() = default;

  // Starts at one: a new object already carries its creator's reference. Atomic, so threads can
  // share the count.
  std::atomic<ULONG> m_references{1};
};

}  // namespace platform::imaging
