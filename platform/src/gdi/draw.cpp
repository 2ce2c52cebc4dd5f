// Pens, brushes, lines and the filled shapes.
#include "gdi/Exports.h"
#include "gdi/Raster.h"

using namespace platform::gdi;

namespace {

// The phone's system colours by index (COLOR_SCROLLBAR 0 ... COLOR_BTNHIGHLIGHT 20); CLR_INVALID where the
// platform has none.
constexpr COLORREF kSystemColours[] = {
    0xC8C8C8, 0x000000, 0x800000, 0x808080, 0xFFFFFF, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF, 0xC0C0C0,
    0xC0C0C0, 0x808080, 0x800000, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x808080, 0x000000, 0xC0C0C0, 0xFFFFFF};
// Typed as uintptr_t because FillRect compares it with the numeric value of a brush handle.
constexpr uintptr_t kSystemColourCount = sizeof(kSystemColours) / sizeof(kSystemColours[0]);

}  // namespace

PLATFORM_API HPEN CreatePen(int style, int width, COLORREF colour) {
  // Accepts the whole run of styles from PS_SOLID to PS_NULL; styles beyond it are reported as
  // unsupported, not as a bad parameter.
  if (style < PS_SOLID || style > PS_NULL) {
    trace("CreatePen: style %d is not supported", style);
    return fail(ERROR_NOT_SUPPORTED, HPEN{nullptr});
  }
  // A width of 0 is allowed and passed on to the pen as it is.
  if (width < 0 || width > 1024) return fail(ERROR_INVALID_PARAMETER, HPEN{nullptr});
  return handles::insert(std::make_shared<Pen>(style, width, colour));
}

PLATFORM_API HBRUSH CreateSolidBrush(COLORREF colour) { return handles::insert(Brush::solid(colour)); }

PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  std::shared_ptr<Bitmap> source = objectOf<Bitmap>(bitmap);
  if (!source) return nullptr;
  std::shared_ptr<Brush> brush = Brush::pattern(*source);
  if (!brush) return fail(ERROR_INVALID_PARAMETER, HBRUSH{nullptr});
  return handles::insert(std::move(brush));
}

// Fills with the brush given as argument; the one selected into the DC is not used and stays
// selected.
PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return 0;
  if (!rect) return fail(ERROR_INVALID_PARAMETER, 0);
  std::shared_ptr<Brush> fill;
  uintptr_t value = reinterpret_cast<uintptr_t>(brush);
  // With 21 table entries, the values 1 to 21 are taken as colours: 5 means index 4, which is
  // 0xFFFFFF. Zero and larger values are looked up as brush handles.
  if (value > 0 && value <= kSystemColourCount) {
    // As in Win32, a system colour index + 1 stands for that colour's brush (a window class background).
    COLORREF colour = kSystemColours[value - 1];
    if (colour == CLR_INVALID) {
      trace("FillRect: system colour %zu is not supported", static_cast<size_t>(value - 1));
      return fail(ERROR_NOT_SUPPORTED, 0);
    }
    fill = Brush::solid(colour);
  } else {
    fill = objectOf<Brush>(brush);
  }
  if (!fill) return 0;
  Canvas canvas(*context);
  fillBox(canvas, Box::of(*rect), *fill);
  return 1;
}

PLATFORM_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return FALSE;
  Canvas canvas(*context);
  // The corners are put in order first, so a rectangle given from bottom right to top left draws
  // the same.
  drawRectangle(canvas, normalised(left, top, right, bottom));
  return TRUE;
}

PLATFORM_API BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return FALSE;
  Canvas canvas(*context);
  drawRoundedBox(canvas, normalised(left, top, right, bottom), width, height);
  return TRUE;
}

PLATFORM_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return FALSE;
  Box box = normalised(left, top, right, bottom);
  Canvas canvas(*context);
  // An ellipse is a rounded box whose corners are as large as the box: at 100 by 60 the four
  // quarter arcs meet and no straight edge is left. The subtraction is done in long long because
  // edges at -2000000000 and 2000000000 are 4000000000 apart, which is then capped to the largest
  // int.
  drawRoundedBox(canvas, box, static_cast<int>(std::min<long long>(static_cast<long long>(box.right) - box.left, INT32_MAX)),
                 static_cast<int>(std::min<long long>(static_cast<long long>(box.bottom) - box.top, INT32_MAX)));
  return TRUE;
}

PLATFORM_API BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return FALSE;
  if (previous) *previous = context->position;
  context->position = POINT{x, y};
  return TRUE;
}

PLATFORM_API BOOL LineTo(HDC dc, int x, int y) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return FALSE;
  {
    // The inner scope ends the canvas, and with it its hold on the surface, before the position is
    // updated.
    Canvas canvas(*context);
    unsigned step = 0;
    drawLine(canvas, *context->pen.object, context->position.x, context->position.y, x, y, step);
  }
  // The end becomes the start of the next line: after MoveToEx to 0,0 and LineTo to 10,0, a LineTo
  // to 10,5 begins at 10,0.
  context->position = POINT{x, y};
  return TRUE;
}

PLATFORM_API BOOL Polyline(HDC dc, const POINT* points, int count) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return FALSE;
  if (!points || count < 2) return fail(ERROR_INVALID_PARAMETER, FALSE);
  Canvas canvas(*context);
  // One step variable is handed to all the segments, whereas LineTo starts a new one at 0 for each
  // line.
  unsigned step = 0;
  // Joins each point to the one before it, so 4 points give 3 segments. The DC's current position
  // is neither used nor moved.
  for (int i = 1; i < count; ++i)
    drawLine(canvas, *context->pen.object, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, step);
  return TRUE;
}
