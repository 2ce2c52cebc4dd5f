// Bitmaps: monochrome and 32-bit device bitmaps, compatible bitmaps and DIB sections.
#include <cstring>

#include "gdi/Exports.h"

using namespace platform::gdi;

// Creates the bitmaps that callers hold by handle: each call checks its arguments, builds a Bitmap
// through one of its factories and gives it to handles::insert. The factory depends on the format:
// monochrome, 32-bit surface, or DIB section whose pixels the caller can reach directly. A DC
// argument is checked for validity and otherwise not consulted. Failures return a null handle,
// with the error code set on the way out.
PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) {
    trace("CreateBitmap: %u planes of %u bits are not supported", planes, bitsPerPixel);
    return fail(ERROR_NOT_SUPPORTED, HBITMAP{nullptr});
  }
  if (width <= 0 || height <= 0) return fail(ERROR_INVALID_PARAMETER, HBITMAP{nullptr});
  std::shared_ptr<Bitmap> bitmap;
  if (bitsPerPixel == 1) {
    bitmap = Bitmap::createMonochrome(width, height, bits);
  } else {
    bitmap = Bitmap::createSurface(width, height);
    if (bitmap && bits) {
      std::lock_guard lock(bitmap->mutex());
      PixelView view = bitmap->lockedView();
      // The caller's rows are tightly packed, so for a width of 3 the row y = 2 starts 6 pixels
      // in. Copying row by row through the view makes no assumption about the surface's own row
      // length.
      const auto* source = static_cast<const uint32_t*>(bits);
      for (int y = 0; y < height; ++y)
        std::memcpy(view.row(y), source + static_cast<size_t>(y) * static_cast<size_t>(width),
                    static_cast<size_t>(width) * 4);
    }
  }
  if (!bitmap) return fail(ERROR_NOT_ENOUGH_MEMORY, HBITMAP{nullptr});
  return handles::insert(std::move(bitmap));
}

PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (!dcOf(dc)) return nullptr;
  if (width <= 0 || height <= 0) return fail(ERROR_INVALID_PARAMETER, HBITMAP{nullptr});
  // The result is a 32-bit surface like that of CreateBitmap, even if a monochrome bitmap is
  // selected into the DC.
  std::shared_ptr<Bitmap> bitmap = Bitmap::createSurface(width, height);
  if (!bitmap) return fail(ERROR_NOT_ENOUGH_MEMORY, HBITMAP{nullptr});
  return handles::insert(std::move(bitmap));
}

PLATFORM_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                      DWORD offset) {
  // Cleared before the first check, so the failing returns below leave the caller with null and
  // not a stale pointer.
  if (bits) *bits = nullptr;
  if (dc && !dcOf(dc)) return nullptr;
  if (!info) return fail(ERROR_INVALID_PARAMETER, HBITMAP{nullptr});
  const BITMAPINFOHEADER& header = info->bmiHeader;
  // INT32_MIN is refused because the height is negated further down, and its negation does not fit
  // in an int.
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biWidth <= 0 ||
      header.biHeight == 0 || header.biHeight == INT32_MIN)
    return fail(ERROR_INVALID_PARAMETER, HBITMAP{nullptr});
  if (section || usage != DIB_RGB_COLORS || (header.biBitCount != 24 && header.biBitCount != 32)) {
    trace("CreateDIBSection: %u bits, usage %u, section %p are not supported", header.biBitCount, usage, section);
    return fail(ERROR_NOT_SUPPORTED, HBITMAP{nullptr});
  }
  if (header.biCompression == BI_BITFIELDS) {
    // The three masks follow the 40-byte header (a longer header holds them at the same place); only the
    // layout of the plain 32-bit format is accepted.
    DWORD masks[3];
    std::memcpy(masks, reinterpret_cast<const BYTE*>(info) + sizeof(BITMAPINFOHEADER), sizeof(masks));
    if (header.biBitCount != 32 || masks[0] != 0xFF0000u || masks[1] != 0xFF00u || masks[2] != 0xFFu) {
      trace("CreateDIBSection: these bit fields are not supported");
      return fail(ERROR_NOT_SUPPORTED, HBITMAP{nullptr});
    }
  } else if (header.biCompression != BI_RGB) {
    trace("CreateDIBSection: compression %u is not supported", header.biCompression);
    return fail(ERROR_NOT_SUPPORTED, HBITMAP{nullptr});
  }
  // A negative height marks rows stored from the top: -480 becomes topDown with a height of 480.
  bool topDown = header.biHeight < 0;
  int height = topDown ? -header.biHeight : header.biHeight;
  std::shared_ptr<Bitmap> bitmap = Bitmap::createDib(header.biWidth, height, header.biBitCount, topDown);
  if (!bitmap) return fail(ERROR_NOT_ENOUGH_MEMORY, HBITMAP{nullptr});
  // This has to happen before the move below, which leaves the local pointer empty.
  if (bits) *bits = bitmap->dibBits();
  return handles::insert(std::move(bitmap));
}
