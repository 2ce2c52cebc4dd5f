// Fonts and text: creation, measurement, ExtTextOutW and DrawTextW.
#include <cstring>

#include "gdi/Exports.h"
#include "gdi/Raster.h"
#include "gdi/TextLayout.h"

namespace platform::gdi {

namespace {

// The text of a call: `count` units, or up to the terminator when count is -1.
bool textOf(LPCWSTR text, long long count, std::u16string_view& out) {
  // A null pointer passes only with a count of zero, and `out` is then left as the caller
  // initialised it, which is an empty view in each caller here.
  if (!text) return count == 0;
  if (count < -1) return false;
  out = count == -1 ? std::u16string_view(text) : std::u16string_view(text, static_cast<size_t>(count));
  return true;
}

// Both sums are taken in 64 bits and then clamped, so a cell near the edge of the range does not
// wrap: x = 2147483000 with a width of 1000 ends at 2147483647.
Box cellOf(int x, int y, long long width, long long height) {
  return Box{x, y, static_cast<int>(std::clamp<long long>(x + width, INT32_MIN, INT32_MAX)),
             static_cast<int>(std::clamp<long long>(y + height, INT32_MIN, INT32_MAX))};
}

}  // namespace

}  // namespace platform::gdi

using namespace platform::gdi;

PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) return fail(ERROR_INVALID_PARAMETER, HFONT{nullptr});
  std::shared_ptr<Font> created = Font::create(*font);
  if (!created) {
    trace("CreateFontIndirectW: no font face is installed");
    return fail(ERROR_NOT_SUPPORTED, HFONT{nullptr});
  }
  return handles::insert(std::move(created));
}

PLATFORM_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return FALSE;
  std::u16string_view view;
  // The count < 0 test comes on top of textOf() because that would accept -1 and read up to the
  // terminator, which this call does not offer.
  if (!size || count < 0 || !textOf(text, count, view)) return fail(ERROR_INVALID_PARAMETER, FALSE);
  size->cx = context->font.object->measure(view);
  size->cy = context->font.object->height();
  return TRUE;
}

PLATFORM_API BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return FALSE;
  if (!metrics) return fail(ERROR_INVALID_PARAMETER, FALSE);
  context->font.object->textMetrics(*metrics);
  return TRUE;
}

PLATFORM_API BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                              const INT* dx) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return FALSE;
  std::u16string_view view;
  // The unsigned count is widened to long long, so it can never arrive in textOf() as the special
  // -1; 0xFFFFFFFF is refused here as too large.
  if (count > 0x7FFFFFFFu || !textOf(text, count, view)) return fail(ERROR_INVALID_PARAMETER, FALSE);
  if ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !rect) return fail(ERROR_INVALID_PARAMETER, FALSE);
  const Font& font = *context->font.object;
  Canvas canvas(*context);
  Box clip = canvas.clip();
  if (options & ETO_CLIPPED) clip = intersect(clip, normalised(rect->left, rect->top, rect->right, rect->bottom));
  uint32_t background = pixelOf(context->backgroundColour);
  if (options & ETO_OPAQUE) {
    // The fill is already bounded by the rectangle, so it covers the same pixels whether or not
    // ETO_CLIPPED was given.
    Box area = intersect(normalised(rect->left, rect->top, rect->right, rect->bottom), canvas.clip());
    fillSolid(canvas, area, background);
  }
  // Tested after the fill, so an empty string with ETO_OPAQUE still paints its rectangle.
  if (view.empty()) return TRUE;
  if (context->backgroundMode == OPAQUE) {
    long long width = 0;
    if (dx) {
      // `dx` must hold one advance for each UTF-16 unit of the text. Their sum replaces the
      // measured width: advances of 10, 12 and 8 give a background 30 wide.
      for (size_t i = 0; i < view.size(); ++i) width += dx[i];
    } else {
      width = font.measure(view);
    }
    // The background has to go down before the glyphs, or it would cover them.
    fillSolid(canvas, intersect(cellOf(x, y, width, font.height()), clip), background);
  }
  Box inked = font.draw(canvas.view(), clip, x, y, view, dx, pixelOf(context->textColour));
  canvas.touched(inked);
  return TRUE;
}

PLATFORM_API int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return 0;
  std::u16string_view view;
  if (!rect || !textOf(text, count, view)) return fail(ERROR_INVALID_PARAMETER, 0);
  constexpr UINT supported = DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_WORDBREAK | DT_SINGLELINE |
                             DT_NOCLIP | DT_CALCRECT | DT_NOPREFIX | DT_END_ELLIPSIS | DT_EXPANDTABS |
                             DT_EXTERNALLEADING | DT_INTERNAL;
  // One unknown flag refuses the whole call before anything is measured or drawn; the trace shows
  // only the offending bits.
  if (format & ~supported) {
    trace("DrawTextW: format 0x%x is not supported", format & ~supported);
    return fail(ERROR_NOT_SUPPORTED, 0);
  }
  const Font& font = *context->font.object;
  Box area = normalised(rect->left, rect->top, rect->right, rect->bottom);
  int lineHeight = font.height();
  std::vector<TextLine> lines = layoutText(font, view, format, area.width());
  long long total = static_cast<long long>(lineHeight) * static_cast<long long>(lines.size());
  int height = static_cast<int>(std::min<long long>(total, INT32_MAX));

  // Measuring returns before a canvas exists, so nothing is drawn. Only the right and bottom edges
  // are rewritten: left = 10 with a widest line of 50 gives right = 60.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const TextLine& line : lines) widest = std::max(widest, line.width);
    rect->right = static_cast<LONG>(std::min<long long>(static_cast<long long>(rect->left) + widest, INT32_MAX));
    rect->bottom = static_cast<LONG>(std::min<long long>(static_cast<long long>(rect->top) + height, INT32_MAX));
    return height;
  }

  long long top = area.top;
  // For an area from 10 to 110 and 40 of text, top is (10 + 110 - 40) / 2 = 40, leaving 30 above
  // and below. Text taller than the area starts above it.
  if (format & DT_VCENTER)
    top = (static_cast<long long>(area.top) + area.bottom - total) / 2;
  else if (format & DT_BOTTOM)
    top = area.bottom - total;

  Canvas canvas(*context);
  Box clip = (format & DT_NOCLIP) ? canvas.clip() : intersect(canvas.clip(), area);
  uint32_t colour = pixelOf(context->textColour);
  uint32_t background = pixelOf(context->backgroundColour);
  long long y = top;
  for (const TextLine& line : lines) {
    long long x = area.left;
    if (format & DT_CENTER)
      x = area.left + (static_cast<long long>(area.width()) - line.width) / 2;
    else if (format & DT_RIGHT)
      x = static_cast<long long>(area.right) - line.width;
    // Positions beyond half the int range end the drawing, so the casts below cannot overflow and
    // there is headroom for offsets added to them.
    if (y > INT32_MAX / 2 || y < INT32_MIN / 2 || x > INT32_MAX / 2 || x < INT32_MIN / 2) break;
    int lineX = static_cast<int>(x);
    int lineY = static_cast<int>(y);
    if (context->backgroundMode == OPAQUE)
      fillSolid(canvas, intersect(cellOf(lineX, lineY, line.width, lineHeight), clip), background);
    canvas.touched(font.draw(canvas.view(), clip, lineX, lineY, line.text, nullptr, colour));
    y += lineHeight;
  }
  // With vertical alignment the result runs from the area's top to the end of the last line: in
  // the centred example above, 40 + 40 - 10 = 70.
  if (format & (DT_VCENTER | DT_BOTTOM)) return static_cast<int>(std::clamp<long long>(top + total - area.top, 0, INT32_MAX));
  return height;
}
