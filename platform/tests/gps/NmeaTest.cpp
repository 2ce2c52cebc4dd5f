/*
 * Exercises the NMEA parser on single lines, on a whole log and on the time between two epochs.
 * The helper sentence() adds a matching checksum to a body, so a refused line that it built and
 * that was left whole must fail on its contents. Lines with a wrong or absent checksum are put
 * together by hand. The refused lines run through one parameterised test that compares the error
 * text, so rewording an error in the parser means changing the table too.
 */
#include "gps/Nmea.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace platform::nmea;

namespace {

// "$" body "*" checksum, as a receiver writes it.
std::string sentence(const std::string& body) {
  // XOR of the bytes between "$" and "*". It stays within 0 to 255, so the star, two hex digits
  // and the terminator need four bytes of tail.
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X", sum);
  return "$" + body + tail;
}

const std::string kRmc = "GPRMC,123519,A,4851.504,N,00217.670,E,0.5,84.4,230394,003.1,W";
const std::string kGga = "GPGGA,123519,4851.504,N,00217.670,E,1,08,0.9,545.4,M,46.9,M,,";

}  // namespace

TEST(NmeaTest, RmcGivesPositionDateAndCourse) {
  ParseResult result = parseLine(sentence(kRmc) + "\r\n");
  ASSERT_TRUE(result.sentence) << result.error;
  const Sentence& s = *result.sentence;
  EXPECT_EQ(s.type, Sentence::Type::Rmc);
  EXPECT_TRUE(s.fix);
  // Degrees and minutes run together: 4851.504 is 48 + 51.504 / 60 = 48.8584, and 00217.670 is 2 +
  // 17.670 / 60 = 2.2945.
  EXPECT_NEAR(s.latitude, 48.8584, 1e-6);
  EXPECT_NEAR(s.longitude, 2.2945, 1e-6);
  EXPECT_EQ(*s.timeOfDayMs, (12u * 3600 + 35 * 60 + 19) * 1000);
  EXPECT_EQ(*s.day, 23);
  EXPECT_EQ(*s.month, 3);
  EXPECT_EQ(*s.year, 1994);
  EXPECT_FLOAT_EQ(*s.heading, 84.4f);
}

TEST(NmeaTest, SouthAndWestAreNegative) {
  ParseResult result = parseLine(sentence("GNGGA,000001.00,3351.000,S,15112.600,W,2,12,0.8,10.0,M,,M,,"));
  ASSERT_TRUE(result.sentence) << result.error;
  EXPECT_NEAR(result.sentence->latitude, -33.85, 1e-9);
  EXPECT_NEAR(result.sentence->longitude, -151.21, 1e-9);
  EXPECT_EQ(*result.sentence->satellites, 12u);
  EXPECT_FLOAT_EQ(*result.sentence->altitude, 10.0f);
}

// With fix quality 0 the position fields are empty, yet the line is accepted and the count 0 is a
// present value, not a missing one.
TEST(NmeaTest, GgaWithoutFixStillCountsSatellites) {
  ParseResult result = parseLine(sentence("GPGGA,123520,,,,,0,00,,,M,,M,,"));
  ASSERT_TRUE(result.sentence) << result.error;
  EXPECT_FALSE(result.sentence->fix);
  EXPECT_EQ(*result.sentence->satellites, 0u);
}

struct RefusedCase {
  const char* name;
  std::string line;
  const char* why;
};

class NmeaRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(NmeaRefusedTest, LineIsRefusedAsAWhole) {
  ParseResult result = parseLine(GetParam().line);
  EXPECT_FALSE(result.sentence);
  EXPECT_EQ(result.error, GetParam().why);
}

// 4860.000 would work out as a plausible 49 degrees, so minutes need a limit of their own. The tab
// in ControlCharacter is covered by a matching checksum, so only a check of the characters can
// refuse it.
INSTANTIATE_TEST_SUITE_P(
    Lines, NmeaRefusedTest,
    ::testing::Values(
        RefusedCase{"WrongChecksum", "$" + kRmc + "*00", "checksum"},
        RefusedCase{"NoChecksum", "$" + kRmc, "no checksum"},
        RefusedCase{"CutInTheChecksum", sentence(kRmc).substr(0, sentence(kRmc).size() - 1), "cut short"},
        RefusedCase{"CutBeforeTheChecksum", sentence("GPRMC,123519,A,4851.504,N"), "cut short"},
        RefusedCase{"LatitudeNinetyOne", sentence("GPRMC,123519,A,9100.000,N,00217.670,E,0.5,84.4,230394,,"),
                    "impossible position"},
        RefusedCase{"SixtyMinutes", sentence("GPRMC,123519,A,4860.000,N,00217.670,E,0.5,84.4,230394,,"),
                    "impossible position"},
        RefusedCase{"LongitudeBeyond180", sentence("GPGGA,123519,4851.504,N,18100.000,E,1,08,0.9,5,M,,M,,"),
                    "impossible position"},
        RefusedCase{"HemisphereLetter", sentence("GPGGA,123519,4851.504,X,00217.670,E,1,08,0.9,5,M,,M,,"),
                    "impossible position"},
        RefusedCase{"SatelliteCount255", sentence("GPGGA,123519,4851.504,N,00217.670,E,1,255,0.9,5,M,,M,,"),
                    "impossible satellite count"},
        RefusedCase{"SatellitesInView255", sentence("GPGSV,3,1,255,01,40,083,46"), "impossible satellite count"},
        RefusedCase{"HourTwentyFour", sentence("GPGGA,243519,4851.504,N,00217.670,E,1,08,0.9,5,M,,M,,"),
                    "bad time"},
        RefusedCase{"NotASentence", "hello world", "not a sentence"},
        RefusedCase{"ControlCharacter", sentence("GPRMC,123519,A,4851.504,N,00217.670,E,0.5,84.4,2303\t4,,"),
                    "bad character"},
        RefusedCase{"MonthThirteen", sentence("GPRMC,123519,A,4851.504,N,00217.670,E,0.5,84.4,231394,,"),
                    "bad date"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(NmeaTest, LogGroupsSentencesOfOneMomentAndKeepsRefusalsOut) {
  const std::string log = sentence("GPGSV,1,1,09,01,40,083,46") + "\n" + sentence(kRmc) + "\n" + sentence(kGga) +
                          "\n" + "$" + "GPGGA,123520,0000.000,N,00000.000,E,1,08,0.9,1,M,,M,," + "*11\n" +
                          sentence("GPGGA,123521,4900.000,N,00200.000,E,1,07,0.9,1,M,,M,,") + "\n" +
                          sentence("GPGGA,123522,9100.000,N,00200.000,E,1,07,0.9,1,M,,M,,") + "\n";
  Log parsed = parseLog(log);
  ASSERT_EQ(parsed.epochs.size(), 2u);
  EXPECT_EQ(*parsed.epochs[0].inView, 9u);
  EXPECT_EQ(*parsed.epochs[0].satellites, 8u);
  EXPECT_EQ(*parsed.epochs[0].day, 23);
  EXPECT_NEAR(parsed.epochs[1].latitude, 49.0, 1e-9);
  ASSERT_EQ(parsed.refused.size(), 2u);
  EXPECT_EQ(parsed.refused[0].line, 4);
  EXPECT_EQ(parsed.refused[0].why, "checksum");
  EXPECT_EQ(parsed.refused[1].line, 6);
  EXPECT_EQ(delayBetween(parsed.epochs[0], parsed.epochs[1]), 2000u);
}

TEST(NmeaTest, DelayWrapsOverMidnightAndFallsBackToOneSecond) {
  Epoch late, early;
  late.timeOfDayMs = 86399500;
  early.timeOfDayMs = 500;
  // 500 ms to midnight plus 500 after it gives 1000, which is also the fallback value. The next
  // case, 500 + 200 = 700, can only come from wrapping.
  EXPECT_EQ(delayBetween(late, early), 1000u);
  early.timeOfDayMs = 200;
  EXPECT_EQ(delayBetween(late, early), 700u);
  EXPECT_EQ(delayBetween(early, late), 1000u);  // back in time
  EXPECT_EQ(delayBetween(early, early), 1000u);
}
