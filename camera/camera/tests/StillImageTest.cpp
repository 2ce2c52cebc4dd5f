// Crop, scale and centre on camera frames; the zoom table, the picture sizes and the choice of processing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "camera/StillImage.h"

namespace {

// A frame whose luma tells where a pixel came from and whose chroma pairs tell which block they belong to.
std::vector<BYTE> makeFrame(uint32_t width, uint32_t height) {
  // A full plane of luma is followed by interleaved V and U pairs at half the resolution both
  // ways, hence three bytes for two pixels. The tests use even sizes, which keep the pairs whole.
  std::vector<BYTE> frame(static_cast<size_t>(width) * height * 3 / 2);
  // One step right changes the value by 1 and one step down by 3, so a sample taken from a direct
  // neighbour shows.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) frame[y * width + x] = static_cast<BYTE>((x + 3 * y) & 0xFF);
  BYTE* chroma = frame.data() + static_cast<size_t>(width) * height;
  for (uint32_t row = 0; row < height / 2; ++row)
    for (uint32_t x = 0; x < width; x += 2) {
      chroma[row * width + x] = static_cast<BYTE>(row & 0xFF);          // V
      chroma[row * width + x + 1] = static_cast<BYTE>((x / 2) & 0xFF);  // U
    }
  return frame;
}

TEST(CropImage, OddPositionsMoveUpAndOddSizesDown) {
  std::vector<BYTE> frame = makeFrame(128, 64);
  std::vector<BYTE> original = frame;
  uint32_t width = 128;
  uint32_t height = 64;
  std::vector<BYTE> out(128 * 64 * 3 / 2);
  // Chroma is shared by blocks of 2 x 2 pixels, so a crop has to start and end on even positions.
  // Here x goes from 3 to 4, y from 5 to 6, the width from 101 to 100 and the height from 21 to
  // 20.
  ASSERT_TRUE(cropImage(frame.data(), &width, &height, {3, 5, 101, 21}, out.data()));
  EXPECT_EQ(width, 100u);
  EXPECT_EQ(height, 20u);
  // Row 0 of the crop is source row 6 from column 4.
  EXPECT_EQ(out[0], original[6 * 128 + 4]);
  // The last pixel of the crop: row 6 + 19 = 25 and column 4 + 99 = 103 of the source.
  EXPECT_EQ(out[19 * 100 + 99], original[25 * 128 + 103]);
  // Chroma row 0 of the crop is source chroma row 3.
  EXPECT_EQ(out[100 * 20 + 0], original[128 * 64 + 3 * 128 + 4]);
  EXPECT_EQ(out[100 * 20 + 1], original[128 * 64 + 3 * 128 + 5]);
}

TEST(CropImage, InPlaceGivesTheSameAsIntoAnotherBuffer) {
  std::vector<BYTE> frame = makeFrame(256, 128);
  std::vector<BYTE> out(frame.size());
  uint32_t width = 256;
  uint32_t height = 128;
  ASSERT_TRUE(cropImage(frame.data(), &width, &height, {64, 32, 128, 64}, out.data()));
  // Both are in and out parameters and now hold the cropped size, so they must describe the full
  // frame again before the second call.
  width = 256;
  height = 128;
  // A null output means in place. This run comes last because it overwrites the source that the
  // other one needs.
  ASSERT_TRUE(cropImage(frame.data(), &width, &height, {64, 32, 128, 64}, nullptr));
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 128 * 64 * 3 / 2, frame.begin()));
}

TEST(CropImage, ARectangleOutsideTheImageIsRefused) {
  std::vector<BYTE> frame = makeFrame(64, 32);
  uint32_t width = 64;
  uint32_t height = 32;
  // 40 + 32 = 72 goes past the width of 64. The next calls try a width that is too large by one, a
  // negative position and no image.
  EXPECT_FALSE(cropImage(frame.data(), &width, &height, {40, 0, 32, 16}, nullptr));
  EXPECT_FALSE(cropImage(frame.data(), &width, &height, {0, 0, 65, 16}, nullptr));
  EXPECT_FALSE(cropImage(frame.data(), &width, &height, {-2, 0, 16, 16}, nullptr));
  EXPECT_FALSE(cropImage(nullptr, &width, &height, {0, 0, 16, 16}, nullptr));
  // A refused call must leave the sizes alone, since the caller's buffer still holds the old
  // picture.
  EXPECT_EQ(width, 64u);
  EXPECT_EQ(height, 32u);
}

TEST(ScaleImage, HalvingTakesEverySecondSampleAndAveragesTheChroma) {
  std::vector<BYTE> frame = makeFrame(2048, 1536);
  std::vector<BYTE> original = frame;
  uint32_t width = 2048;
  uint32_t height = 1536;
  ASSERT_TRUE(scaleImage(frame.data(), &width, &height, {0, 0, 2048, 1536}, nullptr, {0, 0, 1024, 768}));
  EXPECT_EQ(width, 1024u);
  EXPECT_EQ(height, 768u);
  for (uint32_t y : {0u, 1u, 100u, 767u})
    for (uint32_t x : {0u, 1u, 511u, 1023u}) EXPECT_EQ(frame[y * 1024 + x], original[2 * y * 2048 + 2 * x]);
  // Output chroma row 10 stands for source chroma rows 20 and 21 (V = row number): their mean, rounded.
  const BYTE* chroma = frame.data() + 1024 * 768;
  // The four samples are 20, 20, 21 and 21. With 2 added for rounding, 84 / 4 = 21, where plain
  // truncation would give 20.
  EXPECT_EQ(chroma[10 * 1024 + 0], 21);
  // U of output pair 5 stands for source pairs 10 and 11.
  EXPECT_EQ(chroma[10 * 1024 + 11], 11);
}

TEST(ScaleImage, InPlaceGivesTheSameAsIntoAnotherBuffer) {
  std::vector<BYTE> frame = makeFrame(640, 480);
  std::vector<BYTE> out(640 * 480 * 3 / 2);
  uint32_t width = 640;
  uint32_t height = 480;
  ASSERT_TRUE(scaleImage(frame.data(), &width, &height, {64, 48, 512, 384}, out.data(), {0, 0, 320, 240}));
  width = 640;
  height = 480;
  // In place, the smaller picture is written over the start of the frame that is still being read,
  // so output must not overtake the input. Comparing with the separate buffer shows whether it
  // did.
  ASSERT_TRUE(scaleImage(frame.data(), &width, &height, {64, 48, 512, 384}, nullptr, {0, 0, 320, 240}));
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 320 * 240 * 3 / 2, frame.begin()));
}

// The downscaler written out sample by sample: luma at the stepped positions, each output chroma pair the
// rounded mean of the pairs under its two columns in the chroma rows of its two output rows.
std::vector<BYTE> referenceScale(const std::vector<BYTE>& frame, uint32_t width, uint32_t height, ImageRect rect,
                                 uint32_t dstW, uint32_t dstH) {
  // Steps are fixed-point numbers with 10 fraction bits, rounded down. For 2048 to 1280 the ratio
  // 1.6 becomes 1638, so column 5 is 5 x 1638 >> 10 = 7, not 8. The scaler has to round the same
  // way to match byte for byte.
  const uint32_t stepX = static_cast<uint32_t>(static_cast<double>(rect.width) / dstW * 1024.0);
  const uint32_t stepY = static_cast<uint32_t>(static_cast<double>(rect.height) / dstH * 1024.0);
  // Because the step is rounded down, the last column stays inside the rectangle.
  auto column = [&](uint32_t i) { return static_cast<uint32_t>(rect.x) + (i * stepX >> 10); };
  auto row = [&](uint32_t k) { return static_cast<uint32_t>(rect.y) + (k * stepY >> 10); };
  std::vector<BYTE> out(static_cast<size_t>(dstW) * dstH * 3 / 2);
  for (uint32_t k = 0; k < dstH; ++k)
    for (uint32_t i = 0; i < dstW; ++i) out[k * dstW + i] = frame[row(k) * width + column(i)];
  const BYTE* chroma = frame.data() + static_cast<size_t>(width) * height;
  // Goes through the odd output rows, each taken together with the one above it: k = 1 joins rows
  // 0 and 1 into output chroma row 0.
  for (uint32_t k = 1; k < dstH; k += 2)
    for (uint32_t pair = 0; pair < dstW / 2; ++pair)
      for (uint32_t byte = 0; byte < 2; ++byte) {
        // Clearing the lowest bit moves to the start of the pair that the column belongs to;
        // adding byte then picks V for 0 and U for 1. Column 7, for example, uses bytes 6 and 7.
        const uint32_t left = (column(2 * pair) & ~1u) + byte, right = (column(2 * pair + 1) & ~1u) + byte;
        const BYTE* upper = chroma + row(k - 1) / 2 * width;
        const BYTE* lower = chroma + row(k) / 2 * width;
        out[dstW * dstH + k / 2 * dstW + 2 * pair + byte] =
            static_cast<BYTE>((upper[left] + upper[right] + lower[left] + lower[right] + 2) >> 2);
      }
  return out;
}

struct ScaleCase {
  const char* name;
  uint32_t width, height;
  ImageRect rect;
  uint32_t dstW, dstH;
};

class ScaleImageMatchesTheSampleBySampleForm : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleImageMatchesTheSampleBySampleForm, IntoABufferAndInPlace) {
  const ScaleCase& c = GetParam();
  // Noise, so that a sample taken from a neighbouring position shows.
  std::vector<BYTE> frame(static_cast<size_t>(c.width) * c.height * 3 / 2);
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  uint32_t seed = 7;
  for (BYTE& byte : frame) {
    seed = seed * 1103515245u + 12345u;
    // Takes high bits, because the low bits of this kind of generator repeat after short periods.
    byte = static_cast<BYTE>(seed >> 23);
  }
  // Worked out before any scaling, since the in-place run destroys the frame.
  const std::vector<BYTE> expected = referenceScale(frame, c.width, c.height, c.rect, c.dstW, c.dstH);
  const ImageRect target{0, 0, static_cast<int32_t>(c.dstW), static_cast<int32_t>(c.dstH)};
  // 64 extra bytes with a known value follow the picture, so that a write past its end can be
  // noticed.
  std::vector<BYTE> out(expected.size() + 64, 0xA5);
  uint32_t width = c.width, height = c.height;
  ASSERT_TRUE(scaleImage(frame.data(), &width, &height, c.rect, out.data(), target));
  EXPECT_EQ(width, c.dstW);
  EXPECT_EQ(height, c.dstH);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
  EXPECT_EQ(out[expected.size()], 0xA5);  // nothing written past the picture
  width = c.width;
  height = c.height;
  ASSERT_TRUE(scaleImage(frame.data(), &width, &height, c.rect, nullptr, target));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame.begin()));
}

// The step decides which path a case exercises. A rectangle of 2097 to 1048 gives 2048.98, cut to
// 2048, which is exactly a halving although the width is odd. WidthOnly has step 2048 across and
// 1024 down, so each row is kept. The width of 138 leaves a remainder after blocks of 16.
INSTANTIATE_TEST_SUITE_P(
    Geometries, ScaleImageMatchesTheSampleBySampleForm,
    ::testing::Values(ScaleCase{"FullFrameHalved", 2048, 1536, {0, 0, 2048, 1536}, 1024, 768},
                      ScaleCase{"CentredCropHalved", 2048, 1536, {348, 262, 1352, 1014}, 676, 506},
                      ScaleCase{"HalvedWidthNotAMultipleOfSixteen", 300, 200, {2, 4, 276, 188}, 138, 94},
                      ScaleCase{"OddRectangleWidthStillHalves", 2100, 100, {0, 0, 2097, 100}, 1048, 50},
                      ScaleCase{"ByOnePointSix", 2048, 1536, {0, 0, 2048, 1536}, 1280, 960},
                      ScaleCase{"ByThreeToAThumbnail", 960, 720, {0, 0, 960, 720}, 320, 240},
                      ScaleCase{"WidthOnly", 640, 480, {0, 0, 640, 480}, 320, 480}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

TEST(ScaleImage, UpscalingZeroTargetsAndRectanglesOutsideAreRefused) {
  std::vector<BYTE> frame = makeFrame(64, 32);
  uint32_t width = 64;
  uint32_t height = 32;
  // The target is twice as wide as the rectangle. The calls after it try empty targets, a
  // rectangle reaching 34 + 32 = 66 in a width of 64, and no image.
  EXPECT_FALSE(scaleImage(frame.data(), &width, &height, {0, 0, 32, 16}, nullptr, {0, 0, 64, 16}));
  EXPECT_FALSE(scaleImage(frame.data(), &width, &height, {0, 0, 64, 32}, nullptr, {0, 0, 0, 0}));
  EXPECT_FALSE(scaleImage(frame.data(), &width, &height, {0, 0, 64, 32}, nullptr, {0, 0, 32, 0}));
  EXPECT_FALSE(scaleImage(frame.data(), &width, &height, {34, 0, 32, 32}, nullptr, {0, 0, 16, 16}));
  EXPECT_FALSE(scaleImage(nullptr, &width, &height, {0, 0, 64, 32}, nullptr, {0, 0, 16, 16}));
  EXPECT_EQ(width, 64u);
}

TEST(CentreImage, ThePictureLandsInTheMiddleAndTheRestKeepsItsContent) {
  std::vector<BYTE> frame(128 * 64 * 3 / 2, 0xEE);
  std::vector<BYTE> small = makeFrame(32, 16);
  ASSERT_TRUE(centreImage(frame.data(), 128, 64, small.data(), 32, 16));
  // The picture starts at row (64 - 16) / 2 = 24 and column (128 - 32) / 2 = 48. Its last pixel is
  // therefore at row 39, column 79.
  EXPECT_EQ(frame[24 * 128 + 48], small[0]);
  EXPECT_EQ(frame[39 * 128 + 79], small[15 * 32 + 31]);
  // The pixels just above and just left of the picture still hold the fill value, so the border is
  // not cleared.
  EXPECT_EQ(frame[23 * 128 + 48], 0xEE);
  EXPECT_EQ(frame[24 * 128 + 47], 0xEE);
  // Chroma row 12 of the frame holds chroma row 0 of the picture.
  EXPECT_EQ(frame[128 * 64 + 12 * 128 + 48], small[32 * 16]);
  EXPECT_EQ(frame[128 * 64 + 11 * 128 + 48], 0xEE);
  // A picture wider than the frame cannot be centred in it and is refused.
  EXPECT_FALSE(centreImage(frame.data(), 32, 16, small.data(), 64, 16));
  EXPECT_FALSE(centreImage(nullptr, 128, 64, small.data(), 32, 16));
}

TEST(ZoomTable, DriverValuesAndMarginsByLevel) {
  const uint32_t driver[kZoomLevels] = {0, 8, 15, 21, 26, 30, 34, 38, 41, 45, 48, 51};
  // The margin is cut from each side of the 2048 columns: level 5 leaves 2048 - 2 x 512 = 1024,
  // level 11 leaves 640.
  const uint32_t margin[kZoomLevels] = {0, 174, 302, 396, 464, 512, 568, 608, 636, 656, 688, 704};
  for (uint32_t level = 0; level < kZoomLevels; ++level) {
    EXPECT_EQ(zoomStep(level).driverValue, driver[level]);
    EXPECT_EQ(zoomStep(level).cropMargin, margin[level]);
  }
  // A level beyond the table takes its last entry instead of reading past the end.
  EXPECT_EQ(zoomStep(40).driverValue, 51u);
}

TEST(PictureSizes, WidthsByIndexAndHeightsByAspect) {
  const uint32_t widths[5] = {320, 640, 1024, 1600, 2048};
  for (uint32_t index = 0; index < 5; ++index) EXPECT_EQ(photoResolutionWidth(index, kMainSensor), widths[index]);
  // An index outside the table gives the sensor's full width, which differs between the two
  // sensors.
  EXPECT_EQ(photoResolutionWidth(7, kMainSensor), 2048u);
  EXPECT_EQ(photoResolutionWidth(7, kVideoCallSensor), 400u);
  EXPECT_EQ(pictureHeight(2048, false), 1536u);
  EXPECT_EQ(pictureHeight(2048, true), 1280u);
  // Heights are 3/4 of the width, or 5/8 in widescreen, cut to a multiple of 16: 1600 x 5 / 8 =
  // 1000 becomes 992. Below, 1256 is first cut to 1248, whose 3/4 is 936 and becomes 928.
  EXPECT_EQ(pictureHeight(1600, true), 1000u & ~15u);
  EXPECT_EQ(pictureHeight(1256 & ~15u, false), 928u);
}

struct ProcessingCase {
  const char* name;
  uint32_t resolution;
  uint32_t zoom;
  bool widescreen;
  StillProcessing processing;
  uint32_t cropWidth;
  uint32_t cropHeight;
};

class StillProcessingChoice : public ::testing::TestWithParam<ProcessingCase> {};

TEST_P(StillProcessingChoice, TheCropAgainstThePictureSizeDecides) {
  const ProcessingCase& row = GetParam();
  // The crop comes from the zoom level and the aspect alone; the resolution only sets the picture
  // size it is compared with.
  StillGeometry geometry = stillGeometry(kMainSensor, row.resolution, row.zoom, row.widescreen);
  EXPECT_EQ(geometry.sensorWidth, 2048u);
  EXPECT_EQ(geometry.sensorHeight, 1536u);
  EXPECT_EQ(geometry.cropWidth, row.cropWidth);
  EXPECT_EQ(geometry.cropHeight, row.cropHeight);
  EXPECT_EQ(chooseProcessing(geometry, row.zoom, row.widescreen), row.processing);
}

// A crop larger than the picture is scaled down, an equal one is just cut out, and a smaller one
// is padded rather than enlarged. Two cases stand apart: with the whole sensor wanted nothing is
// done, and a full-size picture at the longest zoom is encoded from the centre of the frame
// without padding. Widescreen at level 5 gives 1024 x 640, as 1024 x 5 / 8 = 640.
INSTANTIATE_TEST_SUITE_P(
    Cases, StillProcessingChoice,
    ::testing::Values(ProcessingCase{"FullSizeNoZoom", 4, 0, false, StillProcessing::None, 2048, 1536},
                      ProcessingCase{"SmallerPictureNoZoom", 2, 0, false, StillProcessing::Downscale, 2048, 1536},
                      ProcessingCase{"SmallerPictureLightZoom", 2, 3, false, StillProcessing::Downscale, 1248, 928},
                      ProcessingCase{"ZoomExactlyToThePictureSize", 2, 5, false, StillProcessing::Crop, 1024, 768},
                      ProcessingCase{"WidescreenFullSize", 4, 0, true, StillProcessing::Crop, 2048, 1280},
                      ProcessingCase{"FullSizeAtTheLongestZoom", 4, 11, false, StillProcessing::CentreOfFrame, 640,
                                     480},
                      ProcessingCase{"LargePictureZoomedPastIt", 3, 5, false, StillProcessing::Pad, 1024, 768},
                      ProcessingCase{"WidescreenFullSizeZoomed", 4, 5, true, StillProcessing::Pad, 1024, 640}),
    [](const ::testing::TestParamInfo<ProcessingCase>& info) { return std::string(info.param.name); });

TEST(StillQuality, SettingsMapToEncoderQualities) {
  EXPECT_EQ(stillQualityForSetting(0), 90u);
  EXPECT_EQ(stillQualityForSetting(1), 75u);
  EXPECT_EQ(stillQualityForSetting(2), 60u);
  // Settings outside 0 to 2 fall back to the middle quality, including the largest value a
  // uint32_t can hold.
  EXPECT_EQ(stillQualityForSetting(3), 75u);
  EXPECT_EQ(stillQualityForSetting(0xFFFFFFFF), 75u);
  EXPECT_EQ(encoderQuality(150), 100u);
  // Only the low byte counts: 0x1F3C is reduced to 0x3C, which is 60.
  EXPECT_EQ(encoderQuality(0x1F00 | 60), 60u);
  // Zero is taken as no quality given and becomes 75, not the lowest quality.
  EXPECT_EQ(encoderQuality(0), 75u);
}

}  // namespace
