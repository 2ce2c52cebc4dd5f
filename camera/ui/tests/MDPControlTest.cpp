// The overlay controller against a recording display driver: the escapes it sends, the parameter block, the
// fill, clipping at every edge, and a driver that hands out no frame buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "UiTestSupport.h"
#include "ui/MDPControl.h"

namespace {

// Plays the display driver for the controller under test. Each escape the controller sends goes
// through recordEscape, which logs its code here, hands out the address of frame as the overlay's
// pixels, and keeps a copy of the latest parameter block. The frame starts as 0x12345678 rather
// than zero, so a test that reads 0 from it knows that the controller's own fill reached that
// pixel.
struct Driver {
  std::vector<int> codes;
  std::vector<uint32_t> frame = std::vector<uint32_t>(800 * 480, 0x12345678u);
  bool giveBuffer = true;
  OverlayParams lastParams{};
};
// The escape function has no context argument, so it finds the running test's Driver through this
// pointer. It is set only between SetUp and TearDown.
Driver* s_driver = nullptr;

int recordEscape(HDC, int code, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
  // Logged before any check, so a refused request is in the list too; the test without a frame
  // buffer relies on that.
  s_driver->codes.push_back(code);
  if (code == MDPControl::kEscapeGetBuffer) {
    if (!s_driver->giveBuffer || outputSize < static_cast<int>(sizeof(void*))) return 0;
    void* pixels = s_driver->frame.data();
    // Only the address of the vector's storage is passed on and the controller writes straight
    // into it, so frame must not be resized while an MDPControl exists.
    std::memcpy(output, &pixels, sizeof(pixels));
    return 1;
  }
  // Any other code has to carry a whole OverlayParams; a wrong size or a null input is refused and
  // leaves lastParams as it was.
  if (inputSize != static_cast<int>(sizeof(OverlayParams)) || !input) return 0;
  std::memcpy(&s_driver->lastParams, input, sizeof(OverlayParams));
  return 1;
}

class Overlay : public uitest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    s_driver = &m_driver;
    // Has to be in place before a test constructs an MDPControl, because the constructor already
    // sends the buffer request.
    MDPControl::setEscapeFunction(recordEscape);
  }
  void TearDown() override {
    // Detached before s_driver is cleared, since recordEscape uses that pointer without a check.
    MDPControl::setEscapeFunction(nullptr);
    s_driver = nullptr;
    UiFixture::TearDown();
  }
  uint32_t at(int x, int y) const { return m_driver.frame[static_cast<size_t>(y) * 800 + x]; }
  Driver m_driver;
};

TEST_F(Overlay, ConstructionFillsTheWholePlaneAndSendsOnlyTheBufferRequest) {
  MDPControl overlay(0xFFC9C9C9u);
  EXPECT_TRUE(overlay.isValid());
  EXPECT_FALSE(overlay.isEnabled());
  EXPECT_EQ(m_driver.codes, (std::vector<int>{100018}));
  EXPECT_EQ(at(0, 0), 0xFFC9C9C9u);
  EXPECT_EQ(at(799, 479), 0xFFC9C9C9u);
}

TEST_F(Overlay, TheParameterBlockReachesTheDriverAsTheDriverExpects) {
  MDPControl overlay(0);
  ASSERT_EQ(overlay.setEnabled(true), S_OK);
  const uint32_t expected[23] = {0, 3, 0, 0, 800, 0, 799, 0, 479, 0, 0, 0x704, 0, 256, 9, 0, 0, 0, 0, 0, 0, 0, 0};
  // Compared word by word, so the place of each value in the block counts and a failure names the
  // word that differs.
  for (int word = 0; word < 23; ++word) EXPECT_EQ(m_driver.lastParams.words[word], expected[word]) << "word " << word;
}

TEST_F(Overlay, CommitBeforeSwitchingOnAnswersZeroAndSendsNothing) {
  MDPControl overlay(0);
  // Drops the buffer request sent by the constructor, leaving only what the calls below send.
  m_driver.codes.clear();
  EXPECT_EQ(overlay.commit(), S_OK);
  EXPECT_TRUE(m_driver.codes.empty());
  EXPECT_EQ(overlay.setEnabled(true), S_OK);
  EXPECT_EQ(overlay.commit(), S_OK);
  EXPECT_EQ(overlay.setEnabled(false), S_OK);
  EXPECT_EQ(m_driver.codes, (std::vector<int>{100010, 100011, 100012}));
}

TEST_F(Overlay, WithoutAFrameBufferEveryOperationIsRefusedAndTheDestructorSendsNothing) {
  m_driver.giveBuffer = false;
  {
    MDPControl overlay(0);
    EXPECT_FALSE(overlay.isValid());
    EXPECT_EQ(overlay.setEnabled(true), E_NOINTERFACE);
    EXPECT_EQ(overlay.commit(), E_NOINTERFACE);
    uint32_t block[4] = {};
    EXPECT_EQ(overlay.copyPixels(block, 0, 0, 2, 2), E_NOINTERFACE);
    EXPECT_EQ(overlay.drawPicture(nullptr, 0, 0), E_NOINTERFACE);
  }
  // Checked after the inner scope has closed, so it covers the destructor as well as the refused
  // calls.
  EXPECT_EQ(m_driver.codes, (std::vector<int>{100018}));
}

TEST_F(Overlay, APictureAtTheBottomRightCornerWritesOnlyWhatIsOnScreen) {
  MDPControl overlay(0);
  IImage* picture = m_resources->getImage(77);  // 80 x 80
  ASSERT_NE(picture, nullptr);
  // At (760, 440) only the top left 40 x 40 pixels of the picture fit on the 800 x 480 plane.
  ASSERT_EQ(overlay.drawPicture(picture, 760, 440), S_OK);
  uint32_t colour = 0xFF000000u | uitest::TestResources::pictureColour(77);
  EXPECT_EQ(at(780, 460), colour);
  EXPECT_EQ(at(759, 460), 0u);
  EXPECT_EQ(at(780, 439), 0u);
  // Nothing wrapped round into the next row or the first rows.
  EXPECT_EQ(at(20, 0), 0u);
  // A row written past x = 799 in row 460 would carry on at index 461 * 800, which is this pixel.
  EXPECT_EQ(at(0, 461), 0u);
  // A picture that starts just past the right edge is no error, whereas a null picture is.
  EXPECT_EQ(overlay.drawPicture(picture, 800, 0), S_OK);
  EXPECT_EQ(overlay.drawPicture(nullptr, 0, 0), E_FAIL);
  m_resources->releaseImage(77);
}

struct BlockCase {
  const char* name;
  int x;
  int y;
  int firstX;  // first screen pixel written, or -1 for none
  int firstY;
};

class OverlayBlock : public Overlay, public testing::WithParamInterface<BlockCase> {};

TEST_P(OverlayBlock, ABlockIsClippedAtEveryEdge) {
  MDPControl overlay(0);
  // Each pixel holds its own place in the block: row 3, column 7 is 0xFF000307. A wrong source
  // offset after clipping therefore shows in the value.
  std::vector<uint32_t> block(20 * 10);
  for (int row = 0; row < 10; ++row)
    for (int column = 0; column < 20; ++column) block[row * 20 + column] = 0xFF000000u | (row << 8) | column;
  const BlockCase& c = GetParam();
  ASSERT_EQ(overlay.copyPixels(block.data(), c.x, c.y, 20, 10), S_OK);
  int written = 0;
  // The constructor filled the plane with 0, so every nonzero pixel was written by copyPixels.
  for (uint32_t pixel : m_driver.frame) written += pixel != 0;
  if (c.firstX < 0) {
    EXPECT_EQ(written, 0);
    return;
  }
  // The first pixel written is the block pixel that lies there.
  uint32_t expected = 0xFF000000u | ((c.firstY - c.y) << 8) | (c.firstX - c.x);
  EXPECT_EQ(at(c.firstX, c.firstY), expected);
  // The overlap of block and screen: at x = 790 it is min(810, 800) - 790 = 10 columns, and at x =
  // -5 it is 15 - 0 = 15.
  int columns = std::min(c.x + 20, 800) - std::max(c.x, 0);
  int rows = std::min(c.y + 10, 480) - std::max(c.y, 0);
  // Block pixel (0, 0) is 0xFF000000 and counts as written too.
  EXPECT_EQ(written, columns * rows);
}

const BlockCase kBlocks[] = {
    {"Inside", 100, 100, 100, 100},
    {"PastTheRightEdge", 790, 100, 790, 100},
    {"PastTheBottomEdge", 100, 475, 100, 475},
    {"LeftOfTheScreen", -5, 100, 0, 100},
    {"AboveTheScreen", 100, -4, 100, 0},
    {"WhollyOffTheLeft", -20, 100, -1, -1},
    {"AtTheRightEdge", 800, 100, -1, -1},
};
INSTANTIATE_TEST_SUITE_P(Positions, OverlayBlock, testing::ValuesIn(kBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Overlay, ASecondControllerWarnsAndBothWork) {
  // Allocated on the heap so that the first controller can be destroyed while the second is still
  // alive.
  auto* first = new MDPControl(0);
  testing::internal::CaptureStdout();
  auto* second = new MDPControl(0);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("WARNING! MDPControl invoked while already in use!"), std::string::npos);
  EXPECT_EQ(first->setEnabled(true), S_OK);
  EXPECT_EQ(second->setEnabled(true), S_OK);
  delete first;
  EXPECT_FALSE(MDPControl::isInUse());
  EXPECT_EQ(second->commit(), S_OK);
  delete second;
}

}  // namespace
