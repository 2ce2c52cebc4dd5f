/*
 * Checks the JPEG encoder, the EXIF block and the GPS record parser with independent readers:
 * libjpeg decodes the pictures, libexif reads the tags, and exiftool and jpeginfo are run where
 * installed. The fixture renders a 2048 x 1536 NV21 frame for each test and fills EXIF fields with
 * a thumbnail made from it. In the EXIF tests a GPS position goes into those fields, buildExif
 * turns them into an APP1 payload, and JpegEncoder::encode puts that into the picture.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ExifBuilder.h"
#include "JpegEncoder.h"
#include "TestScene.h"

namespace camemu {
namespace {

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// base has to stay the first member: the error handler gets a pointer to it and casts that back to
// the whole struct to find the jump target.
struct DecodeError {
  jpeg_error_mgr base;
  jmp_buf jump;
};

// Answers false for data libjpeg gives up on. An error_exit handler must not return, and the
// default one ends the process, so this one jumps back to the setjmp below, which releases the
// decompressor.
bool decode(const std::vector<uint8_t>& jpeg, Decoded& out) {
  jpeg_decompress_struct info;
  DecodeError error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = [](j_common_ptr i) { longjmp(reinterpret_cast<DecodeError*>(i->err)->jump, 1); };
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  // jpeg_read_header sets a default output colour space, so the choice has to come after it and
  // before jpeg_start_decompress.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + static_cast<size_t>(info.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Gives libexif's formatted text for the tag, cut to fit 256 bytes, or an empty string when the
// entry is absent.
std::string exifText(ExifData* data, ExifIfd ifd, ExifTag tag) {
  ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
  if (!entry) return {};
  char value[256] = {};
  exif_entry_get_value(entry, value, sizeof value);
  return value;
}

// A GPS intermediate driver position record with the fields the encoder reads.
std::vector<uint8_t> gpsRecord(uint32_t validFields, double latitude, double longitude) {
  std::vector<uint8_t> record(344, 0);
  uint32_t version = 1, size = 344;
  std::memcpy(record.data(), &version, 4);
  std::memcpy(record.data() + 4, &size, 4);
  std::memcpy(record.data() + 8, &validFields, 4);
  // The third value is the day of the week (6, Saturday), which sits between month and day. The
  // time is an hour behind the 19:10:20 that cameraFields sets.
  const uint16_t time[8] = {2026, 12, 6, 5, 18, 10, 20, 0};  // SYSTEMTIME, UTC
  std::memcpy(record.data() + 16, time, sizeof time);
  std::memcpy(record.data() + 32, &latitude, 8);
  std::memcpy(record.data() + 40, &longitude, 8);
  return record;
}

class JpegEncoderTest : public testing::Test {
 protected:
  JpegEncoderTest() : m_scene(2048, 1536) { m_scene.render(500, m_frame); }

  // The camera's EXIF fields for the frame, with a 160 x 120 thumbnail of it and the given position.
  ExifFields cameraFields(std::optional<GpsFix> gps) {
    ExifFields fields;
    Nv21Image small(160, 120);
    scaleNv21(m_frame.data(), 2048, 1536, {0, 0, 2048, 1536}, small.data(), 160, 120);
    JpegEncoder::encode(small.data(), 160, 120, {0, 0, 160, 120}, 75, nullptr, nullptr, fields.thumbnail);
    fields.make = "Pelmora";
    fields.model = "TAVELO T1";
    fields.software = "TaveloCamera";
    // struct tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026.
    fields.dateTime.tm_year = 126;
    fields.dateTime.tm_mon = 11;
    fields.dateTime.tm_mday = 5;
    fields.dateTime.tm_hour = 19;
    fields.dateTime.tm_min = 10;
    fields.dateTime.tm_sec = 20;
    fields.width = 2048;
    fields.height = 1536;
    fields.gps = gps;
    return fields;
  }

  TestScene m_scene;
  Nv21Image m_frame;
};

TEST_F(JpegEncoderTest, DecodesBackAtTheAreaSizeWithTheColoursOfThePatches) {
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(JpegEncoder::encode(m_frame.data(), 2048, 1536, {0, 0, 2048, 1536}, 90, nullptr, nullptr, jpeg));
  Decoded picture;
  ASSERT_TRUE(decode(jpeg, picture));
  EXPECT_EQ(picture.width, 2048);
  EXPECT_EQ(picture.height, 1536);
  PixelRect red = m_scene.patchRect(0);
  const uint8_t* pixel =
      picture.rgb.data() + (static_cast<size_t>(red.y + red.height / 2) * 2048 + red.x + red.width / 2) * 3;
  // The tolerance covers rounding in the YUV conversion and JPEG loss; the patch is sampled at its
  // centre to stay clear of its edges.
  EXPECT_NEAR(pixel[0], 220, 8);
  EXPECT_NEAR(pixel[1], 30, 8);
  EXPECT_NEAR(pixel[2], 30, 8);
}

TEST_F(JpegEncoderTest, SmallerAreaIsCutFromTheFrameAndQualityChangesTheSize) {
  std::vector<uint8_t> high, low;
  // The area is centred: (2048 - 640) / 2 = 704 and (1536 - 480) / 2 = 528.
  ASSERT_TRUE(JpegEncoder::encode(m_frame.data(), 2048, 1536, {704, 528, 640, 480}, 95, nullptr, nullptr, high));
  ASSERT_TRUE(JpegEncoder::encode(m_frame.data(), 2048, 1536, {704, 528, 640, 480}, 20, nullptr, nullptr, low));
  Decoded picture;
  ASSERT_TRUE(decode(high, picture));
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 480);
  EXPECT_GT(high.size(), low.size() * 2);
}

TEST_F(JpegEncoderTest, RejectsAnAreaOutsideTheFrame) {
  std::vector<uint8_t> jpeg;
  // 1600 + 640 = 2240 reaches past the 2048 columns. Neither refusal may leave bytes in the
  // output.
  EXPECT_FALSE(JpegEncoder::encode(m_frame.data(), 2048, 1536, {1600, 0, 640, 480}, 90, nullptr, nullptr, jpeg));
  EXPECT_FALSE(JpegEncoder::encode(nullptr, 2048, 1536, {0, 0, 640, 480}, 90, nullptr, nullptr, jpeg));
  EXPECT_TRUE(jpeg.empty());
}

TEST_F(JpegEncoderTest, StampIsPrintedInItsColourAtTheBottomRight) {
  JpegStamp stamp{"12/05/2026 18:10", rgbToYuv(0xFF, 0x22, 0x22)};
  std::vector<uint8_t> plain, stamped;
  ASSERT_TRUE(JpegEncoder::encode(m_frame.data(), 2048, 1536, {0, 0, 2048, 1536}, 90, nullptr, nullptr, plain));
  ASSERT_TRUE(JpegEncoder::encode(m_frame.data(), 2048, 1536, {0, 0, 2048, 1536}, 90, nullptr, &stamp, stamped));
  Decoded a, b;
  ASSERT_TRUE(decode(plain, a));
  ASSERT_TRUE(decode(stamped, b));
  PixelRect where = JpegEncoder::stampRect(2048, 1536, stamp.text.size());
  int reddish = 0;
  for (int y = where.y; y < where.y + where.height; ++y) {
    for (int x = where.x; x < where.x + where.width; ++x) {
      const uint8_t* p = b.rgb.data() + (static_cast<size_t>(y) * 2048 + x) * 3;
      // Wide limits instead of the exact colour, since coding blurs strokes into the background; a
      // tenth of the rectangle is enough to show that text was printed.
      if (p[0] > 200 && p[1] < 90 && p[2] < 90) ++reddish;
    }
  }
  EXPECT_GT(reddish, where.width * where.height / 10);
  // Away from the stamp the pictures agree.
  EXPECT_EQ(0, std::memcmp(a.rgb.data(), b.rgb.data(), static_cast<size_t>(where.y - 16) * 2048 * 3));
}

// Room left in front of a picture without a JFIF header takes an APP1 segment put there later: the result is the
// picture encoded with the block.
TEST_F(JpegEncoderTest, RoomInFrontTakesTheApp1SegmentOfThePictureEncodedWithIt) {
  std::vector<uint8_t> app1 = buildExif(cameraFields(std::nullopt));
  ASSERT_FALSE(app1.empty());
  std::vector<uint8_t> withBlock, roomy;
  ASSERT_TRUE(JpegEncoder::encode(m_frame.data(), 2048, 1536, {0, 0, 2048, 1536}, 90, &app1, nullptr, withBlock));
  // The 16-bit length field limits an APP1 segment to 65537 bytes with its marker, so together
  // with the two-byte start marker it fits in 70000.
  constexpr size_t kRoom = 70000;
  ASSERT_TRUE(JpegEncoder::encode(m_frame.data(), 2048, 1536, {0, 0, 2048, 1536}, 90, nullptr, nullptr, roomy, kRoom));
  ASSERT_GT(roomy.size(), kRoom + 2);
  EXPECT_EQ(roomy[kRoom], 0xFF);
  EXPECT_EQ(roomy[kRoom + 1], 0xD8);
  // The length counts its own two bytes but not the marker, and is stored high byte first: a
  // payload of 1000 bytes gives 1002, written as 03 EA.
  const size_t length = app1.size() + 2;
  std::vector<uint8_t> assembled = {0xFF, 0xD8, 0xFF, 0xE1, static_cast<uint8_t>(length >> 8),
                                    static_cast<uint8_t>(length & 0xFF)};
  assembled.insert(assembled.end(), app1.begin(), app1.end());
  // The roomy picture's own FF D8 is skipped, as the assembled one already starts with it.
  assembled.insert(assembled.end(), roomy.begin() + kRoom + 2, roomy.end());
  EXPECT_TRUE(assembled == withBlock);
}

TEST_F(JpegEncoderTest, ExifCarriesCameraNamesDateDimensionsGpsAndThumbnail) {
  std::vector<uint8_t> record = gpsRecord(0x1 | 0x2 | 0x4, 60.1699, -24.9384);
  ExifFields fields = cameraFields(parseGpsPosition(record.data()));
  ASSERT_TRUE(fields.gps.has_value());
  std::vector<uint8_t> app1 = buildExif(fields);
  ASSERT_FALSE(app1.empty());
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(JpegEncoder::encode(m_frame.data(), 2048, 1536, {0, 0, 2048, 1536}, 90, &app1, nullptr, jpeg));

  ExifData* data = exif_data_new_from_data(jpeg.data(), static_cast<unsigned>(jpeg.size()));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(exifText(data, EXIF_IFD_0, EXIF_TAG_MAKE), "Pelmora");
  EXPECT_EQ(exifText(data, EXIF_IFD_0, EXIF_TAG_MODEL), "TAVELO T1");
  EXPECT_EQ(exifText(data, EXIF_IFD_0, EXIF_TAG_SOFTWARE), "TaveloCamera");
  EXPECT_EQ(exifText(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL), "2026:12:05 19:10:20");
  EXPECT_EQ(exifText(data, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), "2048");
  // GPS tag numbers overlap with those of other tags, so libexif defines them outside the ExifTag
  // enum; hence the cast, and the IFD settles the meaning.
  EXPECT_EQ(exifText(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF)), "N");
  EXPECT_EQ(exifText(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF)), "W");
  // 0.1699 * 60 = 10.194 minutes, and 0.194 * 60 = 11.64 seconds.
  EXPECT_EQ(exifText(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE)), "60, 10, 11.64");
  EXPECT_EQ(exifText(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_DATE_STAMP)), "2026:12:05");
  ASSERT_GT(data->size, 0u);
  Decoded thumb;
  // The thumbnail buffer belongs to data, so it is copied out before the unref below.
  ASSERT_TRUE(decode(std::vector<uint8_t>(data->data, data->data + data->size), thumb));
  EXPECT_EQ(thumb.width, 160);
  EXPECT_EQ(thumb.height, 120);
  exif_data_unref(data);
}

// Runs a command and answers its standard output, or nullopt when it could not run or failed.
std::optional<std::string> run(const std::string& command) {
  // Standard error is merged in, so a warning printed there also reaches the comparisons with the
  // expected output.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  return pclose(pipe) == 0 ? std::optional<std::string>(output) : std::nullopt;
}

TEST_F(JpegEncoderTest, ExifReadersAcceptThePicture) {
  if (!run("command -v exiftool") || !run("command -v jpeginfo")) GTEST_SKIP() << "exiftool or jpeginfo not installed";
  GpsFix fix;
  fix.latitude = -33.86;
  fix.longitude = 151.21;
  fix.altitude = 58.0;
  const ExifFields fields = cameraFields(fix);
  const std::vector<uint8_t> app1 = buildExif(fields);
  std::vector<uint8_t> jpeg;
  JpegStamp stamp{"01/01/2026 00:00", rgbToYuv(0xFF, 0x22, 0x22)};
  ASSERT_TRUE(JpegEncoder::encode(m_frame.data(), 2048, 1536, {0, 0, 2048, 1536}, 90, &app1, &stamp, jpeg));
  const std::string path = testing::TempDir() + "camemu_readers_" + std::to_string(::getpid()) + ".jpg";
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(jpeg.data(), 1, jpeg.size(), out);
  std::fclose(out);
  std::optional<std::string> check = run("jpeginfo -c '" + path + "'");
  ASSERT_TRUE(check.has_value());
  EXPECT_NE(check->find("OK"), std::string::npos) << *check;
  std::optional<std::string> validate = run("exiftool -validate -warning -a -s3 '" + path + "'");
  ASSERT_TRUE(validate.has_value());
  EXPECT_EQ(*validate, "OK\n");
  std::optional<std::string> gps = run("exiftool -n -s3 -GPSLatitude -GPSLongitude '" + path + "'");
  ASSERT_TRUE(gps.has_value());
  // With -n exiftool prints signed decimals, so the minus shows that the southern reference was
  // written along with the magnitude.
  EXPECT_NE(gps->find("-33.86"), std::string::npos);
  EXPECT_NE(gps->find("151.21"), std::string::npos);
  std::remove(path.c_str());
}

struct GpsCase {
  const char* name;
  uint32_t validFields;
  double latitude;
  double longitude;
  bool fix;
};

class GpsRecords : public testing::TestWithParam<GpsCase> {};

TEST_P(GpsRecords, GiveAFixOnlyWithLatitudeAndLongitudeInRange) {
  std::vector<uint8_t> record = gpsRecord(GetParam().validFields, GetParam().latitude, GetParam().longitude);
  EXPECT_EQ(parseGpsPosition(record.data()).has_value(), GetParam().fix);
}

// Here 0x2 marks the latitude as valid and 0x4 the longitude, so 0x6 gives both. A NaN compares
// false with any limit, so a check that merely looks for values beyond the limits would let it
// through. The case names become part of the test names and must be unique.
INSTANTIATE_TEST_SUITE_P(Records, GpsRecords,
                         testing::Values(GpsCase{"Both", 0x6, 10, 20, true},
                                         GpsCase{"LatitudeOnly", 0x2, 10, 20, false},
                                         GpsCase{"LongitudeOnly", 0x4, 10, 20, false},
                                         GpsCase{"LatitudeOutOfRange", 0x6, 95, 20, false},
                                         GpsCase{"LongitudeNotANumber", 0x6, 10, std::nan(""), false}),
                         [](const testing::TestParamInfo<GpsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace camemu
