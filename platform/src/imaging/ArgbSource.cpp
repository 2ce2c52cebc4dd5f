/*
 * Gives pictures their shared IImage behaviour: physical size, drawing onto a DC and resized
 * copies, all from straight ARGB words. The pixels come from argbPixels, which may have to decode
 * the picture, so null arguments and refused thumbnail sizes are turned away before it is called.
 * thumbnailOf settles the target size and hands over to thumbnailOfPixels, which also serves
 * callers that hold pixels of their own.
 */
#include "imaging/ArgbSource.h"

#include <cmath>

#include "gdi/DrawArgb.h"
#include "imaging/ArgbBitmap.h"
#include "imaging/Decoder.h"
#include "imaging/Resample.h"

namespace platform::imaging {
namespace {

constexpr double kUnitsPerInch = 2540.0;  // hundredths of a millimetre

LONG unitsToPixels(LONG units, double dpi) { return static_cast<LONG>(std::lround(units * dpi / kUnitsPerInch)); }
// dpi is the divisor and must be above 0. At 96 dpi, 96 pixels give 2540 units and 200 give 5292.
LONG pixelsToUnits(uint32_t pixels, double dpi) {
  return static_cast<LONG>(std::lround(pixels * kUnitsPerInch / dpi));
}

}  // namespace

HRESULT physicalDimension(const ArgbSource& source, SIZE* size) {
  if (!size) return E_POINTER;
  size->cx = pixelsToUnits(source.pixelWidth(), source.dpiX());
  size->cy = pixelsToUnits(source.pixelHeight(), source.dpiY());
  return S_OK;
}

HRESULT drawSource(ArgbSource& source, HDC dc, const RECT* destination, const RECT* unitsSource) {
  if (!dc || !destination) return E_INVALIDARG;
  const uint32_t* pixels = source.argbPixels();
  if (!pixels) return E_FAIL;
  RECT pixelSource{};
  if (unitsSource) {
    pixelSource.left = unitsToPixels(unitsSource->left, source.dpiX());
    pixelSource.top = unitsToPixels(unitsSource->top, source.dpiY());
    pixelSource.right = unitsToPixels(unitsSource->right, source.dpiX());
    pixelSource.bottom = unitsToPixels(unitsSource->bottom, source.dpiY());
    // Tested after rounding, because a thin rectangle can vanish there: at 96 dpi, 0 to 10 units
    // is 0.38 pixel and becomes 0 to 0.
    if (pixelSource.right <= pixelSource.left || pixelSource.bottom <= pixelSource.top) return E_INVALIDARG;
  }
  int width = static_cast<int>(source.pixelWidth());
  int height = static_cast<int>(source.pixelHeight());
  if (!gdiDrawArgb(dc, pixels, width, height, width * 4, *destination, unitsSource ? &pixelSource : nullptr))
    return E_FAIL;
  return S_OK;
}

HRESULT thumbnailOf(ArgbSource& source, UINT width, UINT height, IImage** thumbnail) {
  if (!thumbnail) return E_POINTER;
  *thumbnail = nullptr;
  // Each zero side is replaced separately, so proportions are not kept: 0 x 50 of a 200 x 100
  // picture gives 200 x 50.
  uint32_t targetWidth = width ? width : source.pixelWidth();
  uint32_t targetHeight = height ? height : source.pixelHeight();
  if (!sizeAllowed(targetWidth, targetHeight)) return E_INVALIDARG;
  const uint32_t* pixels = source.argbPixels();
  if (!pixels) return E_FAIL;
  return thumbnailOfPixels(pixels, source.pixelWidth(), source.pixelHeight(), source.dpiX(), source.dpiY(),
                           targetWidth, targetHeight, thumbnail);
}

// The resolution is scaled along with the sides: 200 pixels at 96 dpi resized to 50 are given 24
// dpi, and both measure 5292 units.
HRESULT thumbnailOfPixels(const uint32_t* pixels, uint32_t pixelWidth, uint32_t pixelHeight, double dpiX,
                          double dpiY, UINT width, UINT height, IImage** thumbnail) {
  if (!thumbnail) return E_POINTER;
  *thumbnail = nullptr;
  if (!pixels || !sizeAllowed(width, height)) return E_INVALIDARG;
  std::vector<uint32_t> scaled = resampleArgb(pixels, pixelWidth, pixelHeight, width, height, false);
  // The copy keeps the picture's physical size.
  ArgbBitmap* bitmap = new (std::nothrow) ArgbBitmap(std::move(scaled), width, height, dpiX * width / pixelWidth,
                                                     dpiY * height / pixelHeight);
  if (!bitmap) return E_OUTOFMEMORY;
  *thumbnail = static_cast<IImage*>(bitmap);
  return S_OK;
}

}  // namespace platform::imaging
