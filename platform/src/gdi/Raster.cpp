/*
 * Turns boxes, lines and outlined shapes into pixel writes on a canvas. Drawing is cut to the
 * canvas clip and reported through canvas.touched; the clip must lie within the view, because rows
 * are addressed with no further bounds check. Shapes take pen, brush, colours and brush origin
 * from the canvas's device context. Rectangles are composed from box fills and lines, while
 * rounded boxes choose between outline and interior pixel by pixel.
 */
#include "gdi/Raster.h"

#include <cstdlib>

namespace platform::gdi {

Box normalised(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return {left, top, right, bottom};
}

void fillSolid(Canvas& canvas, const Box& box, uint32_t pixel) {
  Box area = intersect(box, canvas.clip());
  if (area.empty()) return;
  const PixelView& view = canvas.view();
  for (int y = area.top; y < area.bottom; ++y) std::fill(view.row(y) + area.left, view.row(y) + area.right, pixel);
  canvas.touched(area);
}

void fillBox(Canvas& canvas, const Box& box, const Brush& brush) {
  if (brush.isNull()) return;
  if (brush.isUniform()) {
    fillSolid(canvas, box, pixelOf(brush.colour()));
    return;
  }
  Box area = intersect(box, canvas.clip());
  if (area.empty()) return;
  DeviceContext& dc = canvas.dc();
  uint32_t text = pixelOf(dc.textColour);
  uint32_t background = pixelOf(dc.backgroundColour);
  const PixelView& view = canvas.view();
  for (int y = area.top; y < area.bottom; ++y)
    brush.fillRow(view.row(y), area.left, area.right, y, dc.brushOrigin, text, background);
  canvas.touched(area);
}

namespace {

void stamp(Canvas& canvas, int x, int y, int width, uint32_t pixel) {
  if (width == 1) {
    if (canvas.clip().contains(x, y)) {
      canvas.view().at(x, y) = pixel;
      canvas.touched(Box{x, y, x + 1, y + 1});
    }
    return;
  }
  // An even width puts the extra pixel left and above: width 3 at x = 10 covers 9 to 11, width 2
  // covers 9 and 10.
  int left = x - width / 2;
  int top = y - width / 2;
  fillSolid(canvas, Box{left, top, left + width, top + width}, pixel);
}

}  // namespace

void drawLine(Canvas& canvas, const Pen& pen, int x0, int y0, int x1, int y1, unsigned& styleStep) {
  long long dx = static_cast<long long>(x1) - x0;
  long long dy = static_cast<long long>(y1) - y0;
  long long adx = std::llabs(dx);
  long long ady = std::llabs(dy);
  long long steps = std::max(adx, ady);
  if (steps == 0 || pen.isNull()) {
    styleStep += static_cast<unsigned>(steps);
    return;
  }
  int sx = dx < 0 ? -1 : 1;
  int sy = dy < 0 ? -1 : 1;
  bool xMajor = adx >= ady;
  long long major0 = xMajor ? x0 : y0;
  int majorStep = xMajor ? sx : sy;

  // Only the steps whose major coordinate can reach the clip (widened by the pen) are walked, so a line with
  // far-away end points costs no more than one across the surface.
  Box clip = canvas.clip();
  int margin = pen.width();
  long long low = (xMajor ? clip.left : clip.top) - margin;
  long long high = (xMajor ? clip.right : clip.bottom) + margin;
  long long first = 0;
  long long last = steps;  // exclusive
  // Solves for the steps that land between low and high. From x = 0 to 1000 with a clip of 100 to
  // 200 and a pen of 1, low is 99 and high 201, so steps 99 to 201 are walked.
  if (majorStep > 0) {
    first = std::max(first, low - major0);
    last = std::min(last, high - major0 + 1);
  } else {
    first = std::max(first, major0 - high);
    last = std::min(last, major0 - low + 1);
  }
  if (!clip.empty()) {
    long long minorSpan = xMajor ? ady : adx;
    for (long long i = first; i < last; ++i) {
      // Rounds i * minorSpan / steps to the nearest whole number: from (0, 0) to (4, 2), y runs 0,
      // 1, 1, 2. The product needs 128 bits because both factors can approach 2^32.
      long long minor = static_cast<long long>((static_cast<__int128>(2) * i * minorSpan + steps) / (2 * steps));
      long long x = xMajor ? x0 + i * sx : x0 + minor * sx;
      long long y = xMajor ? y0 + minor * sy : y0 + i * sy;
      // Indexed by the step's place in the full line, so clipping does not shift the dashes.
      if (!pen.drawsAt(styleStep + static_cast<unsigned>(i))) continue;
      if (x < clip.left - margin || x >= clip.right + margin || y < clip.top - margin || y >= clip.bottom + margin)
        continue;
      stamp(canvas, static_cast<int>(x), static_cast<int>(y), pen.width(), pen.pixel());
    }
  }
  styleStep += static_cast<unsigned>(steps);
}

void drawRectangle(Canvas& canvas, Box box) {
  DeviceContext& dc = canvas.dc();
  const Pen& pen = *dc.pen.object;
  const Brush& brush = *dc.brush.object;
  if (box.width() < 1 || box.height() < 1) return;
  if (pen.isNull()) {
    // Without an outline the last column and row stay unpainted: a box from 0 to 10 fills 0 to 8.
    fillBox(canvas, Box{box.left, box.top, box.right - 1, box.bottom - 1}, brush);
    return;
  }
  fillBox(canvas, Box{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, brush);
  int r = box.right - 1;
  int b = box.bottom - 1;
  unsigned step = 0;
  if (r == box.left || b == box.top) {
    // A one-pixel-wide rectangle is a line; the closing point is drawn too.
    drawLine(canvas, pen, box.left, box.top, r, b, step);
    // For a 1 by 1 box the line has no steps, and this point is all that is drawn.
    Box single{r, b, r + 1, b + 1};
    if (pen.drawsAt(step)) fillSolid(canvas, single, pen.pixel());
    return;
  }
  // Each side leaves out its end point and the next starts there, so dashes run on round the
  // outline. With a pen of 1, a 4 by 3 box takes 3 + 2 + 3 + 2 = 10 pixels, each corner once.
  drawLine(canvas, pen, box.left, box.top, r, box.top, step);
  drawLine(canvas, pen, r, box.top, r, b, step);
  drawLine(canvas, pen, r, b, box.left, b, step);
  drawLine(canvas, pen, box.left, b, box.left, box.top, step);
}

namespace {

// Whether the centre of pixel (x, y) lies in the box [left, right) x [top, bottom) with elliptic corners of
// radii rx, ry.
bool insideRounded(double left, double top, double right, double bottom, double rx, double ry, int x, int y) {
  double px = x + 0.5;
  double py = y + 0.5;
  if (px < left || px >= right || py < top || py >= bottom) return false;
  if (rx <= 0 || ry <= 0) return true;
  // How far the centre reaches into a corner's zone, zero along the straight edges. With the box
  // at (0, 0) and radii of 5, pixel (0, 0) sums to 1.62 and is outside, while pixel (1, 1) sums to
  // 0.98 and is inside.
  double ex = std::max({left + rx - px, px - (right - rx), 0.0});
  double ey = std::max({top + ry - py, py - (bottom - ry), 0.0});
  double nx = ex / rx;
  double ny = ey / ry;
  return nx * nx + ny * ny <= 1.0;
}

}  // namespace

void drawRoundedBox(Canvas& canvas, Box box, int cornerWidth, int cornerHeight) {
  DeviceContext& dc = canvas.dc();
  const Pen& pen = *dc.pen.object;
  const Brush& brush = *dc.brush.object;
  if (box.width() < 1 || box.height() < 1) return;
  double width = static_cast<double>(box.right) - box.left;
  double height = static_cast<double>(box.bottom) - box.top;
  if (pen.isNull()) {
    width -= 1;
    height -= 1;
  }
  double rx = std::min(std::abs(cornerWidth) / 2.0, width / 2.0);
  double ry = std::min(std::abs(cornerHeight) / 2.0, height / 2.0);
  double penWidth = pen.isNull() ? 0.0 : pen.width();
  double left = box.left;
  double top = box.top;
  double right = box.left + width;
  double bottom = box.top + height;
  // The outline grows inwards from the box edge. Without a pen the inset is 0, so the inner and
  // outer tests agree and no pixel counts as outline.
  double inset = penWidth;
  double innerRx = std::max(rx - inset, 0.0);
  double innerRy = std::max(ry - inset, 0.0);

  Box area = intersect(box, canvas.clip());
  if (area.empty()) return;
  uint32_t text = pixelOf(dc.textColour);
  uint32_t background = pixelOf(dc.backgroundColour);
  const PixelView& view = canvas.view();
  for (int y = area.top; y < area.bottom; ++y) {
    uint32_t* row = view.row(y);
    for (int x = area.left; x < area.right; ++x) {
      if (!insideRounded(left, top, right, bottom, rx, ry, x, y)) continue;
      bool interior = insideRounded(left + inset, top + inset, right - inset, bottom - inset, innerRx, innerRy, x, y);
      if (!interior) {
        row[x] = pen.pixel();
      } else if (!brush.isNull()) {
        row[x] = brush.pixelAt(x, y, dc.brushOrigin, text, background);
      }
    }
  }
  canvas.touched(area);
}

}  // namespace platform::gdi
