// Checks the built picture and sound containers against the id list: every listed picture is there and decodes at
// its listed size, the splash blocks are raw 288 x 288 pixels, and every sound id holds a playable PCM WAV image.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>

#include "BlobContents.h"
#include "PictureList.h"
#include "PngPicture.h"
#include "WavInfo.h"

namespace {

// Both files are loaded again for each test. A fatal failure in SetUp makes gtest skip the test
// body, so the tests use m_list and m_blob without checking them first.
class Artwork : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_list.load(TAVELO_IMAGES_LIST, &error)) << error;
    ASSERT_TRUE(m_blob.load(TAVELO_IMAGES_BLOB, &error)) << error;
  }
  PictureList m_list;
  BlobContents m_blob;
};

TEST_F(Artwork, EveryListedPictureIsInTheContainerAndDecodesAtItsListedSize) {
  ASSERT_FALSE(m_list.pictures().empty());
  for (const PictureList::Picture& entry : m_list.pictures()) {
    SCOPED_TRACE("picture " + std::to_string(entry.id) + " " + entry.stem);
    const BlobContents::Entry* found = m_blob.find(entry.id);
    ASSERT_NE(found, nullptr);
    PngPicture picture;
    std::string error;
    // A raw block carries no size of its own, so the listed size is handed in and the payload must
    // be exactly width x height x 4 bytes. For raw entries the two comparisons below then hold by
    // themselves; for PNGs they compare the decoded size with the list.
    if (entry.raw)
      ASSERT_TRUE(picture.fromArgbWords(found->payload, entry.width, entry.height));
    else
      ASSERT_TRUE(picture.decode(found->payload, &error)) << error;
    EXPECT_EQ(picture.width(), entry.width);
    EXPECT_EQ(picture.height(), entry.height);
  }
}

TEST_F(Artwork, EveryPictureHasVisiblePixels) {
  for (const PictureList::Picture& entry : m_list.pictures()) {
    // Raw blocks have no PNG header to decode; the splash test below checks their alpha bytes
    // instead.
    if (entry.raw) continue;
    SCOPED_TRACE("picture " + std::to_string(entry.id) + " " + entry.stem);
    const BlobContents::Entry* found = m_blob.find(entry.id);
    ASSERT_NE(found, nullptr);
    PngPicture picture;
    std::string error;
    ASSERT_TRUE(picture.decode(found->payload, &error)) << error;
    uint32_t visible = 0;
    // A pixel counts as visible from alpha 128, about half opaque. One such pixel is enough to
    // pass, so this catches blank pictures, not faint ones.
    for (uint32_t y = 0; y < picture.height(); ++y)
      for (uint32_t x = 0; x < picture.width(); ++x) visible += picture.pixel(x, y)[3] >= 128 ? 1 : 0;
    EXPECT_GT(visible, 0u);
  }
}

TEST_F(Artwork, SplashBlocksAreRaw288By288OpaquePixels) {
  for (uint32_t id : {123u, 124u}) {
    SCOPED_TRACE("splash " + std::to_string(id));
    const BlobContents::Entry* found = m_blob.find(id);
    ASSERT_NE(found, nullptr);
    // 288 x 288 pixels x 4 bytes = 331776.
    ASSERT_EQ(found->payload.size(), 331776u);
    // Stored little-endian, so the alpha byte of each 0xAARRGGBB word comes fourth.
    for (size_t k = 3; k < found->payload.size(); k += 4) ASSERT_EQ(uint8_t(found->payload[k]), 0xFF) << k;
  }
}

TEST_F(Artwork, ContainerHoldsEachListedIdOnceAndNothingElse) {
  // Multisets keep repeats, so an id stored twice but listed once makes the two sides differ.
  // find() returns the first match and would hide the second entry.
  std::multiset<uint32_t> stored;
  for (const BlobContents::Entry& entry : m_blob.entries()) stored.insert(entry.id);
  std::multiset<uint32_t> listed;
  for (const PictureList::Picture& entry : m_list.pictures()) {
    EXPECT_GE(entry.id, 1u);
    EXPECT_LE(entry.id, 250u);
    listed.insert(entry.id);
  }
  EXPECT_EQ(stored, listed);
}

struct SoundCase {
  const char* name;
  uint32_t id;
  uint32_t maxMs;
};

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of
// SoundCase.
void PrintTo(const SoundCase& sound, std::ostream* out) { *out << sound.name << " (id " << sound.id << ")"; }

class Sounds : public ::testing::TestWithParam<SoundCase> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_blob.load(TAVELO_SOUNDS_BLOB, &error)) << error;
  }
  BlobContents m_blob;
};

TEST_P(Sounds, IsShortMonoPcmWavWithAudibleSamples) {
  const SoundCase& sound = GetParam();
  const BlobContents::Entry* found = m_blob.find(sound.id);
  ASSERT_NE(found, nullptr);
  WavInfo wav;
  std::string error;
  ASSERT_TRUE(wav.parse(found->payload, &error)) << error;
  EXPECT_EQ(wav.formatTag(), 1);
  EXPECT_EQ(wav.channels(), 1);
  EXPECT_EQ(wav.sampleRate(), 22050u);
  EXPECT_EQ(wav.bitsPerSample(), 16);
  EXPECT_EQ(wav.blockAlign(), 2);
  // Follows from the values above: 22050 samples a second x 2 bytes a block = 44100.
  EXPECT_EQ(wav.byteRate(), 44100u);
  ASSERT_GT(wav.dataBytes(), 0u);
  EXPECT_EQ(wav.dataBytes() % 2, 0u);
  // durationMs() rounds down, so the limit is inclusive and a fraction of a millisecond over it
  // still passes. For a limit of 200, 8820 bytes give 8820 x 1000 / 44100 = 200 exactly.
  EXPECT_LE(wav.durationMs(), sound.maxMs);
  int peak = 0;
  // parse() has already checked that the data chunk ends inside the payload, so these offsets need
  // no further check.
  for (size_t at = wav.dataOffset(); at + 1 < wav.dataOffset() + wav.dataBytes(); at += 2) {
    // The bytes go through uint8_t so that a negative char does not spread its sign bits. The
    // int16_t cast then restores the sample's own sign: 00 80 becomes 0x8000 and so -32768, whose
    // negation still fits in the int used for the peak.
    const int sample = int16_t(uint16_t(uint8_t(found->payload[at]) | uint8_t(found->payload[at + 1]) << 8));
    peak = std::max(peak, sample < 0 ? -sample : sample);
  }
  // 3000 is about 9% of the 16-bit full scale, so silence or very faint noise fails.
  EXPECT_GT(peak, 3000);
}

// Id 12 is played synchronously at the start and end of a recording, so it must stay short.
constexpr SoundCase kSounds[] = {
    {"KeyClick", 0, 200},        {"ShutterOne", 1, 800},      {"ShutterTwo", 2, 800},
    {"ShutterThree", 3, 800},    {"ShutterFour", 4, 800},     {"FocusLocked", 5, 400},
    {"LimitOrError", 6, 700},    {"FocusFailed", 7, 600},     {"MultiShotClick", 8, 300},
    {"StorageFull", 9, 1200},    {"SelfTimerFast", 10, 300},  {"SelfTimerBeep", 11, 400},
    {"RecordingStartStop", 12, 350},
};

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Container, Sounds, ::testing::ValuesIn(kSounds),
                         [](const ::testing::TestParamInfo<SoundCase>& info) { return info.param.name; });

TEST(SoundContainer, HoldsExactlyTheIdsZeroToTwelve) {
  BlobContents blob;
  std::string error;
  ASSERT_TRUE(blob.load(TAVELO_SOUNDS_BLOB, &error)) << error;
  std::multiset<uint32_t> stored;
  for (const BlobContents::Entry& entry : blob.entries()) stored.insert(entry.id);
  std::multiset<uint32_t> expected;
  for (uint32_t id = 0; id <= 12; ++id) expected.insert(id);
  EXPECT_EQ(stored, expected);
}

}  // namespace
