// Raster operations between DCs: BitBlt, StretchBlt, PatBlt, and single pixels.
#include <cmath>
#include <vector>

#include "gdi/Exports.h"
#include "gdi/Raster.h"
#include "gdi/RasterOp.h"

namespace platform::gdi {

namespace {

// Combines the pixels of a destination DC with a source DC, the selected brush or both, as the
// index taken from the raster operation says. Operations that need no source go to patternOnly;
// the others lock both canvases, clip the destination box and let applyRop walk it, fetching
// source pixels through a callback. Edges are computed in long long and clamped to int when a Box
// is made, so a large position plus a large size cannot wrap around. Drawing code that writes
// pixels itself must report the changed box with touched.
int clampToInt(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

Box boxOf(long long left, long long top, long long right, long long bottom) {
  return {clampToInt(left), clampToInt(top), clampToInt(right), clampToInt(bottom)};
}

// Applies a raster operation on every pixel of `box` (already clipped), reading the source through `sample`.
template <class Sample>
void applyRop(Canvas& canvas, const Box& box, unsigned index, Sample&& sample) {
  DeviceContext& dc = canvas.dc();
  const Brush& brush = *dc.brush.object;
  bool usesPattern = ropUsesPattern(index);
  uint32_t text = pixelOf(dc.textColour);
  uint32_t background = pixelOf(dc.backgroundColour);
  const PixelView& view = canvas.view();
  for (int y = box.top; y < box.bottom; ++y) {
    uint32_t* row = view.row(y);
    for (int x = box.left; x < box.right; ++x) {
      uint32_t source = 0;
      // A false answer leaves the destination pixel as it was; stretchBlt uses this for positions
      // that fall outside the source.
      if (!sample(x, y, source)) continue;
      uint32_t pattern = usesPattern ? brush.pixelAt(x, y, dc.brushOrigin, text, background) : 0;
      row[x] = evaluateRop(index, pattern, source, row[x]);
    }
  }
  // The whole box is reported, including pixels the sampler skipped.
  canvas.touched(box);
}

// Paints with the brush and the destination alone. False means a bad DC handle; having nothing to
// paint, because of a hollow brush or an empty clipped box, counts as success.
bool patternOnly(HDC dc, long long x, long long y, long long width, long long height, unsigned index) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return false;
  if (ropUsesPattern(index) && context->brush.object->isNull()) return true;  // a hollow brush paints nothing
  Canvas canvas(*context);
  // Sizes may be negative and then extend to the left or upwards: x = 10 with width = -4 covers
  // columns 6 to 9.
  Box box = intersect(boxOf(std::min(x, x + width), std::min(y, y + height), std::max(x, x + width),
                            std::max(y, y + height)),
                      canvas.clip());
  if (box.empty()) return true;
  // 0xF0 is the operation whose result is the pattern itself, so with a brush of one colour a
  // plain fill gives the same pixels without evaluating each one.
  if (index == 0xF0 && context->brush.object->isUniform()) {
    fillSolid(canvas, box, pixelOf(context->brush.object->colour()));
    return true;
  }
  // The sampler leaves the source at the 0 set by applyRop, which does not matter because the
  // index was found not to use it.
  applyRop(canvas, box, index, [](int, int, uint32_t&) { return true; });
  return true;
}

}  // namespace

bool bitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
  unsigned index = ropIndex(rop);
  // The source handle is not looked at on this path, so it may be null here.
  if (!ropUsesSource(index)) return patternOnly(destination, x, y, width, height, index);
  std::shared_ptr<DeviceContext> target = dcOf(destination);
  std::shared_ptr<DeviceContext> origin = dcOf(source);
  if (!target || !origin) return false;
  // Unlike stretchBlt, a negative size does not mirror here: nothing is drawn and the call still
  // succeeds.
  if (width <= 0 || height <= 0) return true;
  // Both canvases are built unlocked and then locked together. Locking in the constructors would
  // fix the order as destination first, and two threads copying in opposite directions could wait
  // for each other.
  Canvas out(*target, std::defer_lock);
  Canvas in(*origin, std::defer_lock);
  Canvas::lockBoth(out, in);
  const PixelView& from = in.view();
  if (!from.valid()) return true;
  // The shift leads from source to destination coordinates. With x = 100 and sourceX = 20 it is
  // 80, so destination column 105 reads source column 25.
  long long shiftX = static_cast<long long>(x) - sourceX;
  long long shiftY = static_cast<long long>(y) - sourceY;
  Box box = intersect(boxOf(x, y, static_cast<long long>(x) + width, static_cast<long long>(y) + height), out.clip());
  // The source surface, moved by the shift, limits the box as well. Destination pixels with no
  // source pixel behind them stay untouched, and the reads below need no bounds check.
  box = intersect(box, boxOf(shiftX, shiftY, shiftX + from.width, shiftY + from.height));
  if (box.empty()) return true;
  int dx = static_cast<int>(shiftX);
  int dy = static_cast<int>(shiftY);
  const PixelView& to = out.view();
  bool samePixels = to.origin == from.origin;
  // 0xCC is the plain source copy. This short path forces the top byte of each pixel to 0xFF, and
  // it is closed to copies within one surface, which need the temporary below.
  if (index == 0xCC && !samePixels) {
    for (int row = box.top; row < box.bottom; ++row) {
      const uint32_t* s = from.row(row - dy) + (box.left - dx);
      uint32_t* d = to.row(row) + box.left;
      for (int i = 0; i < box.width(); ++i) d[i] = s[i] | 0xFF000000u;
    }
    out.touched(box);
    return true;
  }
  // Overlapping copies within one surface read from a copy of the source part.
  std::vector<uint32_t> copy;
  // Without the copy, moving a block down by one row would write row 1 before it is read as the
  // source of row 2, and the first row would repeat all the way down.
  if (samePixels) {
    copy.resize(static_cast<size_t>(box.width()) * static_cast<size_t>(box.height()));
    for (int row = box.top; row < box.bottom; ++row)
      std::copy_n(from.row(row - dy) + (box.left - dx), box.width(),
                  copy.begin() + static_cast<ptrdiff_t>(row - box.top) * box.width());
  }
  // The temporary holds just the clipped box, so it is indexed relative to the box's top left
  // corner, while a separate source is read through the shift.
  applyRop(out, box, index, [&](int px, int py, uint32_t& value) {
    value = samePixels ? copy[static_cast<size_t>(py - box.top) * static_cast<size_t>(box.width()) +
                              static_cast<size_t>(px - box.left)]
                       : from.at(px - dx, py - dy);
    return true;
  });
  return true;
}

namespace {

uint32_t lerpPixel(uint32_t a, uint32_t b, double t) {
  auto channel = [&](int shift) {
    double va = (a >> shift) & 0xFFu;
    double vb = (b >> shift) & 0xFFu;
    return static_cast<uint32_t>(std::lround(va + (vb - va) * t)) << shift;
  };
  return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

}  // namespace

// Copies with scaling. Each destination pixel is mapped back to a source position, so enlarging
// leaves no gaps. Negative sizes mirror the picture, and a size of zero succeeds without drawing.
bool stretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) {
  unsigned index = ropIndex(rop);
  if (!ropUsesSource(index)) return patternOnly(destination, x, y, width, height, index);
  std::shared_ptr<DeviceContext> target = dcOf(destination);
  std::shared_ptr<DeviceContext> origin = dcOf(source);
  if (!target || !origin) return false;
  if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0) return true;
  if (target.get() == origin.get()) {
    trace("StretchBlt within one DC is not supported");
    return fail(ERROR_NOT_SUPPORTED, false);
  }
  Canvas out(*target, std::defer_lock);
  Canvas in(*origin, std::defer_lock);
  Canvas::lockBoth(out, in);
  const PixelView& from = in.view();
  if (!from.valid()) return true;
  long long x0 = x, x1 = static_cast<long long>(x) + width;
  long long y0 = y, y1 = static_cast<long long>(y) + height;
  Box box = intersect(boxOf(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)), out.clip());
  if (box.empty()) return true;
  // The part of the source rectangle that lies on the source; samples outside it write nothing.
  long long sx0 = sourceX, sx1 = static_cast<long long>(sourceX) + sourceWidth;
  long long sy0 = sourceY, sy1 = static_cast<long long>(sourceY) + sourceHeight;
  Box sourceBox = intersect(boxOf(std::min(sx0, sx1), std::min(sy0, sy1), std::max(sx0, sx1), std::max(sy0, sy1)),
                            Box{0, 0, from.width, from.height});
  if (sourceBox.empty()) return true;
  // The scales keep their sign, which does the mirroring. With x = 10, width = -4, sourceX = 0 and
  // sourceWidth = 4 the scale is -1: column 9 maps to 0.5 and reads source column 0, column 6 maps
  // to 3.5 and reads column 3.
  double scaleX = static_cast<double>(sourceWidth) / width;
  double scaleY = static_cast<double>(sourceHeight) / height;
  bool bilinear = target->stretchMode == HALFTONE;

  // The horizontal mapping is the same for each row, so it is worked out once per column here.
  std::vector<int> columns(static_cast<size_t>(box.width()));
  std::vector<double> columnPositions(static_cast<size_t>(box.width()));
  for (int px = box.left; px < box.right; ++px) {
    // The added 0.5 samples at pixel centres. Stretching 2 columns to 4 gives 0.25, 0.75, 1.25 and
    // 1.75, hence source columns 0, 0, 1 and 1.
    double f = sourceX + (px - x + 0.5) * scaleX;
    // Clamped before the cast, because converting a double outside the range of int is undefined.
    columns[static_cast<size_t>(px - box.left)] = static_cast<int>(std::clamp(std::floor(f), -2e9, 2e9));
    // Taking off 0.5 puts whole numbers on pixel centres, so the fraction can serve directly as
    // the blend weight: 0.75 becomes 0.25, a quarter of the way from column 0 to column 1.
    columnPositions[static_cast<size_t>(px - box.left)] = f - 0.5;
  }
  auto sample = [&](int px, int py, uint32_t& value) {
    double fy = sourceY + (py - y + 0.5) * scaleY;
    int row = static_cast<int>(std::clamp(std::floor(fy), -2e9, 2e9));
    int column = columns[static_cast<size_t>(px - box.left)];
    if (!sourceBox.contains(column, row)) return false;
    if (!bilinear) {
      value = from.at(column, row);
      return true;
    }
    // Positions within half a pixel of the edge are pulled back onto the outermost centre: -0.25
    // becomes 0. This keeps the blend from taking in pixels outside the source rectangle.
    double cx = std::clamp(columnPositions[static_cast<size_t>(px - box.left)], double(sourceBox.left),
                           double(sourceBox.right - 1));
    double cy = std::clamp(fy - 0.5, double(sourceBox.top), double(sourceBox.bottom - 1));
    int ix = static_cast<int>(cx);
    int iy = static_cast<int>(cy);
    // At the last column or row the neighbour is the pixel itself, so the blend reads nothing past
    // the source box.
    int ix1 = std::min(ix + 1, sourceBox.right - 1);
    int iy1 = std::min(iy + 1, sourceBox.bottom - 1);
    uint32_t top = lerpPixel(from.at(ix, iy), from.at(ix1, iy), cx - ix);
    uint32_t bottom = lerpPixel(from.at(ix, iy1), from.at(ix1, iy1), cx - ix);
    value = lerpPixel(top, bottom, cy - iy);
    return true;
  };
  applyRop(out, box, index, sample);
  return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;

PLATFORM_API BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                         int sourceY, DWORD rop) {
  return bitBlt(destination, x, y, width, height, source, sourceX, sourceY, rop) ? TRUE : FALSE;
}

PLATFORM_API BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                             int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
  return stretchBlt(destination, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, rop)
             ? TRUE
             : FALSE;
}

PLATFORM_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  unsigned index = ropIndex(rop);
  // There is no source DC to read from here, so such an operation is refused before anything is
  // drawn.
  if (ropUsesSource(index)) {
    trace("PatBlt: raster operation 0x%08x needs a source", rop);
    return fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  return patternOnly(dc, x, y, width, height, index) ? TRUE : FALSE;
}

PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return CLR_INVALID;
  Canvas canvas(*context);
  // Reading obeys the clip too: a pixel on the surface but outside the clip rectangle answers
  // CLR_INVALID.
  if (!canvas.clip().contains(x, y)) return CLR_INVALID;
  return colourOf(canvas.view().at(x, y));
}

PLATFORM_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return static_cast<COLORREF>(-1);
  Canvas canvas(*context);
  if (!canvas.clip().contains(x, y)) return static_cast<COLORREF>(-1);
  canvas.view().at(x, y) = pixelOf(colour);
  canvas.touched(Box{x, y, x + 1, y + 1});
  // Answers the requested colour without its top byte; the pixel is not read back.
  return colour & 0xFFFFFFu;
}
