// The imaging library: decoding PNG (with its alpha) and JPEG pictures from memory or from a file, drawing them
// into a DC with their alpha blended, scaling and conversion to 32-bit ARGB bitmaps with direct pixel access.
//
// Reached through COM only: CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
// IID_IImagingFactory, &factory). Every object is reference-counted; the last Release frees it.
//
// Units: GetPhysicalDimension answers, and IImage::Draw's source rectangle is given in, hundredths of a
// millimetre, converted from pixels with the picture's resolution (ImageInfo::Xdpi, Ydpi): a picture of w pixels
// at d dots per inch is w * 2540 / d units wide. A picture that does not state its resolution is taken at 96 dpi.
#pragma once

#include "platform/com.h"
#include "platform/gdi.h"
#include "platform/types.h"

#ifndef ERROR_BUSY
#define ERROR_BUSY 170L
#endif

using PixelFormat = DWORD;
// ARGB words (0xAARRGGBB), straight alpha: what the decoders produce and what bitmaps hold.
#define PixelFormat32bppARGB 0x0026200A
#define PixelFormat32bppPARGB 0x000E200B
#define PixelFormat32bppRGB 0x00022009
#define PixelFormat24bppRGB 0x00021808
#define PixelFormatDontCare 0x00000000

// ImageInfo::Flags
#define ImageFlagsHasAlpha 0x0002
#define ImageFlagsColorSpaceRGB 0x0010
#define ImageFlagsHasRealDPI 0x1000
#define ImageFlagsHasRealPixelSize 0x2000

enum BufferDisposalFlag {
  BufferDisposalFlagNone = 0,  // the buffer stays the caller's and must outlive the picture
  BufferDisposalFlagGlobalFree = 1,
  BufferDisposalFlagCoTaskMemFree = 2,
  BufferDisposalFlagUnmapView = 3,
};

enum InterpolationHint {
  InterpolationHintDefault = 0,
  InterpolationHintNearestNeighbor = 1,
  InterpolationHintBilinear = 2,
  InterpolationHintAveraging = 3,
  InterpolationHintBicubic = 4,
};

enum ImageLockMode {
  ImageLockModeRead = 0x0001,
  ImageLockModeWrite = 0x0002,
  ImageLockModeUserInputBuf = 0x0004,
};

struct ImageInfo {
  GUID RawDataFormat;  // ImageFormatPNG, ImageFormatJPEG or ImageFormatMemoryBMP
  ::PixelFormat PixelFormat;
  UINT Width;
  UINT Height;
  UINT TileWidth;
  UINT TileHeight;
  double Xdpi;
  double Ydpi;
  UINT Flags;
};
static_assert(sizeof(ImageInfo) == 64, "ImageInfo is 64 bytes");

struct BitmapData {
  UINT Width;
  UINT Height;
  INT Stride;  // bytes from one row to the next
  ::PixelFormat PixelFormat;
  void* Scan0;  // the first (top) row
  UINT_PTR Reserved;
};

struct IStream;
struct IImageSink;
struct IImageDecoder;
struct IImageEncoder;
struct ImageCodecInfo;
struct ColorPalette;

struct IImage : IUnknown {
  // The size in hundredths of a millimetre.
  virtual HRESULT GetPhysicalDimension(SIZE* size) = 0;
  virtual HRESULT GetImageInfo(ImageInfo* info) = 0;
  // Differs from the phone: flags are accepted and ignored.
  virtual HRESULT SetImageFlags(UINT flags) = 0;
  // Draws the picture (or the part `source` names, in hundredths of a millimetre; null for all of it) scaled
  // into `destination`, blending its alpha over the DC's pixels.
  virtual HRESULT Draw(HDC dc, const RECT* destination, const RECT* source) = 0;
  // Differs from the phone: image sinks are not supported (E_NOTIMPL).
  virtual HRESULT PushIntoSink(IImageSink* sink) = 0;
  // A scaled copy of exactly width x height pixels (0 keeps that side as it is); the copy is an IBitmapImage as
  // well.
  virtual HRESULT GetThumbnail(UINT width, UINT height, IImage** thumbnail) = 0;

 protected:
  ~IImage() = default;
};

struct IBitmapImage : IUnknown {
  // The size in pixels.
  virtual HRESULT GetSize(SIZE* size) = 0;
  virtual HRESULT GetPixelFormatID(PixelFormat* format) = 0;
  // Gives direct access to the pixels of `rect` (null: all) in PixelFormat32bppARGB, which is the only format
  // offered. One lock at a time; a second one fails until UnlockBits. Differs from the phone: the flag
  // ImageLockModeUserInputBuf is not supported.
  virtual HRESULT LockBits(const RECT* rect, UINT flags, PixelFormat format, BitmapData* data) = 0;
  virtual HRESULT UnlockBits(const BitmapData* data) = 0;
  // Differs from the phone: palettes are not supported (E_NOTIMPL).
  virtual HRESULT GetPalette(ColorPalette** palette) = 0;
  virtual HRESULT SetPalette(const ColorPalette* palette) = 0;

 protected:
  ~IBitmapImage() = default;
};

struct IImagingFactory : IUnknown {
  // Differs from the phone: streams are not supported (E_NOTIMPL).
  virtual HRESULT CreateImageFromStream(IStream* stream, IImage** image) = 0;
  // Reads the whole file (a device path) and decodes it as CreateImageFromBuffer does.
  virtual HRESULT CreateImageFromFile(const WCHAR* fileName, IImage** image) = 0;
  // Reads the picture in place: the bytes are not copied, so with BufferDisposalFlagNone the caller keeps the
  // buffer alive and unchanged for the picture's life. The header is checked at once; the pixels are decoded
  // on first use. Differs from the phone: only BufferDisposalFlagNone and BufferDisposalFlagCoTaskMemFree.
  virtual HRESULT CreateImageFromBuffer(const void* buffer, UINT size, BufferDisposalFlag disposal,
                                        IImage** image) = 0;
  // A transparent black bitmap. Only PixelFormat32bppARGB.
  virtual HRESULT CreateNewBitmap(UINT width, UINT height, PixelFormat format, IBitmapImage** bitmap) = 0;
  // The picture as a PixelFormat32bppARGB bitmap of width x height pixels (0 keeps the picture's own size).
  virtual HRESULT CreateBitmapFromImage(IImage* image, UINT width, UINT height, PixelFormat format,
                                        InterpolationHint hint, IBitmapImage** bitmap) = 0;
  // Differs from the phone: not supported (E_NOTIMPL), as are the decoder, encoder and codec calls below.
  virtual HRESULT CreateBitmapFromBuffer(BitmapData* data, IBitmapImage** bitmap) = 0;
  virtual HRESULT CreateImageDecoder(IStream* stream, DWORD flags, IImageDecoder** decoder) = 0;
  virtual HRESULT CreateImageEncoderToStream(const CLSID* clsid, IStream* stream, IImageEncoder** encoder) = 0;
  virtual HRESULT CreateImageEncoderToFile(const CLSID* clsid, const WCHAR* fileName, IImageEncoder** encoder) = 0;
  virtual HRESULT GetInstalledDecoders(UINT* count, ImageCodecInfo** decoders) = 0;
  virtual HRESULT GetInstalledEncoders(UINT* count, ImageCodecInfo** encoders) = 0;
  virtual HRESULT InstallImageCodec(const ImageCodecInfo* codec) = 0;
  virtual HRESULT UninstallImageCodec(const WCHAR* codecName, UINT flags) = 0;

 protected:
  ~IImagingFactory() = default;
};

// {327ABDA8-072B-11D3-9D7B-0000F81EF32E}
constexpr CLSID CLSID_ImagingFactory = {0x327ABDA8, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
// {327ABDA7-072B-11D3-9D7B-0000F81EF32E}
constexpr IID IID_IImagingFactory = {0x327ABDA7, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
// {327ABDA9-072B-11D3-9D7B-0000F81EF32E}
constexpr IID IID_IImage = {0x327ABDA9, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
// {327ABDAA-072B-11D3-9D7B-0000F81EF32E}
constexpr IID IID_IBitmapImage = {0x327ABDAA, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Raw data formats of ImageInfo.
// {B96B3CAF-0728-11D3-9D7B-0000F81EF32E}
constexpr GUID ImageFormatPNG = {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
// {B96B3CAE-0728-11D3-9D7B-0000F81EF32E}
constexpr GUID ImageFormatJPEG = {0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
// {B96B3CAA-0728-11D3-9D7B-0000F81EF32E}
constexpr GUID ImageFormatMemoryBMP = {0xB96B3CAA, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
