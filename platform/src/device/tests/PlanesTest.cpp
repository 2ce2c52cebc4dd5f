/*
 * Tests the screen's planes through their public calls: the colours and filtering of
 * scaleNV21ToARGB(), then the video, playback and overlay planes that keep content for the screen.
 * The scaling tests use small frames whose results can be worked out by hand, mostly with neutral
 * chroma so that one byte of a pixel tells its brightness. The planes are shared instances, so
 * their tests run in a fixture that resets the video and overlay planes and counts the refreshes
 * they ask for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "Nv21Frames.h"
#include "platform/planes.h"

using platform::OverlayPlane;
using platform::VideoPlane;

namespace {

// A colour as NV21 holds it and the opaque 0xAARRGGBB pixel it should become.
struct YuvCase {
  const char* name;
  uint8_t y, u, v;
  uint32_t argb;
};

class NV21Colour : public testing::TestWithParam<YuvCase> {};

// Within two steps of the exact full-range value: the converter works in fixed point. Limited range would be
// tens of steps off.
TEST_P(NV21Colour, ConvertsToTheFullRangeColour) {
  const YuvCase& c = GetParam();
  std::vector<uint8_t> frame = solidFrame(4, 4, c.y, c.u, c.v);
  // Starts at zero, so a call that wrote nothing fails the alpha check below.
  uint32_t out[4] = {};
  platform::scaleNV21ToARGB(frame.data(), 4, 4, RECT{0, 0, 4, 4}, out, 2, 2);
  for (uint32_t pixel : out) {
    EXPECT_EQ(pixel >> 24, 0xFFu);
    for (int shift : {16, 8, 0}) {
      // Signed, so that a difference below zero does not wrap round before std::abs.
      int got = static_cast<int>((pixel >> shift) & 0xFF);
      int want = static_cast<int>((c.argb >> shift) & 0xFF);
      EXPECT_LE(std::abs(got - want), 2) << "channel shift " << shift << " pixel " << std::hex << pixel;
    }
  }
}

// Red, for example: 76 + 1.402 * (255 - 128) is about 254, hence 0xFE. In the clamping case red
// and blue pass 255 and are cut, while green comes to 255 - 43.7 - 90.7, about 121 or 0x79.
INSTANTIATE_TEST_SUITE_P(
    Known, NV21Colour,
    testing::Values(YuvCase{"Black", 0, 128, 128, 0xFF000000}, YuvCase{"White", 255, 128, 128, 0xFFFFFFFF},
                    YuvCase{"Grey", 128, 128, 128, 0xFF808080}, YuvCase{"Red", 76, 85, 255, 0xFFFE0000},
                    YuvCase{"Green", 150, 44, 21, 0xFF00FF01}, YuvCase{"Blue", 29, 255, 107, 0xFF0000FF},
                    YuvCase{"ClampsEachChannel", 255, 255, 255, 0xFFFF79FF}),
    [](const testing::TestParamInfo<YuvCase>& info) { return std::string(info.param.name); });

// A 4 x 2 frame whose luma columns are 10, 20, 30, 40 (neutral chroma).
std::vector<uint8_t> columnFrame() {
  // Chroma of 128 adds nothing, so red, green and blue all equal the luma and the tests can read
  // the low byte alone.
  std::vector<uint8_t> frame = solidFrame(4, 2, 0, 128, 128);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) frame[static_cast<size_t>(y) * 4 + x] = static_cast<uint8_t>(10 * (x + 1));
  return frame;
}

// The eight columns ideally come to 10, 12.5, 17.5, 22.5, 27.5, 32.5, 37.5 and 40; the limits
// leave room for fixed-point rounding.
TEST(NV21Scale, UpscalingBlendsNeighbouringColumns) {
  std::vector<uint8_t> frame = columnFrame();
  uint32_t out[8] = {};
  ASSERT_TRUE(platform::scaleNV21ToARGB(frame.data(), 4, 2, RECT{0, 0, 4, 2}, out, 8, 1));
  // From 10 at the left edge to 40 at the right, never falling back, with values between the source columns.
  EXPECT_LE(out[0] & 0xFF, 12u);
  EXPECT_GE(out[7] & 0xFF, 38u);
  int between = 0;
  for (int x = 1; x < 8; ++x) {
    EXPECT_GE(out[x] & 0xFF, out[x - 1] & 0xFF) << "column " << x;
    const uint32_t value = out[x] & 0xFF;
    // Picking the nearest column could give just 10, 20, 30 or 40, so any other value shows a
    // blend.
    if (value % 10 != 0) ++between;
  }
  EXPECT_GE(between, 3);
}

// Stripes one pixel wide, shown at 1.6 : 1 as the viewfinder does: filtered, every column is a blend of black and
// white; picking samples would show pure black and pure white columns.
TEST(NV21Scale, DownscalingFiltersFineStripesToGrey) {
  constexpr int kWidth = 160, kHeight = 16;
  std::vector<uint8_t> frame = solidFrame(kWidth, kHeight, 0, 128, 128);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 1; x < kWidth; x += 2) frame[static_cast<size_t>(y) * kWidth + x] = 255;
  std::vector<uint32_t> out(100 * 10);
  ASSERT_TRUE(
      platform::scaleNV21ToARGB(frame.data(), kWidth, kHeight, RECT{0, 0, kWidth, kHeight}, out.data(), 100, 10));
  int midGrey = 0;
  for (int x = 0; x < 100; ++x) {
    // The source rows are all alike, so one row from the middle is enough.
    const uint32_t grey = out[5 * 100 + x] & 0xFF;
    EXPECT_GT(grey, 8u) << "column " << x;
    EXPECT_LT(grey, 247u) << "column " << x;
    // Column x samples at 1.6x + 0.3, so the greys repeat every five columns, at about 76, 25,
    // 127, 230 and 178. Three of the five lie in this range, about 60 of 100, well over the 30
    // asked for.
    if (grey >= 64 && grey <= 191) ++midGrey;
  }
  EXPECT_GE(midGrey, 30);
}

// One column is drawn at full height, so no rows are blended and each output row shows which
// chroma row it took. In the frame V comes before U.
TEST(NV21Scale, EachPairOfRowsTakesItsOwnChromaRow) {
  // 2 x 4: the top two rows red, the bottom two blue (each pair of rows shares one chroma row).
  std::vector<uint8_t> frame = {76, 76, 76, 76, 29, 29, 29, 29, /* chroma */ 255, 85, 107, 255};
  uint32_t out[4] = {};
  ASSERT_TRUE(platform::scaleNV21ToARGB(frame.data(), 2, 4, RECT{0, 0, 2, 4}, out, 1, 4));
  // The filter's fixed point may lose a few steps at the top of the range.
  EXPECT_GE((out[0] >> 16) & 0xFF, 0xF8u);
  EXPECT_GE((out[1] >> 16) & 0xFF, 0xF8u);
  // Row 1 borders on the blue half; blue showing here would mean that the lower chroma row had
  // leaked in.
  EXPECT_LE(out[1] & 0xFF, 2u);
  EXPECT_GE(out[2] & 0xFF, 0xF8u);
  EXPECT_GE(out[3] & 0xFF, 0xF8u);
  EXPECT_LE((out[2] >> 16) & 0xFF, 2u);
  EXPECT_LE((out[3] >> 16) & 0xFF, 1u);
}

TEST(NV21Scale, TakesOnlyTheCropAndClipsItToTheFrame) {
  std::vector<uint8_t> frame = columnFrame();
  uint32_t out[2] = {};
  // The crop is cut to columns 2 and 3, which fill the two pixels one to one, so the values are
  // exact. Without the cut, 97 columns would be squeezed into two.
  platform::scaleNV21ToARGB(frame.data(), 4, 2, RECT{2, 0, 99, 99}, out, 2, 1);
  EXPECT_EQ(out[0] & 0xFF, 30u);
  EXPECT_EQ(out[1] & 0xFF, 40u);
}

TEST(NV21Scale, WritesNothingForAnEmptyCropOrOddFrame) {
  std::vector<uint8_t> frame = columnFrame();
  // Filler that must survive both refused calls.
  uint32_t out[2] = {0x12345678, 0x12345678};
  EXPECT_FALSE(platform::scaleNV21ToARGB(frame.data(), 4, 2, RECT{3, 0, 3, 2}, out, 2, 1));
  // Chroma comes in pairs of columns, so a width of 3 is refused even with a sound crop.
  EXPECT_FALSE(platform::scaleNV21ToARGB(frame.data(), 3, 2, RECT{0, 0, 3, 2}, out, 2, 1));
  EXPECT_EQ(out[0], 0x12345678u);
  EXPECT_EQ(out[1], 0x12345678u);
}

// The refresh handler is a plain function without context, so its count has to be global; atomic
// lets it be raised from any thread.
std::atomic<int> s_refreshes{0};
void countRefresh() {
  ++s_refreshes;
}

class PlaneTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::setScreenRefreshHandler(countRefresh);
    VideoPlane::instance().clear();
    OverlayPlane::instance().reset();
    // Zeroed last, so that refreshes raised by the clearing above do not count.
    s_refreshes = 0;
  }
  // Unhooks the counter, so planes used after this test no longer reach it.
  void TearDown() override { platform::setScreenRefreshHandler(nullptr); }
};

TEST_F(PlaneTest, VideoFrameIsScaledToTheScreenRectangle) {
  VideoPlane& plane = VideoPlane::instance();
  // The rectangle is 320 x 240, half the frame each way. The colour key is given with a top byte
  // that the snapshot must drop.
  plane.configure(RECT{100, 50, 420, 290}, 0xFF0F000F, true);
  std::vector<uint8_t> frame = solidFrame(640, 480, 255, 128, 128);
  plane.putFrameNV21(frame.data(), 640, 480);
  VideoPlane::Snapshot shot = plane.snapshot();
  EXPECT_TRUE(shot.enabled);
  EXPECT_EQ(shot.colourKey, 0x0F000Fu);
  ASSERT_EQ(shot.pixels.size(), 320u * 240u);
  EXPECT_EQ(shot.pixels.front(), 0xFFFFFFFFu);
  EXPECT_EQ(shot.pixels.back(), 0xFFFFFFFFu);
  // At least one for configure() and one for the frame.
  EXPECT_GE(s_refreshes.load(), 2);
}

TEST_F(PlaneTest, NewRectangleReusesTheLastFrameAndClipsToTheScreen) {
  VideoPlane& plane = VideoPlane::instance();
  plane.configure(RECT{0, 0, 10, 10}, 0, true);
  std::vector<uint8_t> frame = solidFrame(16, 16, 0, 128, 128);
  plane.putFrameNV21(frame.data(), 16, 16);
  uint64_t frames = plane.snapshot().frameNumber;
  // The rectangle passes the 800 x 480 screen on two sides, which leaves 100 x 80. No new frame is
  // put, so the pixels must come from the one kept, under the same frame number.
  plane.configure(RECT{700, 400, 900, 600}, 0, true);
  VideoPlane::Snapshot shot = plane.snapshot();
  EXPECT_EQ(shot.screenRect.right, 800);
  EXPECT_EQ(shot.screenRect.bottom, 480);
  EXPECT_EQ(shot.pixels.size(), 100u * 80u);
  EXPECT_EQ(shot.frameNumber, frames);
}

TEST_F(PlaneTest, PlaybackFrameIsScaledIntoItsRectangle) {
  platform::PlaybackPlane& plane = platform::PlaybackPlane::instance();
  plane.configure(RECT{10, 20, 14, 22}, true);
  const uint32_t frame[2] = {0xFF0000FF, 0xFFFF0000};  // 2 x 1: blue, red
  plane.putFrameARGB(frame, 2, 1);
  platform::PlaybackPlane::Frame shown = plane.frame();
  EXPECT_TRUE(shown.visible);
  ASSERT_TRUE(shown.pixels);
  // Each source pixel becomes a 2 x 2 block with no blended column between blue and red, unlike
  // the video plane's filtering.
  EXPECT_EQ(*shown.pixels, (std::vector<uint32_t>{0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000, 0xFF0000FF,
                                                  0xFF0000FF, 0xFFFF0000, 0xFFFF0000}));
  // Held pixels stay as they were when the next frame comes.
  const uint32_t next[1] = {0xFF00FF00};
  // The plane must put the new frame in a buffer of its own, as a reader may still be drawing the
  // old one.
  plane.putFrameARGB(next, 1, 1);
  EXPECT_EQ((*shown.pixels)[0], 0xFF0000FFu);
  EXPECT_EQ((*plane.frame().pixels)[0], 0xFF00FF00u);
  plane.clear();
  EXPECT_FALSE(plane.frame().pixels);
}

TEST_F(PlaneTest, OverlayShowsOnlyCommittedContent) {
  OverlayPlane& overlay = OverlayPlane::instance();
  EXPECT_TRUE(overlay.front().empty());
  // Drawing in the back buffer must neither show nor ask for a refresh until commit().
  overlay.backBuffer()[0] = 0x80FF0000u;
  EXPECT_TRUE(overlay.front().empty());
  overlay.commit();
  ASSERT_EQ(overlay.front().size(), 800u * 480u);
  EXPECT_EQ(overlay.front()[0], 0x80FF0000u);
  // After a commit the two buffers must still be separate, or this write would show at once.
  overlay.backBuffer()[0] = 0xFF00FF00u;
  EXPECT_EQ(overlay.front()[0], 0x80FF0000u);
  EXPECT_EQ(s_refreshes.load(), 1);  // the commit alone
}

}  // namespace
