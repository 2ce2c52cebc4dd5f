// Device contexts, object selection and deletion, stock objects, modes and colours.
#include <cstring>
#include <utility>

#include "gdi/Exports.h"
#include "gdi/Region.h"

namespace platform::gdi {

// Holds the state of device contexts and the calls that select, query and delete GDI objects.
// Exported calls turn handles into shared pointers first, so an object stays alive for the length
// of the call even if its handle is removed meanwhile. Each selection slot pairs a handle, which
// goes back to callers, with the object used for drawing. Bitmaps obey a further rule: one that is
// not a stock object belongs to at most one DC, recorded in its selectedInto, which SelectObject
// claims and both SelectObject and DeleteDC give up.
std::shared_ptr<DeviceContext> dcOf(HDC dc) {
  std::shared_ptr<DeviceContext> context = handles::lookupAs<DeviceContext>(dc);
  if (!context) setLastErrorCode(ERROR_INVALID_HANDLE);
  return context;
}

// Defined with the clipping calls; SelectObject needs it for regions.
int selectClipRegion(DeviceContext& dc, const Region* region);

namespace {

template <class T>
HGDIOBJ swapSelected(DeviceContext::Selected<T>& slot, HGDIOBJ handle, std::shared_ptr<T> object) {
  // Handle and object change together. The slot's own reference keeps the object usable while
  // selected, even after DeleteObject has removed its handle.
  HGDIOBJ previous = slot.handle;
  slot.handle = handle;
  slot.object = std::move(object);
  return previous;
}

// Selects a bitmap into a memory DC. The new bitmap is claimed before the old one is released, so
// a refused selection leaves the DC as it was.
HGDIOBJ selectBitmap(DeviceContext& dc, HGDIOBJ handle, std::shared_ptr<Bitmap> bitmap) {
  if (dc.type() != DeviceContext::Type::Memory) {
    trace("SelectObject: a bitmap can only be selected into a memory DC");
    return fail(ERROR_INVALID_PARAMETER, HGDIOBJ{nullptr});
  }
  const void* owner = nullptr;
  // The exchange succeeds only if no DC holds the bitmap, and it tests and claims in one step, so
  // two threads cannot both win. Selecting the current bitmap again skips it, since selectedInto
  // already names this DC and the comparison with null would fail. Stock bitmaps are never claimed
  // and can sit in several DCs at once.
  if (bitmap.get() != dc.bitmap.object.get() && !bitmap->isStock() &&
      !bitmap->selectedInto.compare_exchange_strong(owner, &dc)) {
    trace("SelectObject: the bitmap is already selected into another DC");
    return fail(ERROR_INVALID_PARAMETER, HGDIOBJ{nullptr});
  }
  // Has to run before the swap, which replaces the slot's reference to the old bitmap.
  if (dc.bitmap.object && dc.bitmap.object != bitmap && !dc.bitmap.object->isStock())
    dc.bitmap.object->selectedInto = nullptr;
  return swapSelected(dc.bitmap, handle, std::move(bitmap));
}

}  // namespace

}  // namespace platform::gdi

using namespace platform::gdi;

PLATFORM_API HDC CreateCompatibleDC(HDC dc) {
  // The given DC is only checked; none of its settings carry over. Null is accepted.
  if (dc && !dcOf(dc)) return nullptr;
  std::shared_ptr<DeviceContext> context = DeviceContext::createMemory();
  // Drawing code dereferences the selected pen and brush without a null test, so a DC lacking one
  // of its default objects must not get out.
  if (!context->pen.object || !context->brush.object || !context->font.object || !context->bitmap.object)
    return fail(ERROR_NOT_ENOUGH_MEMORY, HDC{nullptr});
  return static_cast<HDC>(handles::insert(std::move(context)));
}

PLATFORM_API BOOL DeleteDC(HDC dc) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return FALSE;
  if (context->type() != DeviceContext::Type::Memory) {
    trace("DeleteDC: a window DC is released with ReleaseDC");
    return fail(ERROR_INVALID_HANDLE, FALSE);
  }
  // Gives up the claim on the bitmap. If it stayed, selectBitmap would refuse this bitmap for
  // other DCs, as it would still name the deleted one.
  if (context->bitmap.object && !context->bitmap.object->isStock()) context->bitmap.object->selectedInto = nullptr;
  handles::remove(dc);
  return TRUE;
}

PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return nullptr;
  std::shared_ptr<GdiObject> target = handles::lookup(object);
  if (!target) return fail(ERROR_INVALID_HANDLE, HGDIOBJ{nullptr});
  switch (target->kind()) {
    case GdiKind::Pen: return swapSelected(context->pen, object, std::static_pointer_cast<Pen>(target));
    case GdiKind::Brush: return swapSelected(context->brush, object, std::static_pointer_cast<Brush>(target));
    case GdiKind::Font: return swapSelected(context->font, object, std::static_pointer_cast<Font>(target));
    case GdiKind::Bitmap: return selectBitmap(*context, object, std::static_pointer_cast<Bitmap>(target));
    case GdiKind::Region: {
      // For a region the result is the clip type as a number in a handle's clothing, not the
      // previous object, so it must not be selected back.
      int type = selectClipRegion(*context, static_cast<const Region*>(target.get()));
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(type));
    }
    case GdiKind::Dc: break;
  }
  return fail(ERROR_INVALID_HANDLE, HGDIOBJ{nullptr});
}

PLATFORM_API BOOL DeleteObject(HGDIOBJ object) {
  std::shared_ptr<GdiObject> target = handles::lookup(object);
  // DCs are refused because DeleteDC has to release the selected bitmap first.
  if (!target || target->kind() == GdiKind::Dc) return fail(ERROR_INVALID_HANDLE, FALSE);
  // Stock objects are shared, so deleting one reports success and leaves it in place.
  if (target->isStock()) return TRUE;
  handles::remove(object);
  return TRUE;
}

PLATFORM_API HGDIOBJ GetStockObject(int object) {
  HGDIOBJ handle = stockObject(object);
  if (!handle) return fail(ERROR_INVALID_PARAMETER, HGDIOBJ{nullptr});
  return handle;
}

PLATFORM_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  std::shared_ptr<GdiObject> target = handles::lookup(object);
  if (!target) return fail(ERROR_INVALID_HANDLE, 0);
  // Shared ending for all kinds: a null buffer asks for the size needed, a buffer that is too
  // small fails without being written, and a larger one is filled only as far as the record goes.
  auto answer = [&](const auto& record) {
    int needed = static_cast<int>(sizeof(record));
    if (!buffer) return needed;
    if (size < needed) return fail(ERROR_INSUFFICIENT_BUFFER, 0);
    std::memcpy(buffer, &record, sizeof(record));
    return needed;
  };
  switch (target->kind()) {
    case GdiKind::Bitmap: {
      auto& bitmap = static_cast<Bitmap&>(*target);
      BITMAP record{};
      record.bmType = 0;
      record.bmWidth = bitmap.width();
      record.bmHeight = bitmap.height();
      record.bmWidthBytes = bitmap.widthBytes();
      record.bmPlanes = 1;
      record.bmBitsPixel = static_cast<WORD>(bitmap.bitsPerPixel());
      record.bmBits = bitmap.dibBits();
      return answer(record);
    }
    case GdiKind::Pen: {
      auto& pen = static_cast<Pen&>(*target);
      // The pen width travels in the x member of a point; y is set to 0.
      LOGPEN record{static_cast<UINT>(pen.style()), {pen.width(), 0}, pen.colour()};
      return answer(record);
    }
    case GdiKind::Brush: {
      auto& brush = static_cast<Brush&>(*target);
      LOGBRUSH record{};
      // Styles other than solid and null are reported as a pattern.
      record.lbStyle = brush.style() == Brush::Style::Solid  ? BS_SOLID
                       : brush.style() == Brush::Style::Null ? BS_NULL
                                                             : BS_PATTERN;
      record.lbColor = brush.colour();
      return answer(record);
    }
    case GdiKind::Font: return answer(static_cast<Font&>(*target).logFont());
    default: break;
  }
  trace("GetObjectW: not supported for this kind of object");
  return fail(ERROR_NOT_SUPPORTED, 0);
}

PLATFORM_API DWORD GetObjectType(HGDIOBJ object) {
  std::shared_ptr<GdiObject> target = handles::lookup(object);
  if (!target) return fail(ERROR_INVALID_HANDLE, DWORD{0});
  if (target->kind() == GdiKind::Dc)
    return static_cast<DeviceContext&>(*target).type() == DeviceContext::Type::Memory ? OBJ_MEMDC : OBJ_DC;
  // The kind's number is returned unchanged, so the GdiKind values have to match the OBJ_
  // constants. DCs are handled above because one kind splits into two types.
  return static_cast<DWORD>(target->kind());
}

PLATFORM_API HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return nullptr;
  switch (type) {
    case OBJ_PEN: return context->pen.handle;
    case OBJ_BRUSH: return context->brush.handle;
    case OBJ_FONT: return context->font.handle;
    case OBJ_BITMAP: return context->bitmap.handle;
    default: return fail(ERROR_INVALID_PARAMETER, HGDIOBJ{nullptr});
  }
}

PLATFORM_API int GetDeviceCaps(HDC dc, int index) {
  // The DC is only checked: memory and window DCs get the same fixed answers.
  if (!dcOf(dc)) return 0;
  switch (index) {
    case DRIVERVERSION: return 0x0100;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZSIZE: return 106;  // millimetres of the 800 x 480 panel
    case VERTSIZE: return 64;
    case HORZRES: return 800;
    case VERTRES: return 480;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT;
    // Agrees with the size in millimetres: 800 pixels over 106 mm is about 7.55 per mm, and times
    // 25.4 that is about 192 per inch.
    case LOGPIXELSX:
    case LOGPIXELSY: return 192;
    default: break;
  }
  trace("GetDeviceCaps: index %d is not supported", index);
  return fail(ERROR_NOT_SUPPORTED, 0);
}

namespace {

// The DC setters answer the previous value; the getters the current one; both `failure` for a bad DC.
template <class T>
T exchangeField(HDC dc, T DeviceContext::*field, T value, T failure) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return failure;
  return std::exchange((*context).*field, value);
}

template <class T>
T readField(HDC dc, T DeviceContext::*field, T failure) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  return context ? (*context).*field : failure;
}

}  // namespace

PLATFORM_API int SetBkMode(HDC dc, int mode) {
  // The DC is looked up even for a bad mode, so that an invalid handle is reported as such and not
  // as a bad parameter.
  if (mode != TRANSPARENT && mode != OPAQUE) return dcOf(dc) ? fail(ERROR_INVALID_PARAMETER, 0) : 0;
  return exchangeField(dc, &DeviceContext::backgroundMode, mode, 0);
}

PLATFORM_API int GetBkMode(HDC dc) { return readField(dc, &DeviceContext::backgroundMode, 0); }

PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF colour) {
  // Dropping the top byte also ensures that a stored colour can never equal CLR_INVALID, the
  // failure result of the getter and setter.
  return exchangeField(dc, &DeviceContext::backgroundColour, colour & 0xFFFFFFu, CLR_INVALID);
}

PLATFORM_API COLORREF GetBkColor(HDC dc) { return readField(dc, &DeviceContext::backgroundColour, CLR_INVALID); }

PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF colour) {
  return exchangeField(dc, &DeviceContext::textColour, colour & 0xFFFFFFu, CLR_INVALID);
}

PLATFORM_API COLORREF GetTextColor(HDC dc) { return readField(dc, &DeviceContext::textColour, CLR_INVALID); }

PLATFORM_API int SetStretchBltMode(HDC dc, int mode) {
  // The accepted modes are a run of consecutive constants. Among them stretchBlt singles out
  // HALFTONE, which turns on blending; the others pick the nearest source pixel.
  if (mode < BLACKONWHITE || mode > HALFTONE) return dcOf(dc) ? fail(ERROR_INVALID_PARAMETER, 0) : 0;
  return exchangeField(dc, &DeviceContext::stretchMode, mode, 0);
}

PLATFORM_API int GetStretchBltMode(HDC dc) { return readField(dc, &DeviceContext::stretchMode, 0); }

PLATFORM_API BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous) {
  std::shared_ptr<DeviceContext> context = dcOf(dc);
  if (!context) return FALSE;
  if (previous) *previous = context->brushOrigin;
  // The origin is handed to the brush for each pattern pixel, so a change shifts the pattern in
  // later drawing and leaves pixels already drawn alone.
  context->brushOrigin = POINT{x, y};
  return TRUE;
}
