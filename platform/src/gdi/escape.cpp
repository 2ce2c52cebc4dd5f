// Display escapes: the overlay plane above the windows.
#include <cstring>

#include "gdi/Exports.h"
#include "platform/planes.h"

namespace platform::gdi {

namespace {

// Serves the display escapes that drive the overlay plane, a single instance shared by all DCs;
// the DC passed in is only checked. A caller fetches the back buffer, draws into it and then sends
// an update or enable escape, both of which commit it. The codes listed here are those a support
// query confirms, so they must be kept in step with the switch in ExtEscape.
bool isOverlayCode(int code) {
  return code == OVERLAY_ESCAPE_ENABLE || code == OVERLAY_ESCAPE_UPDATE || code == OVERLAY_ESCAPE_DISABLE ||
         code == OVERLAY_ESCAPE_GETBUFFER;
}

int giveBuffer(int outputSize, LPSTR output) {
  if (!output || outputSize < static_cast<int>(sizeof(void*))) {
    trace("ExtEscape(GETBUFFER): the output of %d bytes cannot take a pointer", outputSize);
    return fail(ERROR_INVALID_PARAMETER, 0);
  }
  uint32_t* pixels = OverlayPlane::instance().backBuffer();
  if (!pixels) {
    trace("ExtEscape(GETBUFFER): the overlay plane has no buffer");
    return fail(ERROR_NOT_SUPPORTED, 0);
  }
  OVERLAYBUFFERINFO info{};
  info.pixels = pixels;
  info.width = kScreenWidth;
  info.height = kScreenHeight;
  info.stride = kScreenWidth * 4;
  info.bitsPerPixel = 32;
  // A caller with room for the whole structure gets all of it; with less, just the pixel pointer
  // is copied, which relies on pixels being the first member.
  size_t size = outputSize >= static_cast<int>(sizeof(info)) ? sizeof(info) : sizeof(void*);
  std::memcpy(output, &info, size);
  return 1;
}

int overlayCommand(int code, int inputSize, LPCSTR input) {
  // The block is required and its size checked, but its contents are not read.
  if (!input || inputSize < OVERLAY_PARAMS_SIZE) {
    trace("ExtEscape(%d): the parameter block must be %d bytes, got %d", code, OVERLAY_PARAMS_SIZE, inputSize);
    return fail(ERROR_INVALID_PARAMETER, 0);
  }
  OverlayPlane& overlay = OverlayPlane::instance();
  switch (code) {
    case OVERLAY_ESCAPE_ENABLE:
      // Switching the layer on shows what the buffer holds now: the splash is drawn before the plane is on.
      overlay.commit();
      overlay.setEnabled(true);
      break;
    case OVERLAY_ESCAPE_DISABLE: overlay.setEnabled(false); break;
    // ExtEscape passes on three codes, so this case is the update.
    default: overlay.commit(); break;
  }
  return 1;
}

}  // namespace

}  // namespace platform::gdi

using namespace platform::gdi;

PLATFORM_API int ExtEscape(HDC dc, int code, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
  if (!dcOf(dc)) return 0;
  switch (code) {
    case QUERYESCSUPPORT: {
      if (!input || inputSize < static_cast<int>(sizeof(DWORD))) return fail(ERROR_INVALID_PARAMETER, 0);
      DWORD asked = 0;
      // Copied out because a char pointer need not be aligned for a DWORD.
      std::memcpy(&asked, input, sizeof(asked));
      // An unknown code is a normal answer of 0 here, with no error set.
      return (asked == QUERYESCSUPPORT || isOverlayCode(static_cast<int>(asked))) ? 1 : 0;
    }
    case OVERLAY_ESCAPE_GETBUFFER: return giveBuffer(outputSize, output);
    case OVERLAY_ESCAPE_ENABLE:
    case OVERLAY_ESCAPE_UPDATE:
    case OVERLAY_ESCAPE_DISABLE: return overlayCommand(code, inputSize, input);
    default: break;
  }
  trace("ExtEscape: code %d is not supported", code);
  return fail(ERROR_NOT_SUPPORTED, 0);
}
