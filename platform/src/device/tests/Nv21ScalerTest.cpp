/*
 * Checks the NV21 to ARGB scaler against answers worked out by other means. Frames of one colour
 * must come out as libyuv converts that colour unscaled, detailed frames must follow a bilinear
 * model in floating point, and the scaler's two filter paths must agree byte for byte. Two
 * geometry tables feed two parameterised suites: the wider one also covers steep shrinks that the
 * row filter declines, while the model and the path comparison take the row filter's cases. The
 * last test looks at the tap tables directly, without drawing.
 */
#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "../Nv21Scaler.h"
#include "Nv21Frames.h"
#include "platform/planes.h"

using platform::Nv21Scaler;

namespace {

// One scaling case. The crop is in source pixels with right and bottom exclusive. The name becomes
// part of the test's name, so it must be unique within a table and made of letters and digits.
struct Geometry {
  const char* name;
  int width, height;
  RECT crop;
  int outWidth, outHeight;
  bool rowFilter;  // whether the row filter takes it (else the plane filters do)
};

// None of these shrinks either direction by more than 2 : 1. The viewfinder's 1024 to 640 is 1.6,
// and Tiny's 2 rows to 1 is exactly 2.
const Geometry kRowFilterGeometries[] = {
    {"ViewfinderFromVga", 1024, 768, {0, 0, 1024, 768}, 640, 480, true},
    {"WideViewfinder", 1024, 768, {0, 96, 1024, 672}, 720, 480, true},
    {"ZoomedOddCrop", 1024, 768, {101, 77, 923, 691}, 640, 480, true},
    {"OddOutputSize", 640, 480, {0, 0, 640, 480}, 401, 301, true},
    {"Upscaled", 320, 240, {0, 0, 320, 240}, 640, 480, true},
    {"CropAtTheRightEdge", 400, 300, {250, 150, 400, 300}, 200, 100, true},
    {"Tiny", 4, 2, {0, 0, 4, 2}, 8, 1, true},
};
// The two added cases shrink by 3.2 (2048 to 640) and by more than 6 (640 to 101). prepare() must
// decline them, yet scaleNV21ToARGB() must still draw them. The table stands after the one it
// copies from, since objects in one file are initialised in order.
const Geometry kGeometries[] = {
    kRowFilterGeometries[0],
    kRowFilterGeometries[1],
    kRowFilterGeometries[2],
    kRowFilterGeometries[3],
    kRowFilterGeometries[4],
    kRowFilterGeometries[5],
    kRowFilterGeometries[6],
    {"ShrunkByMoreThanHalf", 2048, 1536, {0, 0, 2048, 1536}, 640, 480, false},
    {"ShrunkSixfold", 640, 480, {0, 0, 640, 480}, 101, 75, false},
};

// GoogleTest finds this by its name and argument type; without it a failure would show the struct
// as raw bytes.
void PrintTo(const Geometry& geometry, std::ostream* os) {
  *os << geometry.name;
}

// The reference colour: libyuv's own full-range conversion with no scaling. All four pixels are
// alike, so the first stands for them.
uint32_t convertOne(uint8_t y, uint8_t u, uint8_t v) {
  const std::vector<uint8_t> pixel = solidFrame(2, 2, y, u, v);
  uint32_t out[4] = {};
  // The 2 x 2 frame has 4 luma bytes and then one V, U pair, so chroma starts at byte 4. The
  // output stride is in bytes: 2 pixels of 4 bytes make 8.
  libyuv::NV21ToARGBMatrix(pixel.data(), 2, pixel.data() + 4, 2, reinterpret_cast<uint8_t*>(out), 8,
                           &libyuv::kYuvJPEGConstants, 2, 2);
  return out[0];
}

// Two fixtures with nothing in them, because a suite is tied to its fixture and each one here runs
// over its own table.
class Nv21ScalerGeometry : public testing::TestWithParam<Geometry> {};
class Nv21ScalerRowFilter : public testing::TestWithParam<Geometry> {};

// An even frame stays exactly its colour everywhere, edges included, for colours near the ends of each channel.
TEST_P(Nv21ScalerGeometry, EvenFrameKeepsItsExactColour) {
  const Geometry& g = GetParam();
  Nv21Scaler scaler;
  // This scaler is prepared just to see which filter is chosen; the drawing below goes through
  // scaleNV21ToARGB().
  EXPECT_EQ(
      scaler.prepare(g.width, g.height, g.crop.left, g.crop.top, g.crop.right, g.crop.bottom, g.outWidth, g.outHeight),
      g.rowFilter);
  struct Yuv {
    uint8_t y, u, v;
  };
  for (const Yuv& colour : {Yuv{235, 16, 240}, Yuv{255, 255, 255}, Yuv{1, 0, 3}, Yuv{128, 200, 60}}) {
    const std::vector<uint8_t> frame = solidFrame(g.width, g.height, colour.y, colour.u, colour.v);
    // The filler's top byte is 0x12, while converted pixels are opaque, so a pixel the scaler
    // skipped counts as wrong.
    std::vector<uint32_t> out(static_cast<size_t>(g.outWidth) * g.outHeight, 0x12345678u);
    ASSERT_TRUE(
        platform::scaleNV21ToARGB(frame.data(), g.width, g.height, g.crop, out.data(), g.outWidth, g.outHeight));
    const uint32_t want = convertOne(colour.y, colour.u, colour.v);
    // Counted rather than checked one by one: a broken 640 x 480 case gives one message instead of
    // up to 307,200.
    size_t wrong = 0;
    for (uint32_t pixel : out) wrong += pixel != want;
    EXPECT_EQ(wrong, 0u) << "Y " << int(colour.y) << " U " << int(colour.u) << " V " << int(colour.v) << ": first "
                         << std::hex << out.front() << ", want " << want;
  }
}

// A bilinear sample of a plane at an output pixel's centre, in floating point.
double sample(const uint8_t* plane, int stride, int left, int top, int spanX, int spanY, int outX, int outY, int countX,
              int countY) {
  // Pixel centres lie at half positions, hence the 0.5 added and taken away. With 4 columns shown
  // as 8, column 1 samples at 1.5 * 4 / 8 - 0.5 = 0.25, and column 0 at -0.25, which is clamped to
  // 0.
  const double x = std::clamp((outX + 0.5) * spanX / countX - 0.5, 0.0, spanX - 1.0);
  const double y = std::clamp((outY + 0.5) * spanY / countY - 0.5, 0.0, spanY - 1.0);
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  // At the last column or row the neighbour is the pixel itself, so nothing outside the crop is
  // read or blended in.
  const int x1 = std::min(x0 + 1, spanX - 1), y1 = std::min(y0 + 1, spanY - 1);
  auto at = [&](int px, int py) { return double(plane[static_cast<size_t>(top + py) * stride + left + px]); };
  const double fx = x - x0, fy = y - y0;
  return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

// Detail in every plane: the output is the bilinear sample at each pixel's centre, within the steps lost to
// fixed-point weights and the colour conversion.
TEST_P(Nv21ScalerRowFilter, FollowsBilinearSamplesOfEachPlane) {
  const Geometry& g = GetParam();
  std::vector<uint8_t> frame(static_cast<size_t>(g.width) * g.height * 3 / 2);
  const size_t lumaSize = static_cast<size_t>(g.width) * g.height;
  // The sine keeps luma within 28 to 228, and chroma below stays within 38 to 218, so the
  // narrowing to a byte cannot wrap.
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      frame[static_cast<size_t>(y) * g.width + x] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.7 + y * 0.3));
  for (int y = 0; y < g.height / 2; ++y)
    for (int x = 0; x < g.width / 2; ++x) {
      frame[lumaSize + static_cast<size_t>(y) * g.width + 2 * x] = static_cast<uint8_t>(128 + 90 * std::sin(x * 0.5));
      frame[lumaSize + static_cast<size_t>(y) * g.width + 2 * x + 1] =
          static_cast<uint8_t>(128 + 90 * std::cos(y * 0.4 + x * 0.2));
    }
  std::vector<uint32_t> out(static_cast<size_t>(g.outWidth) * g.outHeight);
  ASSERT_TRUE(platform::scaleNV21ToARGB(frame.data(), g.width, g.height, g.crop, out.data(), g.outWidth, g.outHeight));

  // The same planes sampled in floating point, then converted as NV21 of the output's size.
  const int evenWidth = (g.outWidth + 1) & ~1, evenHeight = (g.outHeight + 1) & ~1;
  // Chroma covers 2 x 2 blocks, so the reference size is rounded up to even: 401 x 301 becomes 402
  // x 302. The added column and row keep their filler and are not compared.
  std::vector<uint8_t> reference(static_cast<size_t>(evenWidth) * evenHeight * 3 / 2, 128);
  const int cropWidth = g.crop.right - g.crop.left, cropHeight = g.crop.bottom - g.crop.top;
  for (int y = 0; y < g.outHeight; ++y)
    for (int x = 0; x < g.outWidth; ++x)
      reference[static_cast<size_t>(y) * evenWidth + x] = static_cast<uint8_t>(std::lround(sample(
          frame.data(), g.width, g.crop.left, g.crop.top, cropWidth, cropHeight, x, y, g.outWidth, g.outHeight)));
  // The chroma crop widens to whole samples: left rounds down, right rounds up and is capped at
  // the plane. For luma columns 101 to 923 that is chroma 50 to 462, 412 samples.
  const int chromaLeft = g.crop.left / 2, chromaTop = g.crop.top / 2;
  const int chromaWidth = std::min((g.crop.right + 1) / 2, g.width / 2) - chromaLeft;
  const int chromaHeight = std::min((g.crop.bottom + 1) / 2, g.height / 2) - chromaTop;
  const int outChromaWidth = evenWidth / 2, outChromaHeight = evenHeight / 2;
  const uint8_t* chroma = frame.data() + lumaSize;
  for (int y = 0; y < outChromaHeight; ++y)
    for (int x = 0; x < outChromaWidth; ++x)
      for (int channel = 0; channel < 2; ++channel) {
        // V, then U: every second byte from the chroma plane.
        auto at = [&](int px, int py) {
          return chroma[static_cast<size_t>(chromaTop + py) * g.width + 2 * (chromaLeft + px) + channel];
        };
        // The same centre rule as in sample(), counted in chroma samples; V and U are interleaved,
        // so sample() with its step of one byte does not fit here.
        const double sx = std::clamp((x + 0.5) * chromaWidth / outChromaWidth - 0.5, 0.0, chromaWidth - 1.0);
        const double sy = std::clamp((y + 0.5) * chromaHeight / outChromaHeight - 0.5, 0.0, chromaHeight - 1.0);
        const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
        const int x1 = std::min(x0 + 1, chromaWidth - 1), y1 = std::min(y0 + 1, chromaHeight - 1);
        const double fx = sx - x0, fy = sy - y0;
        const double value =
            (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        reference[static_cast<size_t>(evenWidth) * evenHeight + static_cast<size_t>(y) * evenWidth + 2 * x + channel] =
            static_cast<uint8_t>(std::lround(value));
      }
  std::vector<uint32_t> want(static_cast<size_t>(evenWidth) * evenHeight);
  libyuv::NV21ToARGBMatrix(reference.data(), evenWidth, reference.data() + static_cast<size_t>(evenWidth) * evenHeight,
                           evenWidth, reinterpret_cast<uint8_t*>(want.data()), evenWidth * 4,
                           &libyuv::kYuvJPEGConstants, evenWidth, evenHeight);
  int worst = 0;
  for (int y = 0; y < g.outHeight; ++y)
    for (int x = 0; x < g.outWidth; ++x)
      for (int shift : {0, 8, 16}) {
        const int got = (out[static_cast<size_t>(y) * g.outWidth + x] >> shift) & 0xFF;
        // The reference rows are evenWidth long and the scaler's outWidth, so the two need
        // different indices when the width is odd.
        const int expected = (want[static_cast<size_t>(y) * evenWidth + x] >> shift) & 0xFF;
        worst = std::max(worst, std::abs(got - expected));
      }
  // A step of luma or chroma weight error moves a channel by up to about two (blue takes 1.77 of U).
  EXPECT_LE(worst, 6) << (Nv21Scaler::vectorised() ? "byte shuffles" : "one byte at a time");
}

// The byte shuffles and the one-byte-at-a-time filter give the same bytes.
TEST_P(Nv21ScalerRowFilter, ShufflesAndBytewiseFilterAgree) {
  const Geometry& g = GetParam();
  std::vector<uint8_t> frame(static_cast<size_t>(g.width) * g.height * 3 / 2);
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  uint32_t state = 12345;
  for (uint8_t& byte : frame) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after a short cycle.
    byte = static_cast<uint8_t>(state >> 24);
  }
  std::vector<uint32_t> shuffled(static_cast<size_t>(g.outWidth) * g.outHeight), bytewise(shuffled.size());
  // Both get the same geometry and frame and differ in the constructor's argument alone, so
  // unequal bytes point to the filter path.
  Nv21Scaler fast, plain(false);
  // run() receives no sizes, so it relies on the prepare() before it; a refusal has to end the
  // test here.
  ASSERT_TRUE(
      fast.prepare(g.width, g.height, g.crop.left, g.crop.top, g.crop.right, g.crop.bottom, g.outWidth, g.outHeight));
  ASSERT_TRUE(
      plain.prepare(g.width, g.height, g.crop.left, g.crop.top, g.crop.right, g.crop.bottom, g.outWidth, g.outHeight));
  fast.run(frame.data(), shuffled.data());
  plain.run(frame.data(), bytewise.data());
  EXPECT_EQ(shuffled, bytewise);
}

// Names each case after its geometry instead of its index.
std::string rowName(const testing::TestParamInfo<Geometry>& info) {
  return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(Geometries, Nv21ScalerGeometry, testing::ValuesIn(kGeometries), rowName);
INSTANTIATE_TEST_SUITE_P(Geometries, Nv21ScalerRowFilter, testing::ValuesIn(kRowFilterGeometries), rowName);

// Output positions are centred: an output of the source's own size samples each source pixel exactly, and a
// halving samples halfway between each pair.
TEST(Nv21ScalerTaps, CentredPositions) {
  // Equal sizes put each position exactly on a sample, so the left one has the full weight, 64.
  for (const Nv21Scaler::Tap& tap : Nv21Scaler::columnTaps(10, 10, 1, 0)) {
    EXPECT_EQ(tap.leftWeight, 64);
    EXPECT_EQ(tap.rightWeight, 0);
  }
  const std::vector<Nv21Scaler::Tap> half = Nv21Scaler::columnTaps(8, 4, 2, 1);
  for (size_t i = 0; i < half.size(); ++i) {
    // Taps hold byte offsets. Here samples are 2 bytes apart and start at byte 1: output 1 lies at
    // 1.5 * 2 - 0.5 = 2.5, between samples 2 and 3, at bytes 5 and 7.
    EXPECT_EQ(half[i].left, 1 + 2 * static_cast<int>(2 * i));
    EXPECT_EQ(half[i].right, half[i].left + 2);
    EXPECT_EQ(half[i].leftWeight, 32);
    EXPECT_EQ(half[i].rightWeight, 32);
  }
  // Two rows shown as four: the outer positions, -0.25 and 1.25, fall outside the rows and are
  // held to row 0 and row 1.
  const std::vector<Nv21Scaler::RowTap> rows = Nv21Scaler::rowTaps(2, 4);
  EXPECT_EQ(rows.front().first, 0);
  EXPECT_EQ(rows.front().secondWeight, 0);  // before the first row's centre: the first row alone
  EXPECT_EQ(rows.back().first, 1);
  EXPECT_EQ(rows.back().second, 1);
}

}  // namespace
