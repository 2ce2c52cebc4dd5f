/*
 * Checks the three stages of the tool separately: description text to sounds, sounds to 16-bit
 * samples, and samples to WAV bytes. Parser tests feed literal text and compare either the parsed
 * fields or the line number in the error. Synthesizer tests build sounds in code, bypassing the
 * parser, and measure the rendered samples by length, zero crossings, peak and repeatability. The
 * WAV test compares bytes at fixed header offsets, so no audio files are needed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "SoundDescription.h"
#include "Synthesizer.h"
#include "WavWriter.h"

namespace soundsynth {
namespace {

TEST(SoundDescription, ReadsSoundsWithTheirParts) {
  std::vector<Sound> sounds;
  std::string error;
  // Covers a comment on its own line and one after a part, varying indentation, and a sound with
  // no length given.
  ASSERT_TRUE(parseDescription("# comment\nsound 3 beep length=200\n  tone at=10 dur=50 freq=1000 to=2000 amp=0.5 "
                               "wave=square  # trailing\nsound 4 hiss\n noise at=0 dur=20 filter=0.5 decay=3\n",
                               &sounds, &error))
      << error;
  // Asserts rather than expects, because the indexing below would run past the vector if the count
  // were wrong.
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].id, 3u);
  EXPECT_EQ(sounds[0].name, "beep");
  EXPECT_EQ(sounds[0].lengthMs, 200);
  ASSERT_EQ(sounds[0].parts.size(), 1u);
  EXPECT_EQ(sounds[0].parts[0].kind, PartKind::Tone);
  EXPECT_EQ(sounds[0].parts[0].frequency, 1000);
  EXPECT_EQ(sounds[0].parts[0].frequencyEnd, 2000);
  EXPECT_EQ(sounds[0].parts[0].wave, Wave::Square);
  ASSERT_EQ(sounds[1].parts.size(), 1u);
  EXPECT_EQ(sounds[1].parts[0].kind, PartKind::Noise);
  EXPECT_EQ(sounds[1].parts[0].filter, 0.5);
  EXPECT_EQ(sounds[1].parts[0].decayMs, 3);
}

// One refused text per row. The name becomes part of the test's name, so it must be unique and
// hold only letters and digits.
struct BadDescription {
  const char* name;
  const char* text;
  const char* lineInMessage;
};

// GoogleTest finds this through the argument's namespace and prints the row's name instead of its
// raw bytes.
void PrintTo(const BadDescription& bad, std::ostream* out) { *out << bad.name; }

class SoundDescriptionRefuses : public ::testing::TestWithParam<BadDescription> {};

TEST_P(SoundDescriptionRefuses, WithTheLineNamed) {
  std::vector<Sound> sounds;
  std::string error;
  EXPECT_FALSE(parseDescription(GetParam().text, &sounds, &error));
  // Nothing may be left over from a failed parse, even when an earlier sound was complete, as in
  // IdTwice.
  EXPECT_TRUE(sounds.empty());
  EXPECT_NE(error.find(GetParam().lineInMessage), std::string::npos) << error;
}

constexpr BadDescription kBad[] = {
    {"PartBeforeSound", "tone at=0 dur=5 freq=100\n", "line 1"},
    {"SoundWithoutParts", "sound 1 a\nsound 2 b\n tone at=0 dur=5 freq=100\n", "line 2"},
    {"LastSoundWithoutParts", "sound 1 a\n tone at=0 dur=5 freq=100\nsound 2 b\n", "line 3"},
    {"IdTwice", "sound 1 a\n tone at=0 dur=5 freq=100\nsound 1 b\n tone at=0 dur=5 freq=100\n", "line 3"},
    {"ToneWithoutFrequency", "sound 1 a\n tone at=0 dur=5\n", "line 2"},
    {"FrequencyTooHigh", "sound 1 a\n tone at=0 dur=5 freq=20000\n", "line 2"},
    {"AmplitudeAboveOne", "sound 1 a\n noise at=0 dur=5 amp=1.5\n", "line 2"},
    {"FilterZero", "sound 1 a\n noise at=0 dur=5 filter=0\n", "line 2"},
    {"NotANumber", "sound 1 a\n tone at=x dur=5 freq=100\n", "line 2"},
    {"UnknownKey", "sound 1 a\n tone at=0 dur=5 freq=100 pitch=3\n", "line 2"},
    {"FrequencyOnNoise", "sound 1 a\n noise at=0 dur=5 freq=100\n", "line 2"},
    {"NameWithSlash", "sound 1 ../a\n tone at=0 dur=5 freq=100\n", "line 1"},
    {"TooLong", "sound 1 a length=9000\n tone at=0 dur=5 freq=100\n", "line 1"},
    {"UnknownKeyword", "sound 1 a\n chirp at=0\n", "line 2"},
};

INSTANTIATE_TEST_SUITE_P(Table, SoundDescriptionRefuses, ::testing::ValuesIn(kBad),
                         [](const ::testing::TestParamInfo<BadDescription>& info) { return info.param.name; });

// Equal start and end frequencies avoid a sweep, and zero attack and release keep the full
// amplitude from first to last sample, so crossings and peak can be predicted. The length stays
// unset, leaving it to the renderer.
Sound oneTone(double frequency, double durationMs) {
  Sound sound;
  sound.id = 1;
  sound.name = "t";
  SoundPart part;
  part.frequency = part.frequencyEnd = frequency;
  part.durationMs = durationMs;
  part.amplitude = 0.5;
  part.attackMs = part.releaseMs = 0;
  sound.parts.push_back(part);
  return sound;
}

TEST(Synthesizer, LengthIsTheLastPartsEndPlusTheTailUnlessGiven) {
  const Synthesizer synthesizer(22050);
  // The part ends at 100 ms and the tail adds 10 ms: 110 * 22.05 = 2425.5, cut to 2425 samples.
  EXPECT_EQ(synthesizer.render(oneTone(1000, 100)).size(), size_t(110 * 22.05));
  Sound fixed = oneTone(1000, 100);
  fixed.lengthMs = 50;
  // A given length wins even when it is shorter than the part: 50 * 22.05 = 1102.5, cut to 1102
  // samples.
  EXPECT_EQ(synthesizer.render(fixed).size(), size_t(50 * 22.05));
}

TEST(Synthesizer, ToneHasItsFrequencyAndAmplitude) {
  const std::vector<int16_t> samples = Synthesizer(22050).render(oneTone(1000, 200));
  int crossings = 0, peak = 0;
  const size_t end = size_t(200 * 22.05);
  for (size_t k = 1; k < end; ++k) {
    // Counts only the steps from negative to non-negative, which happen once per cycle, so
    // crossings equal cycles.
    if (samples[k - 1] < 0 && samples[k] >= 0) ++crossings;
    peak = std::max(peak, std::abs(int(samples[k])));
  }
  EXPECT_NEAR(crossings, 200, 2);       // 1000 Hz for 200 ms
  EXPECT_NEAR(peak, 0.5 * 32767, 200);  // amplitude 0.5
  // Starts one sample after the computed end, leaving room for rounding at the boundary.
  for (size_t k = end + 1; k < samples.size(); ++k) EXPECT_EQ(samples[k], 0) << k;  // silent tail
}

TEST(Synthesizer, NoiseIsTheSameOnEveryRunAndDiffersBetweenIds) {
  Sound noise;
  noise.id = 7;
  noise.name = "n";
  SoundPart part;
  part.kind = PartKind::Noise;
  part.durationMs = 20;
  noise.parts.push_back(part);
  const Synthesizer synthesizer(22050);
  EXPECT_EQ(synthesizer.render(noise), synthesizer.render(noise));
  Sound other = noise;
  // Only the ID changes, so any difference in the samples must come from it.
  other.id = 8;
  EXPECT_NE(synthesizer.render(noise), synthesizer.render(other));
}

TEST(Synthesizer, LoudMixIsLimitedToTheSampleRange) {
  Sound sound = oneTone(500, 50);
  sound.parts[0].amplitude = 1;
  // Two identical full-scale tones add up in phase to about twice the 16-bit range, which forces
  // the limiter to act. The lower bound is -32767, so the limit is symmetric and -32768 must not
  // appear.
  sound.parts.push_back(sound.parts[0]);
  for (int16_t sample : Synthesizer(22050).render(sound)) EXPECT_GE(sample, -32767);
}

TEST(WavWriter, WritesPcmMonoHeaderAndSamples) {
  const std::string wav = wavImage({1, -2, 0x1234}, 22050);
  // 44 header bytes plus three samples of two bytes each. Asserted first because the checks below
  // index up to byte 49.
  ASSERT_EQ(wav.size(), 44u + 6);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 50 - 8 = 42.
  EXPECT_EQ(uint8_t(wav[4]), 36 + 6);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(uint8_t(wav[20]), 1);                                  // PCM
  EXPECT_EQ(uint8_t(wav[22]), 1);                                  // mono
  // Joins the two low bytes, low one first: 0x22 and 0x56 give 0x5622 = 22050. The byte rate below
  // is twice that, for two bytes per sample.
  EXPECT_EQ(uint8_t(wav[24]) | uint8_t(wav[25]) << 8, 22050);      // sample rate
  EXPECT_EQ(uint8_t(wav[28]) | uint8_t(wav[29]) << 8, 44100);      // byte rate
  EXPECT_EQ(uint8_t(wav[34]), 16);                                 // bits
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(uint8_t(wav[40]), 6);
  // Samples start at byte 44, so the second one is at 46; -2 is 0xFFFE, stored as FE FF.
  EXPECT_EQ(uint8_t(wav[46]), 0xFE);  // -2 little-endian
  EXPECT_EQ(uint8_t(wav[47]), 0xFF);
  EXPECT_EQ(uint8_t(wav[48]), 0x34);
  EXPECT_EQ(uint8_t(wav[49]), 0x12);
}

}  // namespace
}  // namespace soundsynth
