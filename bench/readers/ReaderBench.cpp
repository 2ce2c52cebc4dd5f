// Reading the information of 1000 pictures (the EXIF summary) and 100 clips (size and duration) from a device
// folder, against exiftool -fast over the same pictures (one process for all of them, its quickest use) and
// ffprobe on each clip. Prints the times of three runs each, their medians and the ratios.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "internal/Device.h"
#include "storage/ClipInfo.h"
#include "storage/GalJPGParser.h"

namespace fs = std::filesystem;

namespace {

// Copies sample files round-robin into a temporary device folder, then times the in-process
// readers and the external tools over the same files. The readers reach a file through a device
// path, the tools through its host path, so both sides read identical bytes. The device root is
// therefore moved to the temporary folder before the first reader runs. Each pass takes the four
// timings in turn, so a slow moment on the machine tends to touch all of them, and the medians
// feed the ratios.
constexpr int kPictures = 1000;
constexpr int kClips = 100;
constexpr int kRuns = 3;

template <class F>
double timeMs(F&& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes its list by value, so the sort leaves the caller's order alone. The list must not be
// empty. Three runs of 9, 5 and 7 ms sort to 5, 7, 9, and index 3 / 2 = 1 gives 7.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The folder \Bench on the device is root/root/Bench on the host. Widening one char at a time is
// correct for ASCII only, which the generated DSC_ and MOV_ names are.
std::u16string devicePath(const std::string& name) {
  std::u16string path = u"\\Bench\\";
  for (char c : name) path += static_cast<char16_t>(c);
  return path;
}

int run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

}  // namespace

int main() {
  char pattern[] = "/tmp/reader-bench-XXXXXX";
  // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
  // array.
  if (!mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  platform::setDeviceRootForTesting(root);
  const fs::path folder = root / "root" / "Bench";
  fs::create_directories(folder);

  // The corpus's pictures and clips, copied round-robin.
  std::vector<fs::path> pictureSources, clipSources;
  for (const auto& entry : fs::directory_iterator(READER_CORPUS_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".jpg") pictureSources.push_back(entry.path());
    if (extension == ".mp4" || extension == ".3gp") clipSources.push_back(entry.path());
  }
  // Directory order is unspecified; sorting gives each numbered copy the same source on every run.
  std::sort(pictureSources.begin(), pictureSources.end());
  std::sort(clipSources.begin(), clipSources.end());
  // The modulo in the copy loops needs at least one source of each kind.
  if (pictureSources.empty() || clipSources.empty()) return 1;
  std::vector<std::string> pictures, clips;
  for (int i = 0; i < kPictures; ++i) {
    pictures.push_back("DSC_" + std::to_string(i) + ".jpg");
    // With 7 sources, picture 9 is a copy of source 2.
    fs::copy_file(pictureSources[i % pictureSources.size()], folder / pictures.back());
  }
  for (int i = 0; i < kClips; ++i) {
    const fs::path& source = clipSources[i % clipSources.size()];
    clips.push_back("MOV_" + std::to_string(i) + source.extension().string());
    fs::copy_file(source, folder / clips.back());
  }

  // Fed from the results and printed at the end, so the reads have a visible effect and can't be
  // dropped.
  uint64_t checksum = 0;
  std::vector<double> ours, exiftool, clipOurs, ffprobe;
  for (int r = 0; r < kRuns; ++r) {
    ours.push_back(timeMs([&] {
      for (const std::string& name : pictures) {
        const std::u16string path = devicePath(name);
        // Cleared for each picture, so a parse that fills in nothing can't add the previous
        // picture's values to the checksum.
        ExifSummary summary = {};
        GalJPGParser parser(path.c_str());
        parser.parse(&summary);
        checksum += summary.width + summary.isoSpeed;
      }
    }));
    exiftool.push_back(timeMs([&] {
      run(std::string(EXIFTOOL_PROGRAM) +
          " -fast -n -T -DateTimeOriginal -ThumbnailOffset -ThumbnailLength "
          "-ExifImageWidth -ExifImageHeight -GPSLatitude -GPSLongitude -Flash -ISO -ExposureTime -Orientation '" +
          folder.string() + "'");
    }));
    clipOurs.push_back(timeMs([&] {
      for (const std::string& name : clips) {
        const std::u16string path = devicePath(name);
        uint32_t width = 0, height = 0, seconds = 0;
        readClipInfo(path.c_str(), &width, &height, &seconds);
        checksum += width + seconds;
      }
    }));
    // Every clip pays for its own shell and process start here, whereas the exiftool timing pays
    // for them once.
    ffprobe.push_back(timeMs([&] {
      for (const std::string& name : clips)
        run(std::string(FFPROBE_PROGRAM) +
            " -v error -select_streams v:0 -show_entries stream=width,height:format=duration -of csv '" +
            (folder / name).string() + "'");
    }));
  }

  std::printf("pictures: %d, clips: %d, runs: %d (checksum %llu)\n", kPictures, kClips, kRuns,
              static_cast<unsigned long long>(checksum));
  // The ratios below are tool time over reader time: 300 ms against 1500 ms prints 5.0x, and above
  // 1 the reader is faster.
  const double a = median(ours), b = median(exiftool), c = median(clipOurs), d = median(ffprobe);
  std::printf("EXIF summary of %d pictures:  readers %9.1f ms   exiftool -fast %9.1f ms   ratio %.1fx\n", kPictures, a,
              b, b / a);
  std::printf("size and duration of %d clips: readers %9.1f ms   ffprobe        %9.1f ms   ratio %.1fx\n", kClips, c, d,
              d / c);
  std::printf("per file: picture %.1f us (exiftool %.1f us), clip %.1f us (ffprobe %.1f us)\n", a * 1000 / kPictures,
              b * 1000 / kPictures, c * 1000 / kClips, d * 1000 / kClips);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
