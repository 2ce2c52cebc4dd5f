// The widgets and the overlay with the application's own resource manager behind them: pictures from
// images.blob, cached GDI objects and locked pixels.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/planes.h"
#include "resources/ResourceManager.h"
#include "runtime/KeyManager.h"
#include "ui/CornerButtons.h"
#include "ui/Drawing.h"
#include "ui/UI_Manager.h"

namespace {

using uitest::pixelAt;

class WithResourceManager : public uitest::UiFixture {
 protected:
  void SetUp() override {
    // The container has to be on disk before ResourceManager::create() runs below. It holds only
    // the pictures listed here, so a test that needs another one must add it.
    uitest::writeFile(uitest::installedTree() + "/Resources/images.blob",
                      uitest::container({{232, uitest::picturePng(232)},
                                         {141, uitest::picturePng(141)},
                                         {5, uitest::picturePng(5)},
                                         {151, uitest::picturePng(151)}}));
    UiFixture::SetUp();
    // With no test source set, the widgets take their pictures from ResourceManager, which must
    // therefore exist before they are painted.
    UiResources::setSource(nullptr);
    ResourceManager::create();
    ASSERT_NE(ResourceManager::Instance(), nullptr);
    UI_Manager::instance()->enablePaint(true);
    paintNow();
  }
  void TearDown() override {
    // The user interface goes first and the manager last, so that anything released during the
    // teardown still finds it.
    UiFixture::TearDown();
    ResourceManager::destroy();
  }
};

TEST_F(WithResourceManager, CornerPicturesComeFromTheContainerAndGoBack) {
  platform::OverlayPlane::instance().reset();
  {
    CornerButtons corners;
    KeyManager::instance()->setCornerButtons(1, 8);
    UI_Manager::instance()->addWidget(&corners);
    paintNow();
    EXPECT_EQ(ResourceManager::Instance()->imageReferences(232), 1);
    // Over the viewfinder both pictures go through the manager's locked pixels onto the overlay.
    std::vector<uint32_t> shown = platform::OverlayPlane::instance().front();
    ASSERT_EQ(shown.size(), 800u * 480u);
    // Rows of 800 pixels, so (760, 40) is index 40 * 800 + 760 = 32760; the mask drops the top
    // byte.
    EXPECT_EQ(shown[40 * 800 + 760] & 0xFFFFFFu, uitest::TestResources::pictureColour(232));
    EXPECT_EQ(shown[440 * 800 + 760] & 0xFFFFFFu, uitest::TestResources::pictureColour(5));
    KeyManager::instance()->setCornerButtons(1, 2);
    corners.onCornerButtonsChanged();
    paintNow();
    // After the change from (1, 8) to (1, 2) the same picture is expected in the captured user
    // interface instead of on the overlay.
    EXPECT_EQ(pixelAt(capture(), 760, 40), uitest::TestResources::pictureColour(232));
    KeyManager::instance()->setCornerButtons(0, 0);
    corners.onCornerButtonsChanged();
    UI_Manager::instance()->removeWidget(&corners);
  }
  EXPECT_EQ(ResourceManager::Instance()->imageReferences(232), 0);
  EXPECT_EQ(ResourceManager::Instance()->imageReferences(5), 0);
}

TEST_F(WithResourceManager, RectanglesUseTheCachedBrushesAndPensAndReleaseThem) {
  HDC dc = UI_Manager::instance()->memoryDC();
  Drawing::drawRect(dc, RECT{10, 10, 40, 40}, 0x2B2B2B, 0x000000, Drawing::Fill::Solid);
  Drawing::drawRect(dc, RECT{50, 10, 80, 40}, 0, 0x0F000F, Drawing::Fill::Solid, Drawing::Pattern::Checker);
  gditest::Picture shot = capture();
  EXPECT_EQ(pixelAt(shot, 20, 20), 0x2B2B2Bu);
  // The outline lies on the rectangle's own edge, so x = 10 has the pen's colour and x = 20 the
  // fill.
  EXPECT_EQ(pixelAt(shot, 10, 20), 0x000000u);
  // Neighbouring pixels of the checker pattern have to differ; a plain fill would make them equal.
  EXPECT_NE(pixelAt(shot, 60, 20), pixelAt(shot, 61, 20));
  GdiCacheSlot* cache = ResourceManager::Instance()->gdiCache();
  int held = 0;
  int used = 0;
  for (int slot = 0; slot < ResourceManager::kGdiCacheSlots; ++slot) {
    held += cache[slot].references;
    used += cache[slot].kind != GDI_OBJECT_EMPTY;
  }
  // Drawing gives back each reference it takes, but the objects stay in their slots for the next
  // call.
  EXPECT_EQ(held, 0);
  EXPECT_EQ(used, 4);  // a solid brush, the pattern brush and two pens
}

}  // namespace
