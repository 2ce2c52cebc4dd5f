/*
 * Checks that a frame recorder writes a numbered PNG when the picture changes, stops at its limit,
 * and keeps nothing while it is not active. Each test has a folder path of its own, made from the
 * process id and the test name, which is removed before and after it.
 */
#include "FrameRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "PngFile.h"

namespace {

class FrameRecorderTest : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() /
               ("frames-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leaves no folder in place, so the recorder has to create it, and files of an earlier run
    // cannot pass for new ones.
    std::filesystem::remove_all(m_folder);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }
  std::filesystem::path m_folder;
};

TEST_F(FrameRecorderTest, KeepsEachChangedFrameInOrderUpToTheLimit) {
  host::FrameRecorder recorder(m_folder.string(), 3);
  std::vector<uint32_t> red(4 * 2, 0xFFFF0000u), blue(4 * 2, 0xFF0000FFu);
  for (const auto* frame : {&red, &red, &blue, &blue, &red, &blue}) {
    EXPECT_EQ(recorder.offer(frame->data(), 4, 2), "");
  }
  // red, blue, red: the repeats are skipped and the fourth change is past the limit.
  EXPECT_EQ(recorder.kept(), 3u);
  EXPECT_FALSE(recorder.active());
  const uint32_t expected[] = {0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u};
  for (int i = 0; i < 3; ++i) {
    host::PngImage image;
    ASSERT_EQ(host::readPng((m_folder / ("frame-000" + std::to_string(i + 1) + ".png")).string(), image), "");
    EXPECT_EQ(image.width, 4);
    // Pixel 5 of a picture 4 wide is row 1, column 1 (1 * 4 + 1), so the second row is checked
    // too.
    EXPECT_EQ(image.pixels.at(5), expected[i]) << "frame " << i + 1;
  }
  EXPECT_FALSE(std::filesystem::exists(m_folder / "frame-0004.png"));
}

TEST_F(FrameRecorderTest, WithoutAFolderKeepsNothing) {
  host::FrameRecorder recorder("", 300);
  std::vector<uint32_t> frame(4, 0xFF000000u);
  EXPECT_FALSE(recorder.active());
  EXPECT_EQ(recorder.offer(frame.data(), 2, 2), "");
  EXPECT_EQ(recorder.kept(), 0u);
}

}  // namespace
