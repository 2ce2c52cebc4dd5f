// The readers on hand-made files: the awkward structures a card may hold, and the bounds that keep the readers
// inside the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ReaderTestSupport.h"
#include "storage/ClipInfo.h"
#include "storage/GalJPGParser.h"
#include "storage/GalTiffParser.h"

using namespace readertest;

namespace {

// Builds TIFF blocks, JPEG files and MP4 box trees byte by byte and checks what the readers make
// of them. TIFF cases start with tiffHeader, add directories with appendIfd and go to parseTiff;
// JPEG cases wrap such a block with exifSegment and jpegWith. Offsets are worked out by hand, so a
// block's parts must be appended in the order its offsets assume. Most inputs are parsed from
// memory; clips and a few JPEG cases go through a file on the device. The constants here are the
// TIFF codes for a value's type.
constexpr uint16_t kShort = 3, kLong = 4, kAscii = 2, kRational = 5;

// The parser is given a pointer into `block`, which the reference keeps alive until parse returns.
HRESULT parseTiff(const std::string& block, ExifSummary& summary) {
  GalTiffParser parser(reinterpret_cast<const uint8_t*>(block.data()), static_cast<uint32_t>(block.size()));
  return parser.parse(&summary);
}

// Field by field (the record has padding).
void expectSame(const ExifSummary& a, const ExifSummary& b) {
  EXPECT_EQ(a.status, b.status);
  // Compared as strings, so characters left behind the terminator do not count.
  EXPECT_EQ(std::u16string(a.dateTime), std::u16string(b.dateTime));
  EXPECT_EQ(a.thumbnailOffset, b.thumbnailOffset);
  EXPECT_EQ(a.thumbnailLength, b.thumbnailLength);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(std::memcmp(a.latitude, b.latitude, sizeof a.latitude), 0);
  EXPECT_EQ(std::memcmp(a.longitude, b.longitude, sizeof a.longitude), 0);
  EXPECT_EQ(a.latitudeNorth, b.latitudeNorth);
  EXPECT_EQ(a.longitudeWest, b.longitudeWest);
  EXPECT_EQ(a.flashFired, b.flashFired);
  EXPECT_EQ(a.isoSpeed, b.isoSpeed);
  EXPECT_EQ(a.exposureNumerator, b.exposureNumerator);
  EXPECT_EQ(a.exposureDenominator, b.exposureDenominator);
  EXPECT_EQ(a.orientation, b.orientation);
}

HRESULT parseJpeg(const std::string& file, ExifSummary& summary) {
  GalJPGParser parser(reinterpret_cast<const uint8_t*>(file.data()), static_cast<uint32_t>(file.size()));
  return parser.parse(&summary);
}

// A TIFF header in the given order whose first IFD follows it.
Bytes tiffHeader(bool big) {
  Bytes block(big);
  // 42 is TIFF's fixed marker number, and 8 is the offset of the first IFD, right behind these
  // eight bytes.
  block.text(big ? "MM" : "II").u16(42).u32(8);
  return block;
}

std::string exifSegment(const std::string& tiff) {
  // The length is given because the marker ends in two NULs; without it the string would stop
  // after "Exif".
  return std::string("Exif\0\0", 6) + tiff;
}

uint32_t ascii4(const char* text, bool big) {
  // Up to four characters in the value field, in file order whatever the byte order.
  const auto* c = reinterpret_cast<const uint8_t*>(text);
  uint32_t value = 0;
  // Places the characters so that writing the number in the block's byte order restores the text:
  // "N" is 0x4E000000 in big-endian and 0x4E in little-endian order, and both are stored as 4E 00
  // 00 00.
  for (int i = 0; i < 4 && c[i]; ++i) value |= static_cast<uint32_t>(c[i]) << (big ? 24 - 8 * i : 8 * i);
  return value;
}

class ByteOrder : public testing::TestWithParam<bool> {};

TEST_P(ByteOrder, GpsReferencesNorthAndWestAndTheRationalsAreRead) {
  const bool big = GetParam();
  Bytes block = tiffHeader(big);
  // IFD0 (at 8): one GPS pointer; the GPS IFD follows at 26, then the six rationals of each coordinate.
  const uint32_t gpsIfd = 8 + 2 + 12 + 4;
  const uint32_t latitude = gpsIfd + 2 + 4 * 12 + 4;
  const uint32_t longitude = latitude + 24;
  appendIfd(block, {{0x8825, kLong, 1, gpsIfd}}, 0);
  appendIfd(block,
            {{0x0001, kAscii, 2, ascii4("N", big)},
             {0x0002, kRational, 3, latitude},
             {0x0003, kAscii, 2, ascii4("W", big)},
             {0x0004, kRational, 3, longitude}},
            0);
  // The data the two offsets point to, latitude first. The seconds carry a denominator of 100, so
  // a parser that assumes 1 would be caught.
  for (uint32_t v : {48u, 1u, 51u, 1u, 2960u, 100u, 2u, 1u, 17u, 1u, 4020u, 100u}) block.u32(v);

  ExifSummary summary = {};
  ASSERT_EQ(parseTiff(block.str(), summary), 0);
  EXPECT_EQ(summary.status, EXIF_STATUS_PARSED);
  EXPECT_EQ(summary.latitudeNorth, 1);
  EXPECT_EQ(summary.longitudeWest, 1);
  const uint32_t expectedLatitude[6] = {48, 1, 51, 1, 2960, 100};
  const uint32_t expectedLongitude[6] = {2, 1, 17, 1, 4020, 100};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(summary.latitude[i], expectedLatitude[i]);
    EXPECT_EQ(summary.longitude[i], expectedLongitude[i]);
  }
}

TEST_P(ByteOrder, ShortValuesAreReadAtTheirOwnWidth) {
  // In big-endian order a SHORT read as 32 bits would come out 65536 times too large.
  const bool big = GetParam();
  Bytes block = tiffHeader(big);
  // The height is a LONG among SHORTs, so the width must come from each entry's type. The flash
  // value 0x19 has bit 0 set and is expected as 1.
  appendIfd(block,
            {{0x0100, kShort, 1, 640},
             {0x0101, kLong, 1, 480},
             {0x0112, kShort, 1, 6},
             {0x8827, kShort, 1, 400},
             {0x9209, kShort, 1, 0x19}},
            0);
  ExifSummary summary = {};
  ASSERT_EQ(parseTiff(block.str(), summary), 0);
  EXPECT_EQ(summary.width, 640u);
  EXPECT_EQ(summary.height, 480u);
  EXPECT_EQ(summary.orientation, 6u);
  EXPECT_EQ(summary.isoSpeed, 400);
  EXPECT_EQ(summary.flashFired, 1u);
}

INSTANTIATE_TEST_SUITE_P(Tiff, ByteOrder, testing::Values(false, true), [](const testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "BigEndian" : "LittleEndian");
});

TEST(GalTiffParser, AnEntryPointingPastTheBlockSkipsTheRestOfItsIfdAndTheWalkGoesOn) {
  Bytes block = tiffHeader(false);
  // IFD0 has three entries, so the next IFD starts at 8 + 2 + 36 + 4 = 50.
  const uint32_t ifd1 = 8 + 2 + 3 * 12 + 4;
  // The order matters: the orientation before the bad entry must be kept and the width after it
  // must be lost. A RATIONAL does not fit the 4-byte value field, so its value is an offset, here
  // far beyond the block.
  appendIfd(block, {{0x0112, kShort, 1, 8}, {0x829A, kRational, 1, 0x7FFFFFF0}, {0x0100, kLong, 1, 999}}, ifd1);
  appendIfd(block, {{0x0202, kLong, 1, 4321}}, 0);
  ExifSummary summary = {};
  EXPECT_EQ(parseTiff(block.str(), summary), 0);
  EXPECT_EQ(summary.orientation, 8u);
  EXPECT_EQ(summary.exposureDenominator, 0u);
  EXPECT_EQ(summary.width, 0u) << "the entry after the failed one is skipped";
  EXPECT_EQ(summary.thumbnailLength, 4321u);
}

TEST(GalTiffParser, AByteOrderOtherThanIIOrMMFails) {
  Bytes block(false);
  block.text("IM").u16(42).u32(8);
  appendIfd(block, {{0x0100, kLong, 1, 1}}, 0);
  ExifSummary summary = {};
  EXPECT_LT(parseTiff(block.str(), summary), 0);
  // The status is set on failure too, so a caller who looks only at the record can tell it from a
  // parsed one.
  EXPECT_EQ(summary.status, EXIF_STATUS_FAILED);
  EXPECT_EQ(summary.width, 0u);
}

TEST(GalTiffParser, AHeaderShorterThanEightBytesFails) {
  ExifSummary summary = {};
  // Six bytes that begin like a valid header, so it is the length that makes the parser fail.
  EXPECT_LT(parseTiff(std::string("II*\0\x08\0", 6), summary), 0);
  EXPECT_EQ(summary.status, EXIF_STATUS_FAILED);
}

struct LoopCase {
  const char* name;
  uint32_t link;     // IFD0's link to the next IFD (8 is IFD0 itself)
  uint32_t pointer;  // where IFD0's EXIF pointer leads (0: no pointer)
};

class IfdLoops : public testing::TestWithParam<LoopCase> {};

// A parser that followed the links without a limit would never return, so reaching the checks is
// part of the test. The width comes from IFD0, the only IFD that holds one, and must survive the
// loop.
TEST_P(IfdLoops, EndWithWhatWasRead) {
  Bytes block = tiffHeader(true);
  std::vector<Entry> entries = {{0x0100, kLong, 1, 77}};
  if (GetParam().pointer) entries.push_back({0x8769, kLong, 1, GetParam().pointer});
  appendIfd(block, entries, GetParam().link);
  // A second IFD that links back to the first.
  appendIfd(block, {{0x0101, kLong, 1, 55}}, 8);
  ExifSummary summary = {};
  EXPECT_EQ(parseTiff(block.str(), summary), 0);
  EXPECT_EQ(summary.status, EXIF_STATUS_PARSED);
  EXPECT_EQ(summary.width, 77u);
}

// Where the second IFD lies when IFD0 has two entries: 8 + 2 + 24 + 4 = 38. Without the EXIF
// pointer IFD0 is one entry shorter, hence the "- 12" in the table, which gives 26.
const uint32_t kSecondIfd = 8 + 2 + 2 * 12 + 4;
const LoopCase kLoops[] = {
    {"ChainToItself", 8, 0},
    {"ChainThroughASecondIfdBack", kSecondIfd - 12, 0},
    {"ExifPointerToItsOwnIfd", 0, 8},
    {"ExifPointerAndChainToTheSameIfd", kSecondIfd, kSecondIfd},
};
INSTANTIATE_TEST_SUITE_P(GalTiffParser, IfdLoops, testing::ValuesIn(kLoops),
                         [](const testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST(GalTiffParser, WalksAtMostSixteenIfds) {
  Bytes block = tiffHeader(false);
  const uint32_t ifdSize = 2 + 12 + 4;
  // IFD number i lies at 8 + 18 * i and holds the width i + 1, and the last one links to 0. As a
  // later width replaces an earlier one, the final width equals the number of IFDs walked.
  for (uint32_t i = 0; i < 20; ++i) appendIfd(block, {{0x0100, kLong, 1, i + 1}}, i < 19 ? 8 + (i + 1) * ifdSize : 0);
  ExifSummary summary = {};
  EXPECT_EQ(parseTiff(block.str(), summary), 0);
  EXPECT_EQ(summary.width, GalTiffParser::kMaxIfds);
}

TEST(GalTiffParser, PointerIfdsNestAtMostTwoLevels) {
  // IFD0 → EXIF IFD (level 1) → GPS IFD (level 2) → EXIF pointer to a fourth IFD (not walked).
  Bytes block = tiffHeader(false);
  // Each IFD has one entry and takes 18 bytes, so the four lie at 8, 26, 44 and 62. Only the last
  // holds a width, and a result of 0 shows that it was not reached.
  const uint32_t ifdSize = 2 + 12 + 4;
  appendIfd(block, {{0x8769, kLong, 1, 8 + ifdSize}}, 0);
  appendIfd(block, {{0x8825, kLong, 1, 8 + 2 * ifdSize}}, 0);
  appendIfd(block, {{0x8769, kLong, 1, 8 + 3 * ifdSize}}, 0);
  appendIfd(block, {{0x0100, kLong, 1, 1234}}, 0);
  ExifSummary summary = {};
  EXPECT_EQ(parseTiff(block.str(), summary), 0);
  EXPECT_EQ(summary.width, 0u);
}

TEST(GalTiffParser, ADateOfTwentyCharactersKeepsNineteenAndItsTerminator) {
  Bytes block = tiffHeader(false);
  appendIfd(block, {{0x9003, kAscii, 20, 8 + 2 + 12 + 4}}, 0);
  // An X stands where the terminator belongs, and more text follows it, so a parser that trusted
  // the file to end the string would run on into "tail".
  block.text("2026:12:18 21:04:59X").text("tail");
  ExifSummary summary = {};
  EXPECT_EQ(parseTiff(block.str(), summary), 0);
  EXPECT_EQ(std::u16string(summary.dateTime), u"2026:12:18 21:04:59");
}

TEST(GalTiffParser, ANullRecordFails) {
  Bytes block = tiffHeader(false);
  GalTiffParser parser(reinterpret_cast<const uint8_t*>(block.str().data()), static_cast<uint32_t>(block.size()));
  EXPECT_EQ(parser.parse(nullptr), GAL_E_FAIL);
}

// The JPEG parser refuses a null record as an invalid argument, while the TIFF parser gives its
// general failure code.
TEST(GalJPGParser, ANullRecordIsRefused) {
  GalJPGParser parser(u"\\ReaderTest\\none.jpg");
  EXPECT_EQ(parser.parse(nullptr), GAL_E_INVALIDARG);
}

// A wrong signature counts as a picture without EXIF data, not as an error. Files too short to
// judge, such as the empty one among the segment cases, do fail.
TEST(GalJPGParser, AFileThatIsNotAJpegGivesAnEmptyParsedRecord) {
  const std::u16string path = placeOnDevice("not-a-jpeg.jpg", "GIF89a plus some bytes");
  ExifSummary summary = {};
  GalJPGParser parser(path.c_str());
  EXPECT_EQ(parser.parse(&summary), 0);
  EXPECT_EQ(summary.status, EXIF_STATUS_PARSED);
  ExifSummary empty = {};
  empty.status = EXIF_STATUS_PARSED;
  expectSame(summary, empty);
}

TEST(GalJPGParser, AMissingFileFails) {
  ExifSummary summary = {};
  GalJPGParser parser(u"\\ReaderTest\\missing.jpg");
  EXPECT_LT(parser.parse(&summary), 0);
  EXPECT_EQ(summary.status, EXIF_STATUS_FAILED);
}

TEST(GalJPGParser, TheThumbnailOffsetBecomesAFilePositionAfterAnApp0) {
  Bytes tiff = tiffHeader(false);
  appendIfd(tiff, {{0x0201, kLong, 1, 100}, {0x0202, kLong, 1, 20}}, 0);
  // The payload contains NULs, so its 14 bytes are counted out. They move the EXIF block back,
  // which an offset assuming APP1 right after SOI would miss.
  const std::string app0 = std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14);
  const std::string file = jpegWith({{0xFFE0, app0}, {0xFFE1, exifSegment(tiff.str())}});
  ExifSummary summary = {};
  EXPECT_EQ(parseJpeg(file, summary), 0);
  // SOI 2, APP0 2 + 2 + 14, APP1 marker and length 4, "Exif\0\0" 6: the TIFF header lies at 30.
  EXPECT_EQ(summary.thumbnailOffset, 30u + 100u);
  EXPECT_EQ(summary.thumbnailLength, 20u);
}

TEST(GalJPGParser, FromAFileTheSameAsFromMemory) {
  Bytes tiff = tiffHeader(true);
  appendIfd(tiff, {{0x0100, kShort, 1, 320}, {0x0201, kLong, 1, 64}}, 0);
  const std::string file = jpegWith({{0xFFE1, exifSegment(tiff.str())}});
  const std::u16string path = placeOnDevice("handmade.jpg", file);
  ExifSummary fromFile = {}, fromMemory = {};
  GalJPGParser parser(path.c_str());
  EXPECT_EQ(parser.parse(&fromFile), 0);
  EXPECT_EQ(parseJpeg(file, fromMemory), 0);
  EXPECT_EQ(fromFile.width, 320u);
  // Without an APP0 the TIFF header lies at 2 + 4 + 6 = 12: SOI, the APP1 marker with its length,
  // and the "Exif" marker with its two NULs.
  EXPECT_EQ(fromFile.thumbnailOffset, 12u + 64u);
  expectSame(fromFile, fromMemory);
}

struct SegmentCase {
  const char* name;
  std::string file;
  bool fails;
};

class Segments : public testing::TestWithParam<SegmentCase> {};

TEST_P(Segments, EndTheWalkAsExpected) {
  ExifSummary summary = {};
  const HRESULT result = parseJpeg(GetParam().file, summary);
  EXPECT_EQ(result < 0, GetParam().fails);
  EXPECT_EQ(summary.status, GetParam().fails ? EXIF_STATUS_FAILED : EXIF_STATUS_PARSED);
  // Holds for failing and passing rows alike: no row may yield a width, not even the one that
  // carries a width of 5 behind the scan.
  EXPECT_EQ(summary.width, 0u);
}

std::string withWidth(uint32_t width) {
  Bytes tiff = tiffHeader(false);
  appendIfd(tiff, {{0x0100, kLong, 1, width}}, 0);
  return exifSegment(tiff.str());
}

// A segment's length counts its own two bytes, so 1 cannot be valid, and 0xFFF0 claims 65520 bytes
// in a file of 16. An APP1 that is not EXIF, or has nothing after its marker, is passed over
// without an error. The literal in LengthPastTheEnd is split because the E of "Exif" would
// otherwise be read as part of the hex escape.
const SegmentCase kSegments[] = {
    {"LengthZero", std::string("\xFF\xD8\xFF\xE1\x00\x00Exif", 10), true},
    {"LengthOne", std::string("\xFF\xD8\xFF\xE0\x00\x01\xFF\xE1", 8), true},
    {"App1OfSixBytesIsNotExif", jpegWith({{0xFFE1, std::string("Exif\0\0", 6)}}), false},
    {"App1NotExif", jpegWith({{0xFFE1, "http://ns.example/xmp"}}), false},
    {"LengthPastTheEnd",
     std::string("\xFF\xD8\xFF\xE1\xFF\xF0"
                 "Exif\0\0II*\0",
                 16),
     true},
    // After the start of scan come the entropy-coded data, not segments.
    {"ExifAfterTheScanIsNotRead", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6) + "\xFF\xE1" + "\x00\x0F" + withWidth(5),
     false},
    {"OnlySoi", std::string("\xFF\xD8", 2), true},
    {"Empty", std::string(), true},
};
INSTANTIATE_TEST_SUITE_P(GalJPGParser, Segments, testing::ValuesIn(kSegments),
                         [](const testing::TestParamInfo<SegmentCase>& info) { return std::string(info.param.name); });

// The values expected after the call, failed or not. A `seconds` of 4242 means the reader must
// leave the caller's value alone.
struct ClipCase {
  const char* name;
  std::string file;
  BOOL result;
  uint32_t width, height, seconds;
};

class Clips : public testing::TestWithParam<ClipCase> {};

TEST_P(Clips, GiveSizeAndDuration) {
  const ClipCase& row = GetParam();
  const std::u16string path = placeOnDevice(std::string(row.name) + ".mp4", row.file);
  // Size and duration are treated differently on failure: the size is set to 0, while the seconds
  // change only if a usable movie header was read.
  uint32_t width = 99, height = 99, seconds = 4242;
  EXPECT_EQ(readClipInfo(path.c_str(), &width, &height, &seconds), row.result);
  EXPECT_EQ(width, row.width);
  EXPECT_EQ(height, row.height);
  EXPECT_EQ(seconds, row.seconds);
}

std::string ftyp() {
  return box("ftyp", "3gp4\0\0\0\0isom");
}
// A track of size 0 x 0 stands for audio and must be passed over. In the second track an empty
// edts box comes before tkhd, so the reader has to search the track's boxes rather than take the
// first.
std::string audioThenVideo() {
  return box("trak", tkhd(0, 0)) + box("trak", box("edts", "") + tkhd(176, 144));
}

std::string moovOfSizeZero() {
  std::string moov = box("moov", mvhd(1000, 3000) + box("trak", tkhd(320, 240)));
  // Overwrites the box's 4-byte size. In the MP4 format a size of 0 means that the box runs to the
  // end of the file, so moov has to be last.
  moov.replace(0, 4, std::string(4, '\0'));
  return ftyp() + moov;
}

std::string moovOfSizeOne() {
  std::string moov = box("moov", mvhd(1000, 3000) + box("trak", tkhd(320, 240)));
  // In the MP4 format a size of 1 announces a 64-bit size after the type. The reader is expected
  // to stop there, so neither size nor duration is found.
  moov.replace(0, 4, std::string("\0\0\0\1", 4));
  return ftyp() + moov;
}

// The moov box comes right after `count` empty boxes. With 99 it is the 100th box and must be
// found; with 100 it is the 101st and beyond the reader's limit.
std::string manyBoxesBeforeMoov(int count) {
  std::string file;
  for (int i = 0; i < count; ++i) file += box("free", "");
  return file + box("moov", mvhd(10, 50) + box("trak", tkhd(8, 8)));
}

// Seconds are the duration divided by the timescale, rounded down: 4500 / 600 gives 7 and 1999 /
// 1000 gives 1. A timescale of 0 leaves the seconds alone without failing the clip. OnlyAudio and
// TkhdCutShort return FALSE but still give their seconds, because the movie header comes before
// the tracks. A box size of 4 is less than the 8-byte header and ends the search.
const ClipCase kClipCases[] = {
    {"AudioTrackFirst", ftyp() + box("moov", mvhd(600, 4500) + audioThenVideo()), TRUE, 176, 144, 7},
    {"MoovOfSizeZeroRunsToTheEnd", moovOfSizeZero(), TRUE, 320, 240, 3},
    {"MoovOfSizeOneEndsTheSearch", moovOfSizeOne(), FALSE, 0, 0, 4242},
    {"NoMoov", ftyp() + box("mdat", "data"), FALSE, 0, 0, 4242},
    {"TimescaleZeroLeavesSeconds", box("moov", mvhd(0, 100) + box("trak", tkhd(2, 2))), TRUE, 2, 2, 4242},
    {"OnlyAudio", box("moov", mvhd(1000, 1999) + box("trak", tkhd(0, 0))), FALSE, 0, 0, 1},
    {"BoxShorterThanItsHeader", std::string("\0\0\0\4free", 8) + box("moov", mvhd(1, 1)), FALSE, 0, 0, 4242},
    {"TkhdCutShort", box("moov", mvhd(1, 9) + box("trak", tkhd(4, 4).substr(0, 80))), FALSE, 0, 0, 9},
    {"NinetyNineBoxesBeforeMoov", manyBoxesBeforeMoov(99), TRUE, 8, 8, 5},
    {"HundredBoxesBeforeMoov", manyBoxesBeforeMoov(100), FALSE, 0, 0, 4242},
    {"Empty", std::string(), FALSE, 0, 0, 4242},
};
INSTANTIATE_TEST_SUITE_P(ReadClipInfo, Clips, testing::ValuesIn(kClipCases),
                         [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

TEST(ReadClipInfo, AMissingFileGivesZeroSize) {
  uint32_t width = 5, height = 5, seconds = 5;
  EXPECT_FALSE(readClipInfo(u"\\ReaderTest\\missing.3gp", &width, &height, &seconds));
  EXPECT_EQ(width, 0u);
  EXPECT_EQ(height, 0u);
  EXPECT_EQ(seconds, 5u);
  // A null path is answered with FALSE as well.
  EXPECT_FALSE(readClipInfo(nullptr, &width, &height, &seconds));
}

}  // namespace
