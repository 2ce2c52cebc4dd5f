// The JPEG writer (read back with libjpeg), the frame converter and the quarter turns, and the box fitting of
// ImageUtil.
#include <gtest/gtest.h>

#include <algorithm>
#include <windows.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "camera/ImageUtil.h"
#include "camera/JpegWriter.h"
#include "internal/Device.h"

namespace {

// Checks the still path's pixel code: the JPEG writer and the resizer through files, the frame
// converter and the rotations through buffers in memory. File tests write under a device path such
// as \thumb.thm, turn it into a host path with hostPath and read it back with decode, so libjpeg
// and not the code under test judges the result. Input frames for the converter come from
// uniformFrame or are filled in place, and the expected bytes are worked out with the same integer
// arithmetic the conversion uses.
struct Decoded {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<BYTE> rgb;
};

// libjpeg hands its error callback only a pointer to the jpeg_error_mgr. `standard` has to stay
// the first member, so that this pointer can be cast back to the whole struct to reach `jumpBack`.
struct DecodeErrors {
  jpeg_error_mgr standard;
  jmp_buf jumpBack;
};

// Gives false when the file can't be opened or libjpeg reports a fatal error; `out` may then be
// partly filled. The pixels come out red first, in rows without padding.
bool decode(const std::filesystem::path& path, Decoded* out) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  jpeg_decompress_struct info;
  DecodeErrors errors;
  info.err = jpeg_std_error(&errors.standard);
  // libjpeg's own error_exit ends the process, and a replacement must not return to the library.
  // The jump takes control back to decode, so a broken picture fails one test and not the whole
  // program.
  errors.standard.error_exit = [](j_common_ptr common) {
    longjmp(reinterpret_cast<DecodeErrors*>(common->err)->jumpBack, 1);
  };
  // Armed before the first decoding call, as an error in a later one lands here with 1. The first
  // pass gets 0 and goes on.
  if (setjmp(errors.jumpBack)) {
    jpeg_destroy_decompress(&info);
    fclose(file);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // The colour space has to be chosen between these two calls: reading the header sets a default,
  // and starting the decompression fixes it along with output_width and output_height.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out->width = info.output_width;
  out->height = info.output_height;
  out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
  while (info.output_scanline < info.output_height) {
    // libjpeg advances output_scanline itself, so the row's address follows from it: for a picture
    // 64 wide, row 2 starts at byte 2 x 64 x 3 = 384.
    JSAMPROW row = out->rgb.data() + static_cast<size_t>(info.output_scanline) * out->width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  fclose(file);
  return true;
}

// Takes the path without its leading separator: \thumb.thm on the device is root/thumb.thm below
// the device root.
std::filesystem::path hostPath(const std::string& devicePath) {
  return platform::deviceRoot() / "root" / devicePath;
}

// One flat colour keeps compression losses small, and the tolerance of 6 covers what remains.
TEST(JpegWriter, WritesAPictureThatDecodesWithItsSizeAndColours) {
  const uint32_t width = 64;
  const uint32_t height = 48;
  std::vector<BYTE> bgr(width * height * 3);
  for (size_t i = 0; i < width * height; ++i) {
    bgr[i * 3] = 200;     // blue
    bgr[i * 3 + 1] = 60;  // green
    bgr[i * 3 + 2] = 20;  // red
  }
  ASSERT_TRUE(JpegWriter::writeJpeg(u"\\thumb.thm", 90, width, height, bgr.data()));
  Decoded decoded;
  ASSERT_TRUE(decode(hostPath("thumb.thm"), &decoded));
  EXPECT_EQ(decoded.width, width);
  EXPECT_EQ(decoded.height, height);
  // Red first once decoded: the writer swapped blue and red.
  EXPECT_NEAR(decoded.rgb[0], 20, 6);
  EXPECT_NEAR(decoded.rgb[1], 60, 6);
  EXPECT_NEAR(decoded.rgb[2], 200, 6);
  DeleteFileW(u"\\thumb.thm");
}

TEST(JpegWriter, AFolderThatDoesNotExistAnswersFalse) {
  std::vector<BYTE> bgr(16 * 16 * 3, 0);
  EXPECT_FALSE(JpegWriter::writeJpeg(u"\\NoSuchFolder\\a.thm", 50, 16, 16, bgr.data()));
  EXPECT_FALSE(std::filesystem::exists(hostPath("NoSuchFolder")));
}

TEST(JpegWriter, APictureTheLibraryRefusesLeavesNoFile) {
  // One pixel for a picture said to be 70000 wide, so the refusal must also come before any row is
  // read. libjpeg takes at most 65500 pixels a side.
  std::vector<BYTE> bgr(3, 0);
  // Too wide for a JPEG: refused before any file is made.
  EXPECT_FALSE(JpegWriter::writeJpeg(u"\\wide.thm", 50, 70000, 1, bgr.data()));
  EXPECT_FALSE(std::filesystem::exists(hostPath("wide.thm")));
}

// Lays out a luma plane followed by one V, U pair for each 2 x 2 block, in a buffer of three bytes
// a pixel. For 16 x 8 that is 128 luma bytes, 64 chroma bytes and 192 spare zeros; the turning
// conversion needs this spare room.
std::vector<BYTE> uniformFrame(uint32_t width, uint32_t height, BYTE y, BYTE v, BYTE u) {
  std::vector<BYTE> frame(static_cast<size_t>(width) * height * 3, 0);
  std::fill(frame.begin(), frame.begin() + width * height, y);
  for (size_t i = 0; i < width * height / 4; ++i) {
    frame[width * height + 2 * i] = v;
    frame[width * height + 2 * i + 1] = u;
  }
  return frame;
}

TEST(ConvertFrame, MidGreyStaysMidGrey) {
  std::vector<BYTE> frame = uniformFrame(16, 8, 128, 128, 128);
  std::vector<BYTE> out(16 * 8 * 3);
  ASSERT_EQ(convertFrame(frame.data(), frame.size(), 8, 16, out.data(), false), 1);
  for (BYTE value : out) EXPECT_EQ(value, 128);
}

TEST(ConvertFrame, BrightLumaWithFullVClampsRed) {
  std::vector<BYTE> frame = uniformFrame(4, 4, 250, 255, 128);
  std::vector<BYTE> out(4 * 4 * 3);
  ASSERT_EQ(convertFrame(frame.data(), frame.size(), 4, 4, out.data(), false), 1);
  EXPECT_EQ(out[2], 255);  // red: 250 + 127 x 1.371, clamped
  EXPECT_EQ(out[0], 250);  // blue: U is neutral
  // 127 x 698 / 1000 truncates to 88, so green is 162.
  EXPECT_EQ(out[1], 250 - 127 * 698 / 1000);
}

// Every chroma pair, at the darkest, a middle and a bright luma, against the integer arithmetic the conversion is
// defined by (division by 1000 truncating, each channel clamped).
TEST(ConvertFrame, EveryChromaPairFollowsTheIntegerFormula) {
  constexpr uint32_t kWidth = 512, kHeight = 512;  // one 2 x 2 block for each (U, V)
  for (int luma : {0, 131, 250}) {
    std::vector<BYTE> frame(kWidth * kHeight * 3 / 2);
    std::fill(frame.begin(), frame.begin() + kWidth * kHeight, static_cast<BYTE>(luma));
    // 256 blocks a row and 256 rows of them give 65536 blocks, one for each pair. Block 513 has V
    // 1 and U 2, and its top-left pixel is at x 2, y 4.
    for (uint32_t block = 0; block < kWidth * kHeight / 4; ++block) {
      frame[kWidth * kHeight + 2 * block] = static_cast<BYTE>(block % 256);      // V
      frame[kWidth * kHeight + 2 * block + 1] = static_cast<BYTE>(block / 256);  // U
    }
    std::vector<BYTE> out(kWidth * kHeight * 3);
    ASSERT_EQ(convertFrame(frame.data(), frame.size(), kHeight, kWidth, out.data(), false), 1);
    for (uint32_t block = 0; block < kWidth * kHeight / 4; ++block) {
      const int v = static_cast<int>(block % 256), u = static_cast<int>(block / 256);
      const uint32_t x = 2 * (block % (kWidth / 2)), y = 2 * (block / (kWidth / 2));
      // The block's bottom-right pixel, which shows that the chroma pair reaches beyond the
      // block's first pixel.
      const BYTE* pixel = out.data() + (static_cast<size_t>(y + 1) * kWidth + x + 1) * 3;
      const auto clamp = [](int value) { return std::clamp(value, 0, 255); };
      ASSERT_EQ(pixel[0], clamp(luma + (u - 128) * 1732 / 1000)) << "U " << u << " V " << v << " Y " << luma;
      // The two terms are divided separately: with U and V both 127 each truncates to 0, while
      // dividing their sum, 1034, would give 1.
      ASSERT_EQ(pixel[1], clamp((128 - u) * 336 / 1000 + (128 - v) * 698 / 1000 + luma)) << "U " << u << " V " << v;
      ASSERT_EQ(pixel[2], clamp(luma + (v - 128) * 1371 / 1000)) << "U " << u << " V " << v;
    }
  }
}

// Blue rises to 186 and red stays at the luma. Read in the other order, the pair would raise red
// instead.
TEST(ConvertFrame, VAndUAreReadInThatOrder) {
  std::vector<BYTE> frame = uniformFrame(4, 4, 100, 128, 178);  // U high: blue
  std::vector<BYTE> out(4 * 4 * 3);
  ASSERT_EQ(convertFrame(frame.data(), frame.size(), 4, 4, out.data(), false), 1);
  EXPECT_EQ(out[0], 100 + 50 * 1732 / 1000);
  EXPECT_EQ(out[2], 100);
}

TEST(ConvertFrame, RotationTurnsCounterClockwiseAndNeedsRoomInTheFrame) {
  // A 4-wide, 2-high frame whose top-left pixel is bright.
  std::vector<BYTE> frame = uniformFrame(4, 2, 16, 128, 128);
  frame[0] = 235;
  std::vector<BYTE> out(4 * 2 * 3);
  // The 12 bytes that the 4:2:0 data fills are not enough for a turn; the same frame passes with
  // its full 24 bytes. The sizes given, 4 and 2, are the height and width of the turned picture.
  EXPECT_EQ(convertFrame(frame.data(), 4 * 2 * 3 / 2, 4, 2, out.data(), true), 0);
  ASSERT_EQ(convertFrame(frame.data(), frame.size(), 4, 2, out.data(), true), 1);
  // The picture is 2 wide and 4 high; source (0, 0) lands at (0, 3).
  EXPECT_EQ(out[(3 * 2 + 0) * 3], 235);
  EXPECT_EQ(out[0], 16);
}

TEST(RotateBgr, TurnsAQuarterClockwise) {
  // 3 wide, 2 high; pixel values tell their source position.
  std::vector<BYTE> picture(3 * 2 * 3);
  // Only the first byte of each pixel carries the mark. The turned picture is read from `picture`
  // itself, not from `scratch`.
  for (size_t i = 0; i < 6; ++i) picture[i * 3] = static_cast<BYTE>(i);
  std::vector<BYTE> scratch(picture.size());
  ASSERT_EQ(rotateBgr(scratch.data(), picture.data(), 3, 2), 1);
  // Now 2 wide, 3 high: source (c, r) is at (1 - r, c).
  const BYTE expected[6] = {3, 0, 4, 1, 5, 2};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(picture[i * 3], expected[i]);
}

TEST(RotatePixels, OnlySixteenAndTwentyFourBitsAreTurned) {
  BYTE source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  BYTE destination[8] = {};
  EXPECT_FALSE(rotatePixels(source, destination, 1, 8, 8, 32, 2, 1));
  // With 0 as the third argument the pixels stay where they are, so the 2 x 2 picture of 16 bits
  // comes out byte for byte.
  EXPECT_TRUE(rotatePixels(source, destination, 0, 4, 4, 16, 2, 2));
  EXPECT_EQ(std::vector<BYTE>(destination, destination + 8), std::vector<BYTE>(source, source + 8));
}

TEST(ImageUtil, BoxFittingKeepsTheAspectWhenAsked) {
  uint32_t width = 0;
  uint32_t height = 0;
  ImageUtil::fitSize(1600, 1200, 640, 480, true, &width, &height);
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  // The height is the tighter side: 1200 x 480 / 1600 = 360.
  ImageUtil::fitSize(1200, 1600, 640, 480, true, &width, &height);
  EXPECT_EQ(width, 360u);
  EXPECT_EQ(height, 480u);
  ImageUtil::fitSize(1200, 1600, 640, 480, false, &width, &height);
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
}

TEST(ImageUtil, ABoxBelowSixteenIsRefusedBeforeAnyFileIsOpened) {
  ImageUtil util;
  EXPECT_FALSE(util.resizeToJpeg(u"\\missing.jpg", u"\\out.jpg", 15, 480, true));
  EXPECT_FALSE(util.resizeToJpeg(u"\\missing.jpg", u"\\out.jpg", 640, 15, true));
  EXPECT_FALSE(std::filesystem::exists(hostPath("out.jpg")));
}

TEST(ImageUtil, APictureIsShrunkIntoTheBox) {
  ImageUtil util;
  // Resizing depends on the platform's imaging factory, so without one the test is skipped rather
  // than failed.
  if (!util.hasFactory()) GTEST_SKIP() << "no imaging factory on this platform build";
  std::vector<BYTE> bgr(1200 * 1600 * 3, 90);
  ASSERT_TRUE(JpegWriter::writeJpeg(u"\\tall.jpg", 80, 1200, 1600, bgr.data()));
  ASSERT_TRUE(util.resizeToJpeg(u"\\tall.jpg", u"\\small.jpg", 640, 480, true));
  Decoded decoded;
  ASSERT_TRUE(decode(hostPath("small.jpg"), &decoded));
  EXPECT_EQ(decoded.width, 360u);
  EXPECT_EQ(decoded.height, 480u);
  DeleteFileW(u"\\tall.jpg");
  DeleteFileW(u"\\small.jpg");
}

}  // namespace
