/*
 * Creates bitmaps and presents each as rows of 32-bit pixels. Surface and monochrome bitmaps keep
 * one word per pixel in a Surface; DIBs keep their bytes in m_dib in the padded layout that
 * dibBits() exposes. lockedView() takes no lock itself, so a caller holds mutex() around it and
 * the drawing, then calls writeBack() with the changed box, because the view of a 24-bit DIB is
 * only a copy. The factories return null for a refused size or when memory runs out.
 */
#include "gdi/Bitmap.h"

#include <cstring>
#include <new>

namespace platform::gdi {

namespace {

// Bitmaps larger than this many pixels are refused rather than allocated.
constexpr long long kMaxPixels = 64ll * 1024 * 1024;
// Both limits apply: 32768 x 2048 is exactly kMaxPixels and passes, 32768 x 2049 does not. The
// side limit also keeps int products such as m_width * 4 in range.
constexpr int kMaxSide = 32768;

bool sizeAllowed(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         static_cast<long long>(width) * height <= kMaxPixels;
}

}  // namespace

std::shared_ptr<Bitmap> Bitmap::createSurface(int width, int height) {
  if (!sizeAllowed(width, height)) return nullptr;
  std::shared_ptr<Bitmap> bitmap(new (std::nothrow) Bitmap(Format::Surface32, width, height));
  if (!bitmap) return nullptr;
  // The nothrow new covers only the Bitmap object; the pixel storage still throws and is caught
  // here.
  try {
    bitmap->m_surface = std::make_shared<Surface>(width, height);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return bitmap;
}

std::shared_ptr<Bitmap> Bitmap::createMonochrome(int width, int height, const void* bits) {
  std::shared_ptr<Bitmap> bitmap = createSurface(width, height);
  if (!bitmap) return nullptr;
  // The format must change before widthBytes() is called below, since the source stride depends on
  // it.
  bitmap->m_format = Format::Monochrome;
  if (bits) {
    const auto* bytes = static_cast<const uint8_t*>(bits);
    size_t stride = static_cast<size_t>(bitmap->widthBytes());
    for (int y = 0; y < height; ++y) {
      uint32_t* row = bitmap->m_surface->row(y);
      const uint8_t* source = bytes + stride * static_cast<size_t>(y);
      for (int x = 0; x < width; ++x) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        bool white = (source[x >> 3] >> (7 - (x & 7))) & 1;
        row[x] = white ? 0xFFFFFFFFu : 0xFF000000u;
      }
    }
  }
  return bitmap;
}

std::shared_ptr<Bitmap> Bitmap::createDib(int width, int height, int bitsPerPixel, bool topDown) {
  if (!sizeAllowed(width, height) || (bitsPerPixel != 24 && bitsPerPixel != 32)) return nullptr;
  std::shared_ptr<Bitmap> bitmap(
      new (std::nothrow) Bitmap(bitsPerPixel == 32 ? Format::Dib32 : Format::Dib24, width, height));
  if (!bitmap) return nullptr;
  bitmap->m_topDown = topDown;
  // Rows are padded to four bytes: five pixels at 24 bits take 15 bytes, so the stride is 16. It
  // therefore divides evenly into the 32-bit words of m_dib.
  bitmap->m_dibStride = (static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel / 8) + 3) & ~size_t{3};
  try {
    bitmap->m_dib.assign(bitmap->m_dibStride / 4 * static_cast<size_t>(height), 0u);
    if (bitsPerPixel == 24) bitmap->m_scratch.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return bitmap;
}

int Bitmap::bitsPerPixel() const {
  switch (m_format) {
    case Format::Monochrome: return 1;
    case Format::Dib24: return 24;
    default: return 32;
  }
}

int Bitmap::widthBytes() const {
  switch (m_format) {
    // Monochrome rows are padded to 16 bits, so 20 pixels take 4 bytes. This is the layout of the
    // source bits, not of the stored pixels.
    case Format::Monochrome: return (m_width + 15) / 16 * 2;
    case Format::Dib24:
    case Format::Dib32: return static_cast<int>(m_dibStride);
    default: return m_width * 4;
  }
}

void* Bitmap::dibBits() {
  return (m_format == Format::Dib24 || m_format == Format::Dib32) ? m_dib.data() : nullptr;
}

std::mutex& Bitmap::mutex() { return m_surface ? m_surface->mutex : m_dibMutex; }

PixelView Bitmap::lockedView() {
  PixelView view;
  view.width = m_width;
  view.height = m_height;
  switch (m_format) {
    case Format::Surface32:
    case Format::Monochrome:
      view.origin = m_surface->pixels.data();
      view.pitch = m_width;
      break;
    case Format::Dib32:
      view.pitch = static_cast<ptrdiff_t>(m_dibStride / 4);
      view.origin = m_dib.data();
      if (!m_topDown) {
        // Bottom-up rows are walked backwards: with height 3 and pitch 4 the view starts at word 8
        // with pitch -4, so row 2 lies at word 0.
        view.origin += view.pitch * (m_height - 1);
        view.pitch = -view.pitch;
      }
      break;
    case Format::Dib24: {
      const auto* bytes = reinterpret_cast<const uint8_t*>(m_dib.data());
      // The copy is rebuilt on each call, which picks up bytes changed through dibBits(). Memory
      // holds blue, green, red; alpha is set to opaque.
      for (int y = 0; y < m_height; ++y) {
        int memoryRow = m_topDown ? y : m_height - 1 - y;
        const uint8_t* source = bytes + m_dibStride * static_cast<size_t>(memoryRow);
        uint32_t* target = m_scratch.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width);
        for (int x = 0; x < m_width; ++x, source += 3)
          target[x] = 0xFF000000u | (uint32_t{source[2]} << 16) | (uint32_t{source[1]} << 8) | source[0];
      }
      view.origin = m_scratch.data();
      view.pitch = m_width;
      break;
    }
  }
  return view;
}

void Bitmap::writeBack(const Box& changed) {
  // The other formats are drawn in place and need no copying back.
  if (m_format != Format::Dib24) return;
  // Clipping keeps the loops inside both buffers when the box reaches past the bitmap.
  Box box = intersect(changed, Box{0, 0, m_width, m_height});
  if (box.empty()) return;
  auto* bytes = reinterpret_cast<uint8_t*>(m_dib.data());
  for (int y = box.top; y < box.bottom; ++y) {
    int memoryRow = m_topDown ? y : m_height - 1 - y;
    uint8_t* target = bytes + m_dibStride * static_cast<size_t>(memoryRow) + static_cast<size_t>(box.left) * 3;
    const uint32_t* source = m_scratch.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width);
    for (int x = box.left; x < box.right; ++x, target += 3) {
      uint32_t p = source[x];
      // Alpha is dropped: 0xFF112233 is stored as bytes 33, 22, 11.
      target[0] = static_cast<uint8_t>(p);
      target[1] = static_cast<uint8_t>(p >> 8);
      target[2] = static_cast<uint8_t>(p >> 16);
    }
  }
}

}  // namespace platform::gdi
