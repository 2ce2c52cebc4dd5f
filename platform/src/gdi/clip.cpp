// Clipping: rectangular regions and the DC's clip rectangle.
#include "gdi/Exports.h"
#include "gdi/Raster.h"
#include "gdi/Region.h"

namespace platform::gdi {

namespace {

// Keeps the optional clip rectangle of a DC and reports what remains drawable. Regions here are
// single boxes, and selecting one copies its box, so later changes to the region do not reach the
// DC. The calls that change the clip answer from clipBox, not from the rectangle just set, so the
// result describes the clip in effect.
int regionType(const DeviceContext& dc) { return dc.clipBox().empty() ? NULLREGION : SIMPLEREGION; }

}  // namespace

int selectClipRegion(DeviceContext& dc, const Region* region) {
  if (region)
    dc.clip = region->box();
  else
    dc.clip.reset();
  return regionType(dc);
}

}  // namespace platform::gdi

using namespace platform::gdi;

PLATFORM_API HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // Corners may come in either order; normalised sorts that out before the region stores them.
  return handles::insert(std::make_shared<Region>(normalised(left, top, right, bottom)));
}

PLATFORM_API HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) return fail(ERROR_INVALID_PARAMETER, HRGN{nullptr});
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

PLATFORM_API int SelectClipRgn(HDC dc, HRGN region) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return RGN_ERROR;
  // A null region removes the clip, while a handle that is not a region fails below and leaves the
  // clip as it was.
  if (!region) return selectClipRegion(*context, nullptr);
  std::shared_ptr<Region> clip = objectOf<Region>(region);
  if (!clip) return RGN_ERROR;
  return selectClipRegion(*context, clip.get());
}

PLATFORM_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return RGN_ERROR;
  Box box = normalised(left, top, right, bottom);
  // The clip can only shrink here: 0 to 100 met by 50 to 200 leaves 50 to 100. Without a clip the
  // box itself becomes the clip.
  context->clip = context->clip ? intersect(*context->clip, box) : box;
  return context->clipBox().empty() ? NULLREGION : SIMPLEREGION;
}

PLATFORM_API int GetClipBox(HDC dc, LPRECT rect) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return RGN_ERROR;
  if (!rect) return fail(ERROR_INVALID_PARAMETER, RGN_ERROR);
  Box box = context->clipBox();
  // An empty clip is reported as all zeros, not with whatever coordinates the empty box has.
  if (box.empty()) {
    *rect = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  *rect = box.rect();
  return SIMPLEREGION;
}
