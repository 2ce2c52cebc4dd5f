/*
 * Checks the arguments, then maps each visible destination pixel back to the source pixel nearest
 * its centre and blends that over the DC. Source columns are worked out once for all rows, and a
 * Canvas holds the pixel lock throughout the drawing.
 */
#include "gdi/DrawArgb.h"

#include <cmath>
#include <vector>

#include "gdi/Exports.h"

namespace platform {

bool gdiDrawArgb(HDC dc, const uint32_t* pixels, int width, int height, int stride, const RECT& destination,
                 const RECT* source) {
  using namespace gdi;
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return false;
  // The product is taken in 64 bits so that a large width cannot overflow. Rows are read as
  // uint32_t, hence the multiple of 4.
  if (!pixels || width <= 0 || height <= 0 || stride < 0 || stride % 4 != 0 || static_cast<long long>(stride) < 4ll * width)
    return fail(ERROR_INVALID_PARAMETER, false);
  Box picture{0, 0, width, height};
  Box from = source ? Box::of(*source) : picture;
  Box to = Box::of(destination);
  if (from.empty() || to.empty()) return true;

  Canvas canvas(*context);
  Box area = intersect(to, canvas.clip());
  if (area.empty()) return true;
  double scaleX = static_cast<double>(static_cast<long long>(from.right) - from.left) /
                  (static_cast<long long>(to.right) - to.left);
  double scaleY = static_cast<double>(static_cast<long long>(from.bottom) - from.top) /
                  (static_cast<long long>(to.bottom) - to.top);
  // Stretching 10 columns onto 20 gives scaleX 0.5: x = 0 and 1 read column 0 (0.25, 0.75), x = 2
  // reads column 1 (1.25). The clamp keeps the double within int range before the cast.
  std::vector<int> columns(static_cast<size_t>(area.width()));
  for (int x = area.left; x < area.right; ++x)
    columns[static_cast<size_t>(x - area.left)] =
        static_cast<int>(std::clamp(std::floor(from.left + (x - to.left + 0.5) * scaleX), -2e9, 2e9));
  const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
  const PixelView& view = canvas.view();
  for (int y = area.top; y < area.bottom; ++y) {
    int row = static_cast<int>(std::clamp(std::floor(from.top + (y - to.top + 0.5) * scaleY), -2e9, 2e9));
    // Rows outside the picture are skipped, not clamped, so the DC keeps its pixels there.
    if (row < 0 || row >= height || row < from.top || row >= from.bottom) continue;
    const auto* line = reinterpret_cast<const uint32_t*>(bytes + static_cast<size_t>(row) * static_cast<size_t>(stride));
    uint32_t* target = view.row(y);
    for (int x = area.left; x < area.right; ++x) {
      int column = columns[static_cast<size_t>(x - area.left)];
      if (column < 0 || column >= width || column < from.left || column >= from.right) continue;
      target[x] = blendStraight(target[x], line[column]);
    }
  }
  canvas.touched(area);
  return true;
}

}  // namespace platform
