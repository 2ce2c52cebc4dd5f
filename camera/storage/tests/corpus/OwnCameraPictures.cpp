// Writes the pictures of the camera's own encoder for the reader corpus: the camera driver emulation's JPEG and
// EXIF writers, as a shot with a GPS fix and one without. Run by make_corpus.sh; the output is committed.
//   own_camera_pictures OUTPUT_FOLDER
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ExifBuilder.h"
#include "JpegEncoder.h"
#include "Nv21Image.h"
#include "TestScene.h"

using namespace camemu;

namespace {

bool writePicture(const std::string& path, int width, int height, const std::optional<GpsFix>& gps) {
  TestScene scene(width, height);
  Nv21Image frame;
  scene.render(1234, frame);
  ExifFields fields;
  Nv21Image small(160, 120);
  scaleNv21(frame.data(), width, height, {0, 0, width, height}, small.data(), 160, 120);
  if (!JpegEncoder::encode(small.data(), 160, 120, {0, 0, 160, 120}, 75, nullptr, nullptr, fields.thumbnail))
    return false;
  fields.make = "Pelmora";
  fields.model = "TAVELO T1";
  fields.software = "TaveloCamera";
  fields.dateTime.tm_year = 126;
  fields.dateTime.tm_mon = 11;
  fields.dateTime.tm_mday = 18;
  fields.dateTime.tm_hour = 21;
  fields.dateTime.tm_min = 4;
  fields.dateTime.tm_sec = 59;
  fields.width = width;
  fields.height = height;
  fields.gps = gps;
  std::vector<uint8_t> app1 = buildExif(fields);
  std::vector<uint8_t> jpeg;
  if (app1.empty() ||
      !JpegEncoder::encode(frame.data(), width, height, {0, 0, width, height}, 80, &app1, nullptr, jpeg))
    return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  GpsFix fix;
  fix.latitude = 48.858222;
  fix.longitude = -2.2945;
  fix.altitude = 35.5;
  bool ok = writePicture(folder + "/camera-gps.jpg", 640, 480, fix) &&
            writePicture(folder + "/camera-plain.jpg", 320, 240, std::nullopt);
  return ok ? 0 : 1;
}
