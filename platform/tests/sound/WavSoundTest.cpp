// Reading WAV images: the formats played, and every malformed image refused without reading past it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WavImages.h"
#include "sound/SoundPlayer.h"
#include "sound/WavSound.h"

using namespace soundtest;
using platform::sound::parseWav;
using platform::sound::WavSound;

namespace {

// One image with what the parser must report about it: the format, the whole frames and the length
// in milliseconds.
struct GoodWav {
  const char* name;
  std::string image;
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
  uint32_t frames;
  uint32_t lengthMs;
};

class WavReads : public ::testing::TestWithParam<GoodWav> {};

TEST_P(WavReads, FormatSamplesAndLength) {
  const GoodWav& row = GetParam();
  // Exactly the image's bytes, so that any read past it shows under the address sanitizer.
  std::vector<uint8_t> bytes(row.image.begin(), row.image.end());
  WavSound sound;
  ASSERT_TRUE(parseWav(bytes.data(), bytes.size(), &sound));
  EXPECT_EQ(sound.channels, row.channels);
  EXPECT_EQ(sound.sampleRate, row.rate);
  EXPECT_EQ(sound.bitsPerSample, row.bits);
  EXPECT_EQ(sound.frames(), row.frames);
  EXPECT_EQ(sound.lengthMs(), row.lengthMs);
  EXPECT_EQ(sound.imageBytes, bytes.size());
  ASSERT_NE(sound.samples, nullptr);
  // The samples must end within the image, even if its last chunk is padded or holds part of a
  // frame.
  EXPECT_LE(sound.samples + sound.sampleBytes, bytes.data() + bytes.size());
}

// Puts a chunk of odd length, and so a pad byte, before the format, which is itself 18 bytes long
// instead of 16, and another chunk before the data. The 8000 bytes of samples are 4000 frames, or
// 500 ms at 8000 a second.
std::string withChunksBeforeData() {
  std::string samples(4000 * 2, '\x10');
  return riff(chunk("LIST", "odd") + chunk("fmt ", formatBody(1, 1, 8000, 16) + std::string("\0\0", 2)) +
              chunk("fact", "abcd") + chunk("data", samples));
}

std::string withPartialFrame() {
  // A stereo frame of 16 bits takes 4 bytes, so 403 bytes hold 100 frames, and the 3 left over
  // must not count.
  return riff(chunk("fmt ", formatBody(1, 2, 22050, 16)) + chunk("data", std::string(4 * 100 + 3, '\0')));
}

// Lengths round up to whole milliseconds: one frame at 8000 a second lasts 0.125 ms and counts as
// 1, and 100 frames at 22050 last about 4.5 ms and count as 5.
INSTANTIATE_TEST_SUITE_P(
    Images, WavReads,
    ::testing::Values(GoodWav{"Mono8", pcmSound(1, 11025, 8, 11025), 1, 11025, 8, 11025, 1000},
                      GoodWav{"Stereo16", pcmSound(2, 44100, 16, 4410), 2, 44100, 16, 4410, 100},
                      GoodWav{"LengthRoundsUp", pcmSound(1, 8000, 16, 1), 1, 8000, 16, 1, 1},
                      GoodWav{"ChunksBeforeDataAndPadding", withChunksBeforeData(), 1, 8000, 16, 4000, 500},
                      GoodWav{"PartialFrameDropped", withPartialFrame(), 2, 22050, 16, 100, 5}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadWav {
  const char* name;
  std::string image;
};

class WavRefuses : public ::testing::TestWithParam<BadWav> {};

TEST_P(WavRefuses, AMalformedImage) {
  std::vector<uint8_t> bytes(GetParam().image.begin(), GetParam().image.end());
  WavSound sound;
  EXPECT_FALSE(parseWav(bytes.data(), bytes.size(), &sound));
  // A refused image must not leave a pointer to samples behind.
  EXPECT_EQ(sound.samples, nullptr);
}

// Writes the length it is given instead of the real one, which riff() would always get right.
std::string riffClaiming(uint32_t length, const std::string& rest) {
  std::string out = "RIFF";
  putU32(out, length);
  return out + rest;
}

// A good mono format chunk of 24 bytes: 8 for id and length, 16 for the body.
const std::string kFormat = chunk("fmt ", formatBody(1, 1, 8000, 8));

// Rows keep the rest of the image valid where they can, so that one rule is tested at a time.
// NotWave claims 4 + 24 + 12 = 40 bytes, which is right, and only its form id is wrong. 0xFFFFFFF8
// plus the 8 header bytes wraps to 0 in 32 bits, so a careless sum would pass. BlockAlignWrong
// says 2 where 16-bit stereo needs 4. DataPastTheEnd claims 0x1000 bytes, in little-endian order,
// with only 4 there.
INSTANTIATE_TEST_SUITE_P(
    Images, WavRefuses,
    ::testing::Values(
        BadWav{"Empty", ""}, BadWav{"NotRiff", "RIFX" + std::string(40, '\0')},
        BadWav{"RiffLongerThanTheBuffer", riffClaiming(1000, "WAVE" + kFormat + chunk("data", "abcd"))},
        BadWav{"RiffLengthWraps", riffClaiming(0xFFFFFFF8u, "WAVE" + kFormat + chunk("data", "abcd"))},
        BadWav{"NotWave", riffClaiming(4 + 24 + 12, "AVI " + kFormat + chunk("data", "abcd"))},
        BadWav{"DataBeforeFormat", riff(chunk("data", "abcd") + kFormat)},
        BadWav{"NoData", riff(kFormat)},
        BadWav{"NotPcm", riff(chunk("fmt ", formatBody(3, 1, 8000, 32)) + chunk("data", "abcd"))},
        BadWav{"TwentyFourBits", riff(chunk("fmt ", formatBody(1, 1, 8000, 24)) + chunk("data", "abcdef"))},
        BadWav{"ThreeChannels", riff(chunk("fmt ", formatBody(1, 3, 8000, 8)) + chunk("data", "abc"))},
        BadWav{"RateZero", riff(chunk("fmt ", formatBody(1, 1, 0, 8)) + chunk("data", "abcd"))},
        BadWav{"BlockAlignWrong", riff(chunk("fmt ", formatBody(1, 2, 8000, 16, 2)) + chunk("data", "abcd"))},
        BadWav{"ShortFormat", riff(chunk("fmt ", formatBody(1, 1, 8000, 8).substr(0, 12)) + chunk("data", "ab"))},
        BadWav{"DataPastTheEnd", riff(kFormat + "data" + std::string("\x00\x10\x00\x00", 4) + "abcd")},
        BadWav{"ChunkLengthHuge", riff(std::string("junk\xFF\xFF\xFF\xFF", 8) + kFormat + chunk("data", "ab"))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WavVolume, ScalesEachChannelByItsWord) {
  std::vector<int16_t> samples = {20000, 20000, -20000, -20000};
  // Samples alternate left and right, and the count is of samples, not frames. The low word 0xFFFF
  // leaves the left ones unchanged; the high word 0x8000 halves the right ones, from 20000 to
  // about 10000.
  platform::sound::applyVolume(samples.data(), samples.size(), 2, 0x8000FFFFu);
  EXPECT_EQ(samples[0], 20000);
  EXPECT_NEAR(samples[1], 10000, 1);
  EXPECT_EQ(samples[2], -20000);
  EXPECT_NEAR(samples[3], -10000, 1);
  std::vector<int16_t> mono = {32767, -32768};
  // A mono sound follows the low word alone: it is 0 here, so even the extreme values become
  // silence although the high word is at full.
  platform::sound::applyVolume(mono.data(), mono.size(), 1, 0xFFFF0000u);
  EXPECT_EQ(mono[0], 0);
  EXPECT_EQ(mono[1], 0);
}

}  // namespace
