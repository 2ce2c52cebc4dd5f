/*
 * Creates pictures for COM callers: encoded ones from a file or a buffer, and ARGB bitmaps that
 * are blank or scaled from an existing picture. Encoded input passes readHeader first, so an
 * unknown format or a refused size fails at creation, while damage in the image data shows only
 * when the pixels are first needed. Creation methods clear the caller's pointer before they can
 * fail, and hand over an object whose first reference belongs to the caller. Streams, codecs and
 * encoders answer E_NOTIMPL.
 */
#include "imaging/ImagingFactory.h"

#include <cstdio>
#include <new>
#include <vector>

#include "imaging/ArgbBitmap.h"
#include "imaging/Decoder.h"
#include "imaging/EncodedImage.h"
#include "imaging/Resample.h"
#include "platform/files.h"

namespace platform::imaging {
namespace {

// Picture files larger than this are not read.
constexpr long kMaxFileBytes = 64L * 1024 * 1024;

// Reads the file in one piece. A file that cannot be opened gives the not-found code whatever the
// cause; later failures give E_FAIL.
HRESULT readWholeFile(const WCHAR* fileName, std::vector<uint8_t>* bytes) {
  FILE* file = _wfopen(fileName, u"rb");
  if (!file) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  HRESULT result = S_OK;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  // Covers a failed seek or ftell, which leave -1, as well as an empty file. The limit is checked
  // before the buffer is sized.
  if (size <= 0 || size > kMaxFileBytes || std::fseek(file, 0, SEEK_SET) != 0) {
    result = E_FAIL;
  } else {
    bytes->resize(static_cast<size_t>(size));
    if (std::fread(bytes->data(), 1, bytes->size(), file) != bytes->size()) result = E_FAIL;
  }
  // Every path after a successful open passes here, so the file is closed on failure too.
  std::fclose(file);
  return result;
}

// Registered with the COM class table when the platform is loaded.
const bool s_registered = [] {
  // Runs during static initialisation, so the class can be created by its CLSID without any setup
  // call.
  registerComClass(CLSID_ImagingFactory, &ImagingFactory::create);
  return true;
}();

}  // namespace

HRESULT ImagingFactory::create(REFIID iid, void** object) {
  (void)s_registered;
  ImagingFactory* factory = new (std::nothrow) ImagingFactory();
  if (!factory) return E_OUTOFMEMORY;
  HRESULT result = factory->QueryInterface(iid, object);
  // Drops the reference the factory was made with. After success the one from QueryInterface keeps
  // it alive; after a refused iid this call deletes it.
  factory->Release();
  return result;
}

HRESULT ImagingFactory::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IImagingFactory) {
    *object = static_cast<IImagingFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG ImagingFactory::AddRef() { return ++m_references; }

ULONG ImagingFactory::Release() {
  ULONG left = --m_references;
  if (left == 0) delete this;
  return left;
}

HRESULT ImagingFactory::CreateImageFromStream(IStream*, IImage** image) {
  if (image) *image = nullptr;
  return E_NOTIMPL;
}

HRESULT ImagingFactory::CreateImageFromFile(const WCHAR* fileName, IImage** image) {
  if (!image) return E_POINTER;
  *image = nullptr;
  if (!fileName) return E_INVALIDARG;
  std::vector<uint8_t> bytes;
  HRESULT read = readWholeFile(fileName, &bytes);
  if (FAILED(read)) return read;
  PictureHeader header;
  if (!readHeader(bytes.data(), bytes.size(), &header)) return E_FAIL;
  // Taken before the vector is moved into the picture, since its size cannot be relied on
  // afterwards.
  size_t size = bytes.size();
  // The null stands for the bytes: the constructor points to the owned vector instead, which is
  // not empty because readWholeFile refuses empty files.
  EncodedImage* picture = new (std::nothrow) EncodedImage(nullptr, size, header, std::move(bytes), nullptr);
  if (!picture) return E_OUTOFMEMORY;
  *image = picture;
  return S_OK;
}

// The buffer is not copied. Without a disposal flag the caller must keep it alive and unchanged as
// long as the image; with the CoTaskMemFree flag the image takes it over, but only on success, so
// after a failure it is still the caller's to free.
HRESULT ImagingFactory::CreateImageFromBuffer(const void* buffer, UINT size, BufferDisposalFlag disposal,
                                              IImage** image) {
  if (!image) return E_POINTER;
  *image = nullptr;
  if (!buffer || size == 0) return E_INVALIDARG;
  if (disposal != BufferDisposalFlagNone && disposal != BufferDisposalFlagCoTaskMemFree)
    return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  PictureHeader header;
  if (!readHeader(bytes, size, &header)) return E_FAIL;
  void* freeWhenDone = disposal == BufferDisposalFlagCoTaskMemFree ? const_cast<void*>(buffer) : nullptr;
  EncodedImage* picture = new (std::nothrow) EncodedImage(bytes, size, header, {}, freeWhenDone);
  if (!picture) return E_OUTOFMEMORY;
  *image = picture;
  return S_OK;
}

// Starts with every word 0, which is fully transparent black, at 96 dpi.
HRESULT ImagingFactory::CreateNewBitmap(UINT width, UINT height, PixelFormat format, IBitmapImage** bitmap) {
  if (!bitmap) return E_POINTER;
  *bitmap = nullptr;
  if (format != PixelFormat32bppARGB) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
  // Checked before the pixels are allocated, and refuses a side of 0.
  if (!sizeAllowed(width, height)) return E_INVALIDARG;
  std::vector<uint32_t> pixels;
  pixels.assign(static_cast<size_t>(width) * height, 0);
  ArgbBitmap* made = new (std::nothrow) ArgbBitmap(std::move(pixels), width, height, 96.0, 96.0);
  if (!made) return E_OUTOFMEMORY;
  *bitmap = made;
  return S_OK;
}

HRESULT ImagingFactory::CreateBitmapFromImage(IImage* image, UINT width, UINT height, PixelFormat format,
                                              InterpolationHint hint, IBitmapImage** bitmap) {
  if (!bitmap) return E_POINTER;
  *bitmap = nullptr;
  if (!image) return E_INVALIDARG;
  // PixelFormatDontCare also yields 32-bit ARGB, the one format made here.
  if (format != PixelFormat32bppARGB && format != PixelFormatDontCare) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
  // Only the pictures of this library can be read; another implementation's IImage is refused.
  ArgbSource* source = dynamic_cast<ArgbSource*>(image);
  if (!source) return E_INVALIDARG;
  // A side of 0 means the source's own, each side on its own: 50 by 0 from a picture of 200 by 100
  // gives 50 by 100.
  uint32_t targetWidth = width ? width : source->pixelWidth();
  uint32_t targetHeight = height ? height : source->pixelHeight();
  if (!sizeAllowed(targetWidth, targetHeight)) return E_INVALIDARG;
  // An encoded picture is decoded here if it has not been yet. The words still belong to the
  // source; the new bitmap gets its own scaled vector.
  const uint32_t* pixels = source->argbPixels();
  if (!pixels) return E_FAIL;
  std::vector<uint32_t> scaled = resampleArgb(pixels, source->pixelWidth(), source->pixelHeight(), targetWidth,
                                              targetHeight, hint == InterpolationHintNearestNeighbor);
  // Resolution scales with the pixels so that the physical size stays: 200 pixels at 96 dpi
  // reduced to 100 get 48 dpi.
  double dpiX = source->dpiX() * targetWidth / source->pixelWidth();
  double dpiY = source->dpiY() * targetHeight / source->pixelHeight();
  ArgbBitmap* made = new (std::nothrow) ArgbBitmap(std::move(scaled), targetWidth, targetHeight, dpiX, dpiY);
  if (!made) return E_OUTOFMEMORY;
  *bitmap = made;
  return S_OK;
}

// Unsupported, but the output is cleared so that a caller that ignores the result does not use a
// stale pointer.
HRESULT ImagingFactory::CreateBitmapFromBuffer(BitmapData*, IBitmapImage** bitmap) {
  if (bitmap) *bitmap = nullptr;
  return E_NOTIMPL;
}

HRESULT ImagingFactory::CreateImageDecoder(IStream*, DWORD, IImageDecoder** decoder) {
  if (decoder) *decoder = nullptr;
  return E_NOTIMPL;
}

HRESULT ImagingFactory::CreateImageEncoderToStream(const CLSID*, IStream*, IImageEncoder** encoder) {
  if (encoder) *encoder = nullptr;
  return E_NOTIMPL;
}

HRESULT ImagingFactory::CreateImageEncoderToFile(const CLSID*, const WCHAR*, IImageEncoder** encoder) {
  if (encoder) *encoder = nullptr;
  return E_NOTIMPL;
}

// Reports a count of 0 along with the error, so a loop over the list does nothing.
HRESULT ImagingFactory::GetInstalledDecoders(UINT* count, ImageCodecInfo** decoders) {
  if (count) *count = 0;
  if (decoders) *decoders = nullptr;
  return E_NOTIMPL;
}

HRESULT ImagingFactory::GetInstalledEncoders(UINT* count, ImageCodecInfo** encoders) {
  if (count) *count = 0;
  if (encoders) *encoders = nullptr;
  return E_NOTIMPL;
}

HRESULT ImagingFactory::InstallImageCodec(const ImageCodecInfo*) { return E_NOTIMPL; }
HRESULT ImagingFactory::UninstallImageCodec(const WCHAR*, UINT) { return E_NOTIMPL; }

}  // namespace platform::imaging
