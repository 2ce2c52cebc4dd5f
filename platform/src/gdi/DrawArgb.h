// Internal: drawing a 32-bit ARGB picture into a DC, for the imaging substitute's IImage::Draw.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

// Draws `pixels` (0xAARRGGBB with straight, not premultiplied, alpha; `stride` BYTES from one row to the next,
// top row first) scaled from `source` (pixels of the picture; null: all of it) into `destination` (DC
// coordinates), alpha-blended over what the DC holds. The source rectangle is cut to the picture and the
// destination to the DC's surface and clip, and the scale is nearest-pixel. False for a null or stale DC,
// null pixels, a size that is not positive, or a stride that is shorter than a row or not a multiple of 4.
bool gdiDrawArgb(HDC dc, const uint32_t* pixels, int width, int height, int stride, const RECT& destination,
                 const RECT* source);

}  // namespace platform
