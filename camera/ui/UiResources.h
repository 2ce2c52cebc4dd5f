// Where the widgets and the overlay controller take their pictures, texts and GDI objects from.
//
// In the application this is the resource manager; a test may install a source of its own (pictures decoded
// from its fixtures, plain GDI objects) so that painting can be checked without the resource containers.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/imaging.h"

// The resource manager's cached GDI object kinds.
enum GdiKind : UINT {
  GDI_KIND_PATTERN_BRUSH = 1,  // 8 x 8 one-pixel checkerboard in the DC's text and background colours
  GDI_KIND_NULL_BRUSH = 2,
  GDI_KIND_SOLID_BRUSH = 3,
  GDI_KIND_SOLID_PEN = 4,
};

// 32-bit ARGB pixels of a picture, readable until unlocked.
struct UiPixels {
  const uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int strideBytes = 0;
  void* token = nullptr;  // what the source needs to unlock
};

class UiResourceSource {
 public:
  virtual ~UiResourceSource() = default;
  virtual IImage* getImage(UINT id) = 0;
  virtual void releaseImage(UINT id) = 0;
  virtual const WCHAR* getString(int id) = 0;
  virtual HGDIOBJ getGdiObject(UINT kind, COLORREF colour) = 0;
  virtual void releaseGdiObject(HGDIOBJ object) = 0;
  // False when the pixels cannot be had.
  virtual bool lockImageBits(IImage* image, UiPixels* pixels) = 0;
  virtual void unlockImageBits(UiPixels* pixels) = 0;
};

namespace UiResources {

// The source in use: the one installed, else the resource manager's (null while there is none).
UiResourceSource* source();
// Installs a source in place of the resource manager (null restores it). For tests.
void setSource(UiResourceSource* source);

// Shorthands that answer null / do nothing without a source.
IImage* getImage(UINT id);
void releaseImage(UINT id);
const WCHAR* getString(int id);
HGDIOBJ getGdiObject(UINT kind, COLORREF colour);
void releaseGdiObject(HGDIOBJ object);

}  // namespace UiResources
