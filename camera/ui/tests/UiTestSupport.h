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
#include "TestResources.h"

namespace uitest {

// The folder that stands for the installed tree ("\Program Files\TaveloCamera").
std::string installedTree();
void writeFile(const std::string& path, const std::string& bytes);
// A resource container holding `entries` in index order.
std::string container(const std::vector<std::pair<uint32_t, std::string>>& entries);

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
