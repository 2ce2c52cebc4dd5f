// Every field the readers give for the committed corpus equals what exiftool and ffprobe report for the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ReaderTestSupport.h"
#include "storage/ClipInfo.h"
#include "storage/GalJPGParser.h"
#include "storage/GalTiffParser.h"

using namespace readertest;

namespace {

// Runs exiftool and ffprobe on each corpus file and holds their answers against what the readers
// give for a copy placed on the device. The picture half turns one tab-separated exiftool row into
// an ExiftoolView, whose Field values index the columns, and compares it with the ExifSummary from
// the JPEG or TIFF parser. The clip half reads ffprobe's key=value lines into an FfprobeView and
// compares size and whole seconds with readClipInfo. Both tests first assert that the tool
// answered, since the later comparisons rest on its values.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// Takes off the line end of the tool's output, which would otherwise stick to the last column and
// turn a missing "-" into "-\n". Tabs stay, as they separate columns.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// Keeps the low byte of each character, which is enough for the ASCII digits, colons and space of
// an EXIF date.
std::string narrow(const WCHAR* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text);
  return out;
}

// What exiftool reads from a picture, in the tags the summary is made of.
struct ExiftoolView {
  // The order must match the tags on exiftool's command line in exiftool() one for one, because
  // the values are looked up by position. A new tag goes into both at the same place, before
  // COUNT.
  enum Field {
    IFD0_WIDTH,
    IFD0_HEIGHT,
    EXIF_WIDTH,
    EXIF_HEIGHT,
    IFD1_WIDTH,
    IFD1_HEIGHT,
    ORIENTATION,
    DATE,
    THUMB_OFFSET,
    THUMB_LENGTH,
    ISO,
    FLASH,
    EXPOSURE,
    LAT_REF,
    LAT,
    LON_REF,
    LON,
    COUNT
  };
  std::vector<std::string> values;
  // With -f exiftool prints "-" for a tag the file lacks, so the columns after it do not shift.
  bool has(Field field) const { return values[field] != "-"; }
  // A missing tag counts as 0, which is what a zeroed summary holds when the parser finds nothing.
  uint32_t number(Field field) const { return has(field) ? static_cast<uint32_t>(std::stoul(values[field])) : 0; }
  // Call only after has(): std::stod throws on "-".
  double real(Field field) const { return std::stod(values[field]); }
  // The picture size as the summary keeps it: the last one in the walk's order (IFD0, the EXIF IFD it points to,
  // then IFD1).
  uint32_t lastOf(Field ifd0, Field exif, Field ifd1) const {
    if (has(ifd1)) return number(ifd1);
    if (has(exif)) return number(exif);
    return number(ifd0);
  }
};

ExiftoolView exiftool(const std::filesystem::path& file) {
  // -n gives plain numbers instead of readable text, and -T puts all values on one tab-separated
  // line.
  const std::string output = commandOutput(
      "exiftool -n -T -f -IFD0:ImageWidth -IFD0:ImageHeight -ExifIFD:ExifImageWidth -ExifIFD:ExifImageHeight "
      "-IFD1:ImageWidth -IFD1:ImageHeight -IFD0:Orientation -ExifIFD:DateTimeOriginal -IFD1:ThumbnailOffset "
      "-IFD1:ThumbnailLength -ExifIFD:ISO -ExifIFD:Flash -ExifIFD:ExposureTime -GPS:GPSLatitudeRef "
      "-GPS:GPSLatitude -GPS:GPSLongitudeRef -GPS:GPSLongitude " +
      quoted(file));
  return {splitTabs(trimmed(output))};
}

// Sums degrees, minutes and seconds from three numerator/denominator pairs: 48/1, 51/1, 2960/100
// give 48 + 51/60 + 29.6/3600 = 48.858222. A pair with denominator 0 is left out, so a summary
// without GPS data comes to 0.
double degrees(const uint32_t parts[6]) {
  double value = 0;
  const double scale[3] = {1, 60, 3600};
  for (int i = 0; i < 3; ++i)
    if (parts[2 * i + 1] != 0) value += static_cast<double>(parts[2 * i]) / parts[2 * i + 1] / scale[i];
  return value;
}

struct PictureCase {
  const char* name;
  const char* file;
  bool tiff;  // a TIFF file (GalTiffParser on the file) rather than a JPEG
};

class PictureCorpus : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureCorpus, EveryFieldEqualsExiftool) {
  const PictureCase& row = GetParam();
  const std::filesystem::path host = corpusFolder() / row.file;
  const std::u16string path = placeOnDevice(row.file, readHostFile(host));
  ExiftoolView tool = exiftool(host);
  // Must come before any lookup: values is indexed without a bounds check, and a tool that is not
  // installed yields too few columns.
  ASSERT_EQ(tool.values.size(), static_cast<size_t>(ExiftoolView::COUNT)) << "exiftool did not answer";

  ExifSummary summary = {};
  HRESULT result;
  if (row.tiff) {
    GalTiffParser parser(path.c_str());
    result = parser.parse(&summary);
  } else {
    GalJPGParser parser(path.c_str());
    result = parser.parse(&summary);
  }
  ASSERT_EQ(result, 0);
  EXPECT_EQ(summary.status, EXIF_STATUS_PARSED);

  using F = ExiftoolView;
  EXPECT_EQ(summary.width, tool.lastOf(F::IFD0_WIDTH, F::EXIF_WIDTH, F::IFD1_WIDTH));
  EXPECT_EQ(summary.height, tool.lastOf(F::IFD0_HEIGHT, F::EXIF_HEIGHT, F::IFD1_HEIGHT));
  EXPECT_EQ(summary.orientation, tool.number(F::ORIENTATION));
  EXPECT_EQ(narrow(summary.dateTime), tool.has(F::DATE) ? tool.values[F::DATE] : "");
  EXPECT_EQ(summary.thumbnailOffset, tool.number(F::THUMB_OFFSET));
  EXPECT_EQ(summary.thumbnailLength, tool.number(F::THUMB_LENGTH));
  EXPECT_EQ(summary.isoSpeed, tool.number(F::ISO));
  // Bit 0 of the EXIF flash value says whether the flash fired; the higher bits hold mode and
  // return light. 0x19 gives 1, 0x18 gives 0.
  EXPECT_EQ(summary.flashFired, tool.number(F::FLASH) & 1);
  if (tool.has(F::EXPOSURE)) {
    // ASSERT rather than EXPECT, so that the test stops before the division below.
    ASSERT_NE(summary.exposureDenominator, 0u);
    EXPECT_NEAR(static_cast<double>(summary.exposureNumerator) / summary.exposureDenominator, tool.real(F::EXPOSURE),
                1e-9);
  } else {
    EXPECT_EQ(summary.exposureNumerator, 0u);
    EXPECT_EQ(summary.exposureDenominator, 0u);
  }
  // For a file without GPS data the column is "-", so the flag is expected to be 0.
  EXPECT_EQ(summary.latitudeNorth, tool.values[F::LAT_REF] == "N");
  EXPECT_EQ(summary.longitudeWest, tool.values[F::LON_REF] == "W");
  // The summary keeps the hemisphere in its own flag, so the degrees on both sides are compared
  // without a sign.
  EXPECT_NEAR(degrees(summary.latitude), tool.has(F::LAT) ? tool.real(F::LAT) : 0.0, 1e-9);
  EXPECT_NEAR(degrees(summary.longitude), tool.has(F::LON) ? tool.real(F::LON) : 0.0, 1e-9);
}

// Written by the camera's own encoder, cjpeg, exiftool in both byte orders, Pillow, ImageMagick (make_corpus.sh).
const PictureCase kPictures[] = {
    {"OwnCameraWithGps", "camera-gps.jpg", false},
    {"OwnCameraWithoutGps", "camera-plain.jpg", false},
    {"CjpegWithoutExif", "cjpeg-jfif.jpg", false},
    {"ExiftoolLittleEndianAfterApp0", "exiftool-ii.jpg", false},
    {"ExiftoolBigEndianAfterApp0", "exiftool-mm.jpg", false},
    {"Pillow", "pillow.jpg", false},
    {"ImageMagickWithExiftoolTags", "magick.jpg", false},
    {"BigEndianTiff", "magick-mm.tif", true},
    {"LittleEndianTiff", "pillow-ii.tif", true},
};

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Corpus, PictureCorpus, testing::ValuesIn(kPictures),
                         [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// What ffprobe reads from a clip: the first video stream's size and the movie's duration.
struct FfprobeView {
  uint32_t width = 0, height = 0;
  // Stays -1 when ffprobe prints no duration, which the test takes as no answer.
  double duration = -1;
};

FfprobeView ffprobe(const std::filesystem::path& file) {
  const std::string output = commandOutput(
      "ffprobe -v error -select_streams v:0 -show_entries stream=width,height:format=duration -of default=nw=1 " +
      quoted(file));
  FfprobeView view;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    const size_t equals = line.find('=');
    // Skips lines that are not key=value. The order of the keys does not matter.
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "width") view.width = static_cast<uint32_t>(std::stoul(value));
    if (key == "height") view.height = static_cast<uint32_t>(std::stoul(value));
    if (key == "duration") view.duration = std::stod(value);
  }
  return view;
}

struct ClipCase {
  const char* name;
  const char* file;
};

class ClipCorpus : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipCorpus, SizeAndWholeSecondsEqualFfprobe) {
  const std::filesystem::path host = corpusFolder() / GetParam().file;
  const std::u16string path = placeOnDevice(GetParam().file, readHostFile(host));
  FfprobeView tool = ffprobe(host);
  ASSERT_GE(tool.duration, 0) << "ffprobe did not answer";

  // Starts from values no clip here should give, so an output the reader leaves untouched shows up
  // as a mismatch.
  uint32_t width = 1, height = 1, seconds = 12345;
  EXPECT_TRUE(readClipInfo(path.c_str(), &width, &height, &seconds));
  EXPECT_EQ(width, tool.width);
  EXPECT_EQ(height, tool.height);
  // The reader drops the fraction: a clip of 2.9 seconds counts as 2.
  EXPECT_EQ(seconds, static_cast<uint32_t>(std::floor(tool.duration)));
}

// ffmpeg's MP4 with moov at the end and at the start, its 3GP with the audio track first, and the version-1 movie
// and track headers.
const ClipCase kClips[] = {
    {"Mp4MoovAtEnd", "ffmpeg.mp4"},
    {"Mp4MoovAtStart", "ffmpeg-faststart.mp4"},
    {"ThreeGp", "ffmpeg.3gp"},
    {"ThreeGpAudioTrackFirst", "ffmpeg-audio-first.3gp"},
    {"Mp4Version1Headers", "ffmpeg-version1.mp4"},
};

INSTANTIATE_TEST_SUITE_P(Corpus, ClipCorpus, testing::ValuesIn(kClips),
                         [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

}  // namespace
