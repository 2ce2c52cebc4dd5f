/*
 * Renders the generated test scene at chosen device times and checks the NV21 bytes, then checks
 * the picture adjustments and how a scene source falls back when a file cannot be shown. Apart
 * from some colour levels, the expected result is a second rendering, not a stored image: a frame
 * or preview updated in part must equal one made from scratch. This relies on equal sizes and
 * times giving equal frames. The scene source tests hand over a loader that counts its calls,
 * which shows when codecs are requested.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <cstdlib>
#include <string>

#include "Nv21Image.h"
#include "PictureAdjustments.h"
#include "LinkedMediaCodecs.h"
#include "SceneSource.h"
#include "TestScene.h"

namespace camemu {
namespace {

Yuv centreOf(const Nv21Image& frame, const PixelRect& rect) {
  return frame.pixel(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

struct SensorSize {
  const char* name;
  int width;
  int height;
};

class TestSceneSizes : public testing::TestWithParam<SensorSize> {};

TEST_P(TestSceneSizes, FrameIsNv21WithPatchesInVuOrder) {
  TestScene scene(GetParam().width, GetParam().height);
  Nv21Image frame;
  scene.render(1234, frame);
  // Full-size luma plus half as many chroma bytes: 400 x 400 gives 160000 + 80000 = 240000.
  EXPECT_EQ(frame.size(), static_cast<size_t>(GetParam().width) * GetParam().height * 3 / 2);
  // Red: V well above 128 and U below; blue the other way round. The chroma pairs are V first.
  Yuv red = centreOf(frame, scene.patchRect(0));
  EXPECT_GT(red.v, 200);
  EXPECT_LT(red.u, 110);
  Yuv blue = centreOf(frame, scene.patchRect(2));
  EXPECT_GT(blue.u, 200);
  EXPECT_LT(blue.v, 128);
  const PixelRect patch = scene.patchRect(0);
  // One chroma row serves two luma rows and is as wide as a luma row, so y is halved but x is not.
  // Clearing the lowest bit of x lands on the V of a pair: x = 301 reads bytes 300 and 301. An odd
  // x left as it is would compare U with V.
  const uint8_t* pair = frame.chroma() + static_cast<size_t>((patch.y + patch.height / 2) / 2) * frame.width() +
                        ((patch.x + patch.width / 2) & ~1);
  EXPECT_EQ(pair[0], TestScene::patchColour(0).v);
  EXPECT_EQ(pair[1], TestScene::patchColour(0).u);
}

INSTANTIATE_TEST_SUITE_P(Sensors, TestSceneSizes,
                         testing::Values(SensorSize{"MainStill", 2048, 1536}, SensorSize{"MainVideo", 1024, 768},
                                         SensorSize{"VideoCall", 400, 400}),
                         [](const testing::TestParamInfo<SensorSize>& info) { return info.param.name; });

TEST(TestScene, ClockAndDiscsMoveWithTheDeviceTimeButThePatchesStay) {
  TestScene scene(1024, 768);
  Nv21Image first, second, again;
  scene.render(1000, first);
  scene.render(2500, second);
  scene.render(1000, again);
  EXPECT_EQ(first.size(), again.size());
  EXPECT_TRUE(std::equal(first.data(), first.data() + first.size(), again.data()));
  EXPECT_FALSE(std::equal(first.data(), first.data() + first.size(), second.data()));
  for (int i = 0; i < TestScene::kPatchCount; ++i) {
    Yuv a = centreOf(first, scene.patchRect(i)), b = centreOf(second, scene.patchRect(i));
    EXPECT_EQ(a.y, b.y) << "patch " << i;
  }
}

// Drawing over the last frame gives the frame a fresh copy of the chart gives, for small and large moves.
TEST(TestScene, DrawingOverTheLastFrameGivesTheSameFrame) {
  TestScene scene(1024, 768);
  // Sized here because the render calls below get a bare pointer and cannot make the buffer
  // larger.
  Nv21Image over(1024, 768), fresh(1024, 768);
  uint64_t last = 1000;
  scene.render(last, over.data());
  // The moves are 7, 33, 1460, 6500, 1 and 51999 ms.
  for (uint64_t time : {1007ull, 1040ull, 2500ull, 9000ull, 9001ull, 61000ull}) {
    // The first time must be that of the frame already in the buffer, which is why the loop
    // carries it along in last.
    scene.renderOver(last, time, over.data());
    scene.render(time, fresh.data());
    ASSERT_EQ(std::memcmp(over.data(), fresh.data(), fresh.size()), 0) << "at " << time;
    last = time;
  }
}

// A preview scaled from the last frame, scaled again only where the scene moved, is the preview of the new frame.
TEST(TestScene, APreviewScaledAgainWhereTheSceneMovedIsTheNewFramesPreview) {
  TestScene scene(2048, 1536);
  Nv21Image frame(2048, 1536);
  // The second size is read from preview, so preview has to be declared first.
  std::vector<uint8_t> preview(640 * 480 * 3 / 2), fresh(preview.size());
  std::vector<PixelRect> areas;
  const PixelRect whole{0, 0, 2048, 1536};
  uint64_t last = 1000;
  scene.render(last, frame.data());
  scaleNv21(frame.data(), 2048, 1536, whole, preview.data(), 640, 480);
  for (uint64_t time : {1007ull, 1700ull, 4000ull, 65000ull}) {
    // The frame is brought up to date before its areas are scaled, as the preview takes its new
    // pixels from it. One preview pixel covers 3.2 frame pixels each way, so the edge of a changed
    // area can fall inside a preview pixel, and that pixel must come out right too.
    scene.renderOver(last, time, frame.data());
    scene.changedAreas(last, time, areas);
    for (const PixelRect& area : areas) scaleNv21Part(frame.data(), 2048, 1536, whole, preview.data(), 640, 480, area);
    scaleNv21(frame.data(), 2048, 1536, whole, fresh.data(), 640, 480);
    ASSERT_TRUE(preview == fresh) << "at " << time;
    last = time;
  }
}

TEST(TestScene, FinestGratingAlternatesEveryPixel) {
  TestScene scene(2048, 1536);
  Nv21Image frame;
  scene.render(0, frame);
  PixelRect g = scene.finestGratingRect();
  int y = g.y + g.height / 2;
  // Four pairs, light column first: the grating's left edge must fall on a light pixel.
  for (int x = g.x; x < g.x + 8; x += 2) {
    EXPECT_GT(frame.pixel(x, y).y, 200);
    EXPECT_LT(frame.pixel(x + 1, y).y, 50);
  }
}

TEST(Nv21Image, BlurFlattensTheFinestGrating) {
  TestScene scene(1024, 768);
  Nv21Image frame;
  scene.render(0, frame);
  PixelRect g = scene.finestGratingRect();
  blurLuma(frame.luma(), frame.width(), frame.height(), 1);
  int y = g.y + g.height / 2;
  // Neighbouring columns, which the test above finds more than 150 levels apart in its larger
  // scene, may now differ by 8 at most. Starting 10 pixels in keeps the grating's left edge out of
  // the result.
  EXPECT_NEAR(frame.pixel(g.x + 10, y).y, frame.pixel(g.x + 11, y).y, 8);
}

struct EffectCase {
  const char* name;
  PictureSettings settings;
  int u;  // expected U of every pixel, or -1
  // Compared only when u is not negative, so -1 in u skips both.
  int v;
};

class Effects : public testing::TestWithParam<EffectCase> {};

TEST_P(Effects, ChangeTheColoursOfEveryFrame) {
  TestScene scene(400, 400);
  Nv21Image frame;
  scene.render(0, frame);
  // Copied first, because the adjustments are applied in place.
  Nv21Image original = frame;
  PictureAdjustments adjustments;
  adjustments.configure(GetParam().settings);
  adjustments.apply(frame.data(), frame.width(), frame.height());
  EXPECT_FALSE(std::equal(frame.data(), frame.data() + frame.size(), original.data()));
  if (GetParam().u >= 0) {
    // The patches start with different colours, so finding one U and V in all of them shows that
    // the effect replaced the colour instead of shifting it.
    for (int i = 0; i < TestScene::kPatchCount; ++i) {
      Yuv c = centreOf(frame, scene.patchRect(i));
      EXPECT_EQ(c.u, GetParam().u);
      EXPECT_EQ(c.v, GetParam().v);
    }
  }
}

// Starts from the default settings, so a case differs from them only in what its lambda sets. The
// parameter is a plain function pointer, which a lambda with captures would not convert to.
PictureSettings with(void (*change)(PictureSettings&)) {
  PictureSettings s;
  change(s);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Effects,
    testing::Values(EffectCase{"Mono", with([](PictureSettings& s) { s.effect = 2; }), 128, 128},
                    EffectCase{"Sepia", with([](PictureSettings& s) { s.effect = 4; }), 108, 148},
                    EffectCase{"Negative", with([](PictureSettings& s) { s.effect = 8; }), -1, -1},
                    EffectCase{"Solarization", with([](PictureSettings& s) { s.effect = 128; }), -1, -1},
                    EffectCase{"Incandescent", with([](PictureSettings& s) { s.whiteBalance = 4; }), -1, -1},
                    EffectCase{"Brighter", with([](PictureSettings& s) { s.exposure = 7; }), -1, -1},
                    EffectCase{"Desaturated", with([](PictureSettings& s) { s.saturation = 0; }), -1, -1},
                    EffectCase{"Dark", with([](PictureSettings& s) { s.light = 10; }), -1, -1}),
    [](const testing::TestParamInfo<EffectCase>& info) { return info.param.name; });

TEST(PictureAdjustments, NegativeInvertsLumaAndCameraLightBrightensADarkScene) {
  PictureAdjustments negative;
  PictureSettings s;
  s.effect = 8;
  negative.configure(s);
  // 255 - 40 = 215.
  EXPECT_EQ(negative.mapLuma(40), 215);
  PictureSettings dark;
  dark.light = 20;
  PictureSettings lit = dark;
  lit.lamp = true;
  PictureAdjustments a, b;
  a.configure(dark);
  b.configure(lit);
  // Both have the same light value and differ only in the lamp, so the gain of more than 30 levels
  // comes from it.
  EXPECT_GT(b.mapLuma(150), a.mapLuma(150) + 30);
}

// A loader that counts its calls and gives the linked codecs, or none.
struct CountingLoader {
  MediaCodecs* media = &LinkedMediaCodecs::instance();
  int calls = 0;
  MediaLoader loader() {
    // Captures this, so the CountingLoader must outlive every call of the returned function. A
    // change to media after loader() still takes effect.
    return [this](std::string& error) {
      ++calls;
      if (!media) error = "no media module in this test";
      return media;
    };
  }
};

bool showsTheTestScene(SceneSource& source) {
  Nv21Image frame(320, 240), expected;
  source.render(0, 320, 240, frame.data());
  // Rendered at time 0 like the frame above, since the clock and discs would make different times
  // differ.
  source.testScene(320, 240).render(0, expected);
  return std::equal(frame.data(), frame.data() + frame.size(), expected.data());
}

TEST(SceneSource, UnreadableFileFallsBackToTheTestScene) {
  SceneSource source;
  CountingLoader codecs;
  source.setFile("/nonexistent/picture.png", codecs.loader());
  EXPECT_FALSE(source.usesFile());
  EXPECT_TRUE(showsTheTestScene(source));
}

// The codecs are a module of their own: the test scene never asks for them, and a file asks once.
TEST(SceneSource, AsksForTheCodecsOnlyWhenANewFileIsNamed) {
  SceneSource source;
  CountingLoader codecs;
  source.setFile("", codecs.loader());
  EXPECT_TRUE(showsTheTestScene(source));
  EXPECT_EQ(codecs.calls, 0);
  source.setFile("/nonexistent/picture.png", codecs.loader());
  // The same path again, after a first attempt that failed: the failure is remembered too, and the
  // count stays at 1.
  source.setFile("/nonexistent/picture.png", codecs.loader());
  EXPECT_EQ(codecs.calls, 1);
}

TEST(SceneSource, WithoutTheCodecsAFileLeavesTheTestScene) {
  // Any file would do: without codecs it is never opened.
  SceneSource source;
  CountingLoader codecs;
  codecs.media = nullptr;
  source.setFile("/dev/null", codecs.loader());
  // Shows that the loader was really asked, so the fallback checked below follows from its null
  // answer.
  EXPECT_EQ(codecs.calls, 1);
  EXPECT_FALSE(source.usesFile());
  EXPECT_TRUE(showsTheTestScene(source));
}

}  // namespace
}  // namespace camemu
