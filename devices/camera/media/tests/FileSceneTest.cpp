/*
 * Writes small pictures and clips with the project's own encoders, opens them as scenes and checks
 * the rendered pixels against what was drawn. The expected colours have margins because the JPEG
 * and video coding lose some detail. The refused cases run the other way: each makes a name that
 * is not a plain file and expects open() to answer null. Temporary names carry the process id, so
 * test processes running side by side do not share files, and each test removes what it made.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "ClipRecorder.h"
#include "FileScene.h"
#include "JpegEncoder.h"
#include "LinkedMediaCodecs.h"
#include "SceneSource.h"

namespace camemu {
namespace {

// The fclose stands first in the final test, so the file is closed even after a short write, and a
// flush that fails at the close also counts as a failure.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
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
  // Declared before the recorder so that it outlives it: the recorder's callback writes into this
  // vector by reference.
  std::vector<uint8_t> file;
  ClipRecorder recorder;
  ClipSettings settings;
  settings.width = 176;
  settings.height = 144;
  settings.sound = false;
  if (!recorder.open(settings, [&](const uint8_t* data, size_t size, uint64_t offset) {
        // Pieces come with their offset. The vector grows to the furthest end seen, and a piece at
        // an earlier offset overwrites what is there.
        if (file.size() < offset + size) file.resize(offset + size);
        std::memcpy(file.data() + offset, data, size);
      })) {
    return {};
  }
  Nv21Image frame(176, 144);
  for (int i = 0; i < 30; ++i) {
    // Luma climbs by 7 a frame, from 20 to 20 + 29 x 7 = 223, which still fits a byte; chroma
    // stays neutral.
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
  // Both points lie on the middle row, well to either side of the colour edge at x = 512. Source
  // and target are both 4:3, so nothing is cut off.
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
  // Frame 1 (66 ms, luma 27) is the one showing at 100 ms and frame 27 (1800 ms, luma 209) at 1800
  // ms, so the margin of 60 is met with plenty to spare.
  ASSERT_TRUE(scene->render(100, 320, 240, early.data()));
  ASSERT_TRUE(scene->render(1800, 320, 240, late.data()));
  EXPECT_GT(late.pixel(160, 120).y, early.pixel(160, 120).y + 60);
  // Past the end it starts over.
  ASSERT_TRUE(scene->render(2000 + 100, 320, 240, again.data()));
  // The margin of 10 is wider than one frame's step of 7, so landing a frame off after the loop
  // still passes.
  EXPECT_NEAR(again.pixel(160, 120).y, early.pixel(160, 120).y, 10);
  std::remove(path.c_str());
}

TEST(SceneSource, UsesTheFileWhileItIsAskedFor) {
  const std::string path = writeSplitPicture();
  ASSERT_FALSE(path.empty());
  SceneSource source;
  const MediaLoader linked = [](std::string&) -> MediaCodecs* { return &LinkedMediaCodecs::instance(); };
  source.setFile(path, linked);
  EXPECT_TRUE(source.usesFile());
  Nv21Image frame(400, 400);
  // The middle 480 columns, 80 to 559, are kept. Output x = 20 comes from about 80 + 24 = 104
  // (green) and x = 380 from about 536 (magenta).
  source.render(0, 400, 400, frame.data());
  // Cut from the centre to a square: green left, magenta right.
  EXPECT_LT(frame.pixel(20, 200).v, 100);
  EXPECT_GT(frame.pixel(380, 200).v, 160);
  source.setFile("", linked);
  EXPECT_FALSE(source.usesFile());
  std::remove(path.c_str());
}

// What a scene may not be: only a plain file is read, and opening any other never waits.
struct RefusedScene {
  // Ends up in both the test's name and its folder's name, so it has to be unique and made of
  // letters and digits.
  const char* name;
  // Prepares the case inside `folder` and returns the name to open; an empty result means the
  // preparation failed. A plain function pointer, so the lambdas below cannot capture anything.
  std::string (*make)(const std::string& folder);
};

class RefusedSceneTest : public testing::TestWithParam<RefusedScene> {
 protected:
  void SetUp() override {
    // Two cases create a scene.fifo; the case name in the folder keeps them apart.
    m_folder = testing::TempDir() + "camemu_refused_" + std::to_string(::getpid()) + "_" + GetParam().name;
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }
  std::string m_folder;
};

TEST_P(RefusedSceneTest, IsNotOpened) {
  const std::string value = GetParam().make(m_folder);
  // Without this check a failed mkfifo would pass as a refused scene.
  ASSERT_FALSE(value.empty());
  EXPECT_EQ(FileScene::open(value), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RefusedSceneTest,
    testing::Values(
        // Nobody ever writes to it: reading it would wait for ever.
        RefusedScene{"Fifo",
                     [](const std::string& folder) {
                       std::string path = folder + "/scene.fifo";
                       return ::mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
                     }},
        RefusedScene{"Folder", [](const std::string& folder) { return folder; }},
        RefusedScene{"CharacterDevice", [](const std::string&) { return std::string("/dev/zero"); }},
        RefusedScene{"Missing", [](const std::string& folder) { return folder + "/none.png"; }},
        RefusedScene{"StandardInput", [](const std::string&) { return std::string("pipe:0"); }},
        RefusedScene{"FileUrlOfAFifo",
                     [](const std::string& folder) {
                       // FFmpeg understands a file: prefix itself, so the same kind of fifo is
                       // asked for here by a name that is not a plain path.
                       std::string path = folder + "/scene.fifo";
                       return ::mkfifo(path.c_str(), 0600) == 0 ? "file:" + path : std::string();
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileScene, AnAddressOnTheNetworkIsNeverFetched) {
  // A server on the loopback that counts its connections and closes each at once.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // From here the kernel completes connections by itself and queues them, so an attempt made
  // inside open() would still be waiting for the accept below.
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  // The port was left zero for the kernel to choose a free one; this reads back which it took.
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/scene.png";
  EXPECT_EQ(FileScene::open(url), nullptr);
  ::fcntl(listener, F_SETFL, O_NONBLOCK);
  // The listener no longer blocks, so an empty queue gives -1 at once instead of holding the test.
  int accepted = ::accept(listener, nullptr, nullptr);
  EXPECT_LT(accepted, 0) << "the scene was fetched from " << url;
  if (accepted >= 0) ::close(accepted);
  ::close(listener);
}

TEST(FileScene, APlainFileWhoseNameLooksLikeAnAddressIsRead) {
  const std::string picture = writeSplitPicture();
  ASSERT_FALSE(picture.empty());
  const std::string folder = testing::TempDir() + "camemu_named_" + std::to_string(::getpid());
  std::filesystem::create_directories(folder + "/http:");
  const std::string path = folder + "/http:/scene.jpg";
  // Moves the picture rather than copying it, so removing the folder clears up everything.
  std::filesystem::rename(picture, path);
  EXPECT_NE(FileScene::open(path), nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace camemu
