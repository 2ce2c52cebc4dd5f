// Internal: a GDI bitmap. Compatible and monochrome bitmaps keep their pixels in a Surface; a DIB section keeps
// them in its own memory in the DIB's layout (24 or 32 bits, top-down or bottom-up), which the application
// writes directly.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "gdi/GdiObject.h"
#include "gdi/PixelView.h"
#include "platform/surface.h"

namespace platform::gdi {

class Bitmap : public GdiObject {
 public:
  enum class Format { Surface32, Monochrome, Dib32, Dib24 };

  // Null when the size is not positive or too large to allocate.
  static std::shared_ptr<Bitmap> createSurface(int width, int height);
  // Rows of `bits` are padded to 16 bits, the most significant bit leftmost; 1 is white. Null bits: black.
  static std::shared_ptr<Bitmap> createMonochrome(int width, int height, const void* bits);
  static std::shared_ptr<Bitmap> createDib(int width, int height, int bitsPerPixel, bool topDown);

  GdiKind kind() const override { return GdiKind::Bitmap; }
  Format format() const { return m_format; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  int bitsPerPixel() const;
  // Bytes a row as GetObject reports them.
  int widthBytes() const;
  // The DIB section's memory, null for other bitmaps.
  void* dibBits();

  // Guards the pixels; drawing calls hold it while they read or write.
  std::mutex& mutex();
  // A 32-bit view of the pixels, valid while the mutex is held. For a 24-bit DIB this is a converted copy:
  // `writeBack` stores the changed part into the DIB's memory.
  PixelView lockedView();
  void writeBack(const Box& changed);

  // The DC this bitmap is selected into, or null.
  std::atomic<const void*> selectedInto{nullptr};

 private:
  Bitmap(Format format, int width, int height) : m_format(format), m_width(width), m_height(height) {}

  Format m_format;
  int m_width;
  int m_height;
  bool m_topDown = true;
  std::shared_ptr<Surface> m_surface;
  std::vector<uint32_t> m_dib;      // DIB memory, word aligned
  size_t m_dibStride = 0;           // bytes a DIB row
  std::vector<uint32_t> m_scratch;  // the 32-bit copy of a 24-bit DIB
  std::mutex m_dibMutex;
};

}  // namespace platform::gdi
