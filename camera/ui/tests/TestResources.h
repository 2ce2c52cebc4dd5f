// Resources for the UI tests and benchmarks: pictures drawn for each id, the texts of one language from the
// language tables of the source tree, and plain GDI objects, in place of the resource manager.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <utility>

#include "ui/UiResources.h"

namespace uitest {

// The PNG file the test resources decode for picture `id`.
std::string picturePng(UINT id);

// Pictures drawn for each id (sizes as the widgets expect them, a colour of their own, transparent corners),
// the texts of one language read from the language tables of the source tree, and plain GDI objects.
class TestResources : public UiResourceSource {
 public:
  explicit TestResources(const std::string& language = "english");
  ~TestResources() override;

  IImage* getImage(UINT id) override;
  void releaseImage(UINT id) override;
  const WCHAR* getString(int id) override;
  HGDIOBJ getGdiObject(UINT kind, COLORREF colour) override;
  void releaseGdiObject(HGDIOBJ object) override;
  bool lockImageBits(IImage* image, UiPixels* pixels) override;
  void unlockImageBits(UiPixels* pixels) override;

  // References still held, over all pictures (0 once every widget gave its pictures back).
  int outstandingImages() const;
  int references(UINT id) const;
  int outstandingGdiObjects() const;
  static SIZE pictureSize(UINT id);
  // The colour a picture is drawn in (its middle pixel).
  static uint32_t pictureColour(UINT id);

 private:
  struct Slot {
    std::string png;
    IImage* image = nullptr;
    int references = 0;
  };
  struct GdiEntry {
    HGDIOBJ handle = nullptr;
    HBITMAP pattern = nullptr;
    int references = 0;
  };
  IImagingFactory* m_factory = nullptr;
  std::map<UINT, Slot> m_images;
  std::map<int, std::u16string> m_texts;
  std::map<std::pair<UINT, COLORREF>, GdiEntry> m_gdi;
};

}  // namespace uitest
