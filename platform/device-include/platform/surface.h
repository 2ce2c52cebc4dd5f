// A 32-bit pixel surface. Windows own one each (the window DC draws into it, the host composes it),
// and GDI bitmaps are surfaces too.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

struct Surface {
  int width = 0;
  int height = 0;
  // Pixels as 0xAARRGGBB words, top row first, `width` words a row.
  std::vector<uint32_t> pixels;
  // Held while drawing into or reading from the pixels across threads.
  std::mutex mutex;
  // Counts the changes announced for a window's pixels (windowSurfaceChanged, a resize), each after the pixels
  // were written: the host composes a window again only when its count moved.
  std::atomic<uint64_t> changes{0};

  Surface() = default;
  Surface(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u) {}
  uint32_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
};

}  // namespace platform

#include <memory>

#include "platform/types.h"

namespace platform {

// The pixels of a window (what its window DC draws into); null for no such window. Implemented by the window
// manager.
std::shared_ptr<Surface> windowSurface(HWND window);
// Tells the screen that part of a window's surface changed (null: all of it), so the host composes again.
void windowSurfaceChanged(HWND window, const RECT* area);

}  // namespace platform
