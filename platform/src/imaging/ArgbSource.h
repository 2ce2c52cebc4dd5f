// Internal: what every picture of the imaging library offers inside the platform, whatever interface it answers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/imaging.h"

namespace platform::imaging {

class ArgbSource {
 public:
  // The decoded pixels (width * height words, rows width apart), decoding them first if needed; null when the
  // picture cannot be decoded. Valid while the object lives.
  virtual const uint32_t* argbPixels() = 0;
  virtual uint32_t pixelWidth() const = 0;
  virtual uint32_t pixelHeight() const = 0;
  virtual double dpiX() const = 0;
  virtual double dpiY() const = 0;

 protected:
  ~ArgbSource() = default;
};

// The shared parts of IImage for any source: the physical size, drawing, and thumbnails.
HRESULT physicalDimension(const ArgbSource& source, SIZE* size);
HRESULT drawSource(ArgbSource& source, HDC dc, const RECT* destination, const RECT* unitsSource);
HRESULT thumbnailOf(ArgbSource& source, UINT width, UINT height, IImage** thumbnail);
// A thumbnail of width x height shrunk from pixels of pixelWidth x pixelHeight at the given resolution.
HRESULT thumbnailOfPixels(const uint32_t* pixels, uint32_t pixelWidth, uint32_t pixelHeight, double dpiX,
                          double dpiY, UINT width, UINT height, IImage** thumbnail);


}  // namespace platform::imaging
