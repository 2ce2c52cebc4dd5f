// The display's overlay plane: an 800 x 480 layer of 0xAARRGGBB pixels that the display shows above the window
// contents, written straight into the frame buffer the display driver hands out and shown on an explicit
// commit. The start-up splash and the corner buttons over the live viewfinder draw on it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/imaging.h"
#include "runtime/Mutex.h"

// The driver's parameter block of the switch-on, show and switch-off escapes, passed unchanged.
struct OverlayParams {
  uint32_t words[23];
};
static_assert(sizeof(OverlayParams) == 92, "the driver reads 92 bytes");

class MDPControl {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 480;
  static constexpr int kEscapeEnable = 100010;
  static constexpr int kEscapeUpdate = 100011;
  static constexpr int kEscapeDisable = 100012;
  static constexpr int kEscapeGetBuffer = 100018;

  // Fills the whole plane with `fillColour`; without a frame buffer from the driver the controller stays invalid
  // and refuses every operation.
  explicit MDPControl(uint32_t fillColour);
  virtual ~MDPControl();
  MDPControl(const MDPControl&) = delete;
  MDPControl& operator=(const MDPControl&) = delete;

  // 0, E_NOINTERFACE when invalid, E_FAIL when the driver refuses.
  HRESULT setEnabled(bool enabled);
  // Shows what was written into the buffer; does nothing while the overlay is off.
  HRESULT commit();
  // Copies a picture with its top-left corner at (x, y), clipped to the screen.
  HRESULT drawPicture(IImage* picture, int x, int y);
  // Copies a block of `width` x `height` pixels, `width` a row, to (x, y), clipped to the screen.
  HRESULT copyPixels(const uint32_t* block, int x, int y, int width, int height);

  bool isValid() const { return m_valid != 0; }
  bool isEnabled() const { return m_enabled != 0; }
  const OverlayParams& params() const { return m_params; }

  // Whether a controller exists in the process.
  static bool isInUse() { return s_inUse != 0; }

  // The display driver's escape call (ExtEscape); tests put a recorder in its place (null restores it).
  using EscapeFunction = int (*)(HDC dc, int code, int inputSize, LPCSTR input, int outputSize, LPSTR output);
  static void setEscapeFunction(EscapeFunction function) { s_escape = function ? function : ExtEscape; }

 private:
  HRESULT escape(int code, int outputSize, void* output);
  // Copies the part of a `width` x `height` block (rows `sourceStride` pixels apart) that falls on the screen.
  void blit(const uint32_t* block, int sourceStride, int x, int y, int width, int height);

  static volatile BYTE s_inUse;
  static EscapeFunction s_escape;

  Mutex m_mutex;
  BYTE m_valid = 0;
  uint32_t* m_buffer = nullptr;
  int m_bytesPerPixel = 4;
  int m_width = kWidth;
  int m_height = kHeight;
  OverlayParams m_params{};
  BYTE m_enabled = 0;
};
