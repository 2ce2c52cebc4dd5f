/*
 * Checks that a scene can come from a file, a still picture or a clip, rendered at the size asked
 * for. The helpers make their input with the camera's own encoder and recorder and answer an empty
 * path when the file cannot be written, which the tests assert on before going further. Expected
 * pixels are given as ranges, since both codings are lossy.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ClipRecorder.h"
#include "FileScene.h"
#include "JpegEncoder.h"
#include "SceneSource.h"

namespace camemu {
namespace {

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; a failed flush counts
  // as failure too.
  return std::fclose(out) == 0 && ok;
}

// A 640 x 480 picture: its left half green, its right half magenta.
std::string writeSplitPicture() {
  Nv21Image picture(640, 480);
  picture.fillRect({0, 0, 320, 480}, rgbToYuv(20, 200, 20));
  picture.fillRect({320, 0, 320, 480}, rgbToYuv(200, 20, 200));
  std::vector<uint8_t> jpeg;
  JpegEncoder::encode(picture.data(), 640, 480, {0, 0, 640, 480}, 95, nullptr, nullptr, jpeg);
  std::string path = testing::TempDir() + "camemu_scene_" + std::to_string(::getpid()) + ".jpg";
  return writeFile(path, jpeg) ? path : std::string();
}

// A two-second clip whose brightness rises with time.
std::string writeRampClip() {
  std::vector<uint8_t> file;
  ClipRecorder recorder;
  ClipSettings settings;
  settings.width = 176;
  settings.height = 144;
  settings.sound = false;
  if (!recorder.open(settings, [&](const uint8_t* data, size_t size, uint64_t offset) {
        // A chunk may land inside what is already there: the buffer grows but does not shrink, and
        // bytes are overwritten in place.
        if (file.size() < offset + size) file.resize(offset + size);
        std::memcpy(file.data() + offset, data, size);
      })) {
    return {};
  }
  Nv21Image frame(176, 144);
  for (int i = 0; i < 30; ++i) {
    // Luma climbs by 7 a frame, from 20 to 223 at i = 29, and so fits a byte. The timestamps are
    // milliseconds at 15 frames a second: 0, 66, 133, up to 1933.
    frame.fill({static_cast<uint8_t>(20 + i * 7), 128, 128});
    recorder.addFrame(frame.data(), i * 1000 / 15);
  }
  recorder.finish();
  std::string path = testing::TempDir() + "camemu_scene_" + std::to_string(::getpid()) + ".3gp";
  return writeFile(path, file) ? path : std::string();
}

TEST(FileScene, StillPictureIsScaledToTheAskedSizeAndKeepsItsColours) {
  const std::string path = writeSplitPicture();
  ASSERT_FALSE(path.empty());
  std::unique_ptr<FileScene> scene = FileScene::open(path);
  ASSERT_NE(scene, nullptr);
  EXPECT_FALSE(scene->isClip());
  Nv21Image frame(1024, 768);
  ASSERT_TRUE(scene->render(0, 1024, 768, frame.data()));
  Yuv left = frame.pixel(100, 384), right = frame.pixel(900, 384);
  EXPECT_NEAR(left.y, rgbToYuv(20, 200, 20).y, 6);
  EXPECT_LT(left.v, 100);
  EXPECT_GT(right.v, 160);
  std::remove(path.c_str());
}

TEST(FileScene, ClipPlaysOnTheDeviceClockAndLoops) {
  const std::string path = writeRampClip();
  ASSERT_FALSE(path.empty());
  std::unique_ptr<FileScene> scene = FileScene::open(path);
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(scene->isClip());
  Nv21Image early(320, 240), late(320, 240), again(320, 240);
  ASSERT_TRUE(scene->render(100, 320, 240, early.data()));
  ASSERT_TRUE(scene->render(1800, 320, 240, late.data()));
  // The frame stamped 1800 is i = 27 with luma 209, while around 100 ms luma is near 27, so a
  // margin of 60 leaves room for coding loss.
  EXPECT_GT(late.pixel(160, 120).y, early.pixel(160, 120).y + 60);
  // Past the end it starts over.
  ASSERT_TRUE(scene->render(2000 + 100, 320, 240, again.data()));
  EXPECT_NEAR(again.pixel(160, 120).y, early.pixel(160, 120).y, 10);
  std::remove(path.c_str());
}

TEST(SceneSource, UsesTheFileWhileItIsAskedFor) {
  const std::string path = writeSplitPicture();
  ASSERT_FALSE(path.empty());
  SceneSource source;
  source.setFile(path);
  EXPECT_TRUE(source.usesFile());
  // The 480-wide square starts at source column 80, so output columns 20 and 380 show source
  // columns 104 and 536, on either side of the border at 320.
  Nv21Image frame(400, 400);
  source.render(0, 400, 400, frame.data());
  // Cut from the centre to a square: green left, magenta right.
  EXPECT_LT(frame.pixel(20, 200).v, 100);
  EXPECT_GT(frame.pixel(380, 200).v, 160);
  source.setFile("");
  EXPECT_FALSE(source.usesFile());
  std::remove(path.c_str());
}

}  // namespace
}  // namespace camemu
