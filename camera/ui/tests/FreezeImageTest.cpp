// The frozen picture: nothing but the caption before a frame, the 1:1 copy with side bands, the stretched
// sizes, frames of another size, and the conversion from the camera's frames.
#include <gtest/gtest.h>

#include <vector>

#include "UiTestSupport.h"
#include "ui/FreezeImage.h"
#include "settings/Settings.h"
#include "ui/UI_Manager.h"

namespace {

using uitest::pixelAt;

// Most tests hand a frame to a local FreezeImage, add it to the UI manager, paint, and read single
// pixels from the captured off-screen bitmap; the size and bad-input tests only query the object.
// Frames come either as B, G, R rows or as a luma plane followed by (V, U) pairs, and the third
// argument of setImage tells which. Captured pixels read as 0xRRGGBB, so the byte order is
// reversed against the rows. A widget that was added is removed before its test ends, because the
// manager was given the address of a local.
class FreezeImageTest : public uitest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    UI_Manager::instance()->enablePaint(true);
  }
  // Rows are packed without padding, so 640 x 480 gives 921600 bytes. The size is a multiple of
  // three, which keeps i + 2 inside the vector.
  static std::vector<uint8_t> solidRows(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rows.size(); i += 3) {
      rows[i] = b;
      rows[i + 1] = g;
      rows[i + 2] = r;
    }
    return rows;
  }
};

TEST_F(FreezeImageTest, BeforeAFrameOnlyTheCaptionIsPainted) {
  FreezeImage freeze;
  freeze.setCaption(u"10");
  UI_Manager::instance()->addWidget(&freeze);
  // Marks the whole screen dirty, so the points sampled near the corners belong to the paint under
  // test.
  UI_Manager::instance()->invalidateAll();
  paintNow();
  EXPECT_FALSE(freeze.hasFrame());
  EXPECT_FALSE(freeze.isOpaque());
  auto shot = capture();
  EXPECT_EQ(pixelAt(shot, 20, 20), UI_Manager::kBackground);  // no side band, no frame
  EXPECT_EQ(pixelAt(shot, 780, 460), UI_Manager::kBackground);
  // Looks for one pure white pixel in the 60 x 30 box around the screen centre (400, 240), so the
  // test does not depend on exact glyph positions. Both loops stop at the first hit.
  bool captionDrawn = false;
  for (int x = 370; x < 430 && !captionDrawn; ++x)
    for (int y = 225; y < 255 && !captionDrawn; ++y) captionDrawn = pixelAt(shot, x, y) == 0xFFFFFF;
  EXPECT_TRUE(captionDrawn);
  UI_Manager::instance()->removeWidget(&freeze);
}

// A 640-wide picture centred on 800 leaves (800 - 640) / 2 = 80 columns on each side, so it covers
// columns 80 to 719. Columns 81 and 718 lie one pixel inside its edges; 40 and 760 lie in the
// bands.
TEST_F(FreezeImageTest, FullHeightFrameIsCopiedOneToOneBetweenBlackBands) {
  FreezeImage freeze;
  auto rows = solidRows(640, 480, 0x30, 0x60, 0x90);
  freeze.setImage(rows.data(), false, false, 640, 480);
  EXPECT_TRUE(freeze.isOpaque());
  UI_Manager::instance()->addWidget(&freeze);
  paintNow();
  auto shot = capture();
  EXPECT_EQ(pixelAt(shot, 40, 240), 0x000000u);
  EXPECT_EQ(pixelAt(shot, 760, 240), 0x000000u);
  // The row bytes 0x30, 0x60, 0x90 are blue, green and red, hence 0x906030.
  EXPECT_EQ(pixelAt(shot, 81, 240), 0x906030u);
  EXPECT_EQ(pixelAt(shot, 718, 10), 0x906030u);
  UI_Manager::instance()->removeWidget(&freeze);
}

struct StretchCase {
  const char* name;
  int width;
  int height;
  bool wide;
  RECT target;
};

class FreezeStretch : public FreezeImageTest, public testing::WithParamInterface<StretchCase> {};

// The target rectangle is known as soon as the frame is set, so nothing is painted here. Left and
// right come from the table, while the bottom is 480 for every size.
TEST_P(FreezeStretch, FramesBelowScreenHeightStretchToTheKnownWidths) {
  FreezeImage freeze;
  auto rows = solidRows(GetParam().width, GetParam().height, 1, 2, 3);
  freeze.setImage(rows.data(), GetParam().wide, false, GetParam().width, GetParam().height);
  const RECT target = freeze.frameTarget();
  EXPECT_EQ(target.left, GetParam().target.left);
  EXPECT_EQ(target.right, GetParam().target.right);
  EXPECT_EQ(target.bottom, 480);
}

// The expected widths are 640 (80 to 720), 736 (32 to 768) and the full 800. The last two rows pin
// the boundary between them: at height 240 a width of 369 still gets 736, and one column less gets
// 800. 1024 x 768 fills the screen although it is 4:3, unlike 640 x 480.
INSTANTIATE_TEST_SUITE_P(Sizes, FreezeStretch,
                         testing::Values(StretchCase{"Vga", 640, 480, false, {80, 0, 720, 480}},
                                         StretchCase{"WideVga", 640, 360, false, {0, 0, 800, 480}},
                                         StretchCase{"Qvga", 320, 240, false, {80, 0, 720, 480}},
                                         StretchCase{"Cut", 1024, 768, false, {0, 0, 800, 480}},
                                         StretchCase{"WideQvga", 320, 200, true, {32, 0, 768, 480}},
                                         StretchCase{"NearlySixteenByTen", 369, 240, false, {32, 0, 768, 480}},
                                         StretchCase{"SixteenByTenIsNotKept", 368, 240, false, {0, 0, 800, 480}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The second frame must replace both the size and the pixels of the first. Bytes 200, 100, 50 read
// back as 0x3264C8; a leftover of the first frame would show 0x090909.
TEST_F(FreezeImageTest, AFrameOfAnotherSizeGetsAPictureOfItsOwn) {
  FreezeImage freeze;
  auto big = solidRows(640, 480, 9, 9, 9);
  freeze.setImage(big.data(), false, false, 640, 480);
  auto small = solidRows(320, 240, 200, 100, 50);
  freeze.setImage(small.data(), false, false, 320, 240);
  EXPECT_EQ(freeze.frameWidth(), 320);
  EXPECT_EQ(freeze.frameHeight(), 240);
  UI_Manager::instance()->addWidget(&freeze);
  paintNow();
  EXPECT_EQ(pixelAt(capture(), 400, 240), 0x3264C8u);
  UI_Manager::instance()->removeWidget(&freeze);
}

TEST_F(FreezeImageTest, EmptyAndMissingFramesAreIgnored) {
  FreezeImage freeze;
  // Only 48 bytes, far less than the sizes passed below would need, so the bad calls have to be
  // turned away before any pixel is read.
  auto rows = solidRows(4, 4, 1, 1, 1);
  freeze.setImage(nullptr, false, false, 640, 480);
  freeze.setImage(rows.data(), false, false, 0, 480);
  freeze.setImage(rows.data(), false, false, 640, -1);
  EXPECT_FALSE(freeze.hasFrame());
  EXPECT_FALSE(freeze.isOpaque());
}

TEST_F(FreezeImageTest, CameraFramesAreConvertedFromYuv) {
  FreezeImage freeze;
  const int width = 640, height = 480;
  // Mid grey with a blue half: chroma pairs are V, U.
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2, 128);
  // The chroma plane follows the 640 * 480 luma bytes. It has half as many rows, each holding 320
  // pairs in 640 bytes, so its stride equals the width and an even x addresses the pair of luma
  // columns x and x + 1.
  uint8_t* chroma = frame.data() + width * height;
  for (int y = 0; y < height / 2; ++y)
    for (int x = width / 2; x < width; x += 2) {
      chroma[y * width + x] = 128;      // V
      chroma[y * width + x + 1] = 240;  // U
    }
  freeze.setImage(frame.data(), false, true, width, height);
  UI_Manager::instance()->addWidget(&freeze);
  paintNow();
  auto shot = capture();
  // The frame converter's values: mid grey stays 128 in every channel.
  const uint32_t grey = pixelAt(shot, 200, 240);
  // Screen column 200 is picture column 120, in the neutral half. Treating the luma as 16 to 235
  // video range would give about 130 instead of 128.
  EXPECT_EQ(grey & 0xFFFFFF, 0x808080u);
  const uint32_t blue = pixelAt(shot, 600, 240);
  // U lies 112 above neutral, which pushes blue to its limit while red stays near 128. If U and V
  // were swapped, red would rise instead and the next check would fail.
  EXPECT_GT(static_cast<int>(blue & 0xFF), 220);
  EXPECT_LT(static_cast<int>((blue >> 16) & 0xFF), 140);
  UI_Manager::instance()->removeWidget(&freeze);
}

// A frozen picture keeps the levels of the live picture: no contrast jump when the shot freezes.
TEST_F(FreezeImageTest, LumaLevelsPassUnchanged) {
  FreezeImage freeze;
  const int width = 640, height = 480;
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2, 128);
  // Left half 16, right half 245, with all chroma left neutral at 128. A conversion that expands
  // video range would turn these into 0 and 255.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) frame[static_cast<size_t>(y) * width + x] = x < width / 2 ? 16 : 245;
  freeze.setImage(frame.data(), false, true, width, height);
  UI_Manager::instance()->addWidget(&freeze);
  paintNow();
  auto shot = capture();
  EXPECT_EQ(pixelAt(shot, 200, 240) & 0xFFFFFF, 0x101010u) << "black 16 became darker";
  EXPECT_EQ(pixelAt(shot, 600, 240) & 0xFFFFFF, 0xF5F5F5u) << "white 245 became brighter";
  UI_Manager::instance()->removeWidget(&freeze);
}

class FrontCameraFreeze : public FreezeImageTest {
 protected:
  // The settings must exist before the session value can be set. The registry key is deleted
  // before they are created, so the test does not start from values stored earlier.
  void SetUp() override {
    FreezeImageTest::SetUp();
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Pelmora\\Camera");
    Settings_Create();
    Settings_Instance()->setValue(PROPERTY_SOURCE_CAMERA, 1, PropertyScope::Session);
  }
  // Takes down in reverse order: the settings first, then the base fixture.
  void TearDown() override {
    Settings_Destroy();
    FreezeImageTest::TearDown();
  }
};

// The front sensor is mounted turned: its 320 x 240 preview arrives 240 wide and 320 high, and the picture is
// that frame turned a quarter counter-clockwise (frame row r becomes picture column r, frame column c picture
// row 239 - c).
TEST_F(FrontCameraFreeze, ThePreviewIsTurnedBackAQuarter) {
  FreezeImage freeze;
  const int frameWidth = 240, frameHeight = 320;
  std::vector<uint8_t> frame(static_cast<size_t>(frameWidth) * frameHeight * 3 / 2, 128);
  // The frame's top 80 rows are bright, the rest dark; its left 60 columns are blue.
  for (int y = 0; y < frameHeight; ++y)
    for (int x = 0; x < frameWidth; ++x) frame[static_cast<size_t>(y) * frameWidth + x] = y < 80 ? 200 : 40;
  uint8_t* chroma = frame.data() + frameWidth * frameHeight;
  // Blue goes into the first 30 pairs of each chroma row, which are luma columns 0 to 59.
  for (int y = 0; y < frameHeight / 2; ++y)
    for (int x = 0; x < 60; x += 2) chroma[y * frameWidth + x + 1] = 240;  // U of the (V, U) pair
  // The size passed is that of the upright picture, 320 x 240, although the buffer is laid out 240
  // x 320. Both take 115200 bytes.
  freeze.setImage(frame.data(), false, true, 320, 240);
  UI_Manager::instance()->addWidget(&freeze);
  paintNow();
  auto shot = capture();
  // 320 x 240 is shown 640 x 480 between bands: picture (x, y) is on screen at (80 + 2x, 2y).
  auto at = [&](int x, int y) { return pixelAt(shot, 80 + 2 * x, 2 * y); };
  // Green stands in for brightness; it equals the luma where the chroma is neutral.
  auto luma = [](uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xFF); };
  // Blue minus red is 0 for any grey, so the result does not depend on brightness.
  auto blue = [](uint32_t pixel) { return static_cast<int>(pixel & 0xFF) - static_cast<int>((pixel >> 16) & 0xFF); };
  // Picture (20, 100) comes from frame row 20, column 139: bright and not blue. Turned the other
  // way it would come from row 299, which is dark.
  EXPECT_GT(luma(at(20, 100)), 150) << "the frame's top is not the picture's left";
  EXPECT_LT(luma(at(300, 100)), 80);
  // Picture row 230 comes from frame column 239 - 230 = 9, inside the blue strip; row 10 below
  // comes from column 229, outside it.
  EXPECT_GT(blue(at(200, 230)), 100) << "the frame's left is not the picture's bottom";
  EXPECT_LT(blue(at(200, 10)), 20);
  UI_Manager::instance()->removeWidget(&freeze);
}

}  // namespace
