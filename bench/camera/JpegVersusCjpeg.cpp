// The emulation's JPEG encoding of a 2048 x 1536 frame at quality 90, against libjpeg-turbo's cjpeg encoding the
// same picture from a PPM file, in one run. Prints the medians and their ratio.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ExifBuilder.h"
#include "JpegEncoder.h"
#include "TestScene.h"

namespace {

// Renders one scene frame and times two encodes of it in process, the bare picture and the
// driver's path with thumbnail and EXIF block, then times a separate cjpeg process on the same
// pixels. main hands the frame to the encoder as it is, while writePpm converts it to RGB once,
// outside the timing, for runCjpeg to read. Both in-process loops fill one output buffer, so the
// plain size is taken between them. Without a usable cjpeg the run ends after the plain figures.
constexpr int kWidth = 2048;
constexpr int kHeight = 1536;
// runCjpeg passes this number as the literal "90", so a change here must be made there too, or the
// two encoders stop doing equal work.
constexpr int kQuality = 90;
constexpr int kRuns = 15;

double medianMs(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  // With kRuns = 15 this is index 7, with seven times on either side. The vector must not be
  // empty.
  return times[times.size() / 2];
}

// Wall-clock time, which for runCjpeg includes starting the process and waiting for its end. What
// run returns is dropped.
template <class F>
double timeMs(F&& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The clamp comes before the cast because converting a double outside the range of uint8_t is
// undefined. The fraction is cut, so 240.2 becomes 240.
uint8_t clampByte(double v) {
  return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

bool writePpm(const camemu::Nv21Image& frame, const std::string& path) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::fprintf(out, "P6\n%d %d\n255\n", frame.width(), frame.height());
  std::vector<uint8_t> row(static_cast<size_t>(frame.width()) * 3);
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      camemu::Yuv p = frame.pixel(x, y);
      // Chroma is stored around 128. For y = 100, u = 128, v = 228, cr is 100 and the row gets red
      // 240, green 28, blue 100.
      double cb = p.u - 128.0, cr = p.v - 128.0;
      row[3 * x] = clampByte(p.y + 1.402 * cr);
      row[3 * x + 1] = clampByte(p.y - 0.344136 * cb - 0.714136 * cr);
      row[3 * x + 2] = clampByte(p.y + 1.772 * cb);
    }
    std::fwrite(row.data(), 1, row.size(), out);
  }
  return std::fclose(out) == 0;
}

bool runCjpeg(const std::string& program, const std::string& input, const std::string& output) {
  pid_t child = fork();
  if (child == 0) {
    execl(program.c_str(), program.c_str(), "-quality", "90", "-outfile", output.c_str(), input.c_str(),
          static_cast<char*>(nullptr));
    // Reached when execl fails. _exit leaves the parent's copied stdio buffers unflushed, and 127
    // makes the parent answer false.
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  camemu::TestScene scene(kWidth, kHeight);
  camemu::Nv21Image frame;
  scene.render(12345, frame);

  std::vector<uint8_t> jpeg;
  std::vector<double> plain, withExif;
  for (int i = 0; i < kRuns; ++i) {
    plain.push_back(timeMs([&] {
      camemu::JpegEncoder::encode(frame.data(), kWidth, kHeight, {0, 0, kWidth, kHeight}, kQuality, nullptr, nullptr,
                                  jpeg);
    }));
  }
  const size_t plainSize = jpeg.size();
  for (int i = 0; i < kRuns; ++i) {
    withExif.push_back(timeMs([&] {
      // As the driver does it: a thumbnail, the EXIF block, the picture.
      camemu::Nv21Image small(160, 120);
      camemu::scaleNv21(frame.data(), kWidth, kHeight, {0, 0, kWidth, kHeight}, small.data(), 160, 120);
      camemu::ExifFields fields;
      fields.make = "Pelmora";
      fields.width = kWidth;
      fields.height = kHeight;
      camemu::JpegEncoder::encode(small.data(), 160, 120, {0, 0, 160, 120}, 75, nullptr, nullptr, fields.thumbnail);
      std::vector<uint8_t> app1 = camemu::buildExif(fields);
      camemu::JpegEncoder::encode(frame.data(), kWidth, kHeight, {0, 0, kWidth, kHeight}, kQuality, &app1, nullptr,
                                  jpeg);
    }));
  }

  const std::string program = CJPEG_PROGRAM;
  char folder[] = "/tmp/camera-jpeg-bench-XXXXXX";
  // mkdtemp comes last so that no folder is made when there is no program. It fills in the X's in
  // place, hence the writable array.
  if (program.empty() || program.find("NOTFOUND") != std::string::npos || !mkdtemp(folder)) {
    std::printf("cjpeg not found: emulation %.2f ms (%zu bytes)\n", medianMs(plain), plainSize);
    return 0;
  }
  const std::string ppm = std::string(folder) + "/frame.ppm", out = std::string(folder) + "/cjpeg.jpg";
  if (!writePpm(frame, ppm)) return 1;
  std::vector<double> cjpeg;
  for (int i = 0; i < kRuns; ++i) {
    bool ok = true;
    cjpeg.push_back(timeMs([&] { ok = runCjpeg(program, ppm, out); }));
    if (!ok) {
      std::printf("cjpeg failed\n");
      return 1;
    }
  }
  FILE* result = std::fopen(out.c_str(), "rb");
  long cjpegSize = 0;
  if (result) {
    std::fseek(result, 0, SEEK_END);
    cjpegSize = std::ftell(result);
    std::fclose(result);
  }
  std::remove(ppm.c_str());
  std::remove(out.c_str());
  // rmdir removes a folder only when it is empty, so both files go first.
  rmdir(folder);

  const double emulation = medianMs(plain), driver = medianMs(withExif), reference = medianMs(cjpeg);
  std::printf("JPEG %dx%d quality %d, median of %d runs\n", kWidth, kHeight, kQuality, kRuns);
  std::printf("  emulation, raw YUV:            %8.2f ms  %8zu bytes\n", emulation, plainSize);
  std::printf("  emulation, with EXIF+thumbnail:%8.2f ms\n", driver);
  std::printf("  cjpeg from PPM (process):      %8.2f ms  %8ld bytes\n", reference, cjpegSize);
  std::printf("  ratio emulation / cjpeg:       %8.2f\n", emulation / reference);
  std::printf("  ratio driver path / cjpeg:     %8.2f\n", driver / reference);
  return 0;
}
