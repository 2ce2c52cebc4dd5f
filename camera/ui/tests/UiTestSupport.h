// Test support for the UI toolkit: a fresh device, a resource source with drawn pictures and the texts of one
// language, an 800 x 480 application window, and captures of the UI manager's off-screen bitmap.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GoldenImage.h"
#include "ui/UiResources.h"

namespace uitest {

// The folder that stands for the installed tree ("\Program Files\TaveloCamera").
std::string installedTree();
void writeFile(const std::string& path, const std::string& bytes);
// The PNG file the test resources decode for picture `id`.
std::string picturePng(UINT id);
// A resource container holding `entries` in index order.
std::string container(const std::vector<std::pair<uint32_t, std::string>>& entries);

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

// An application window, landscape display, UI manager and key manager, with the test resources installed.
// Without an event manager, so paints run only when a test asks.
class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Creates and installs the resources in `language` (before any widget takes pictures).
  void useLanguage(const std::string& language);
  // Paints the dirty region now.
  void paintNow();
  // The off-screen bitmap, or a part of it.
  gditest::Picture capture(const RECT& area = RECT{0, 0, 800, 480}) const;

  HWND m_window = nullptr;
  TestResources* m_resources = nullptr;
};

// The window pixels of `window` inside `area`.
gditest::Picture captureWindow(HWND window, const RECT& area);
uint32_t pixelAt(const gditest::Picture& picture, int x, int y);

}  // namespace uitest
