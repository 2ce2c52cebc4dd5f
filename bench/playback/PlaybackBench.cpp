// Clip playback, in one run on a 640 x 480 clip made by ffmpeg:
//   - CPU per displayed frame: the playback graph's reader decoding and fitting every frame to the 800 x 480
//     screen, against `ffmpeg -i clip -f null -` decoding the same clip (its CPU time as a child process);
//   - from the play request (RenderFile and Run) to the first frame in the playback plane;
//   - frames shown on time over 10 s of playback on the system clock: how late each frame reached the plane
//     against its presentation time (target: none later than one frame interval).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ClipSource.h"
#include "FilterGraph.h"
#include "internal/Device.h"
#include "platform/planes.h"

namespace {

constexpr int kFramesPerSecond = 25;
constexpr int kSeconds = 10;
constexpr int64_t kIntervalMs = 1000 / kFramesPerSecond;

double cpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double selfCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return cpuSeconds(usage);
}

// Runs a program and answers its CPU seconds, or -1 when it failed.
double childCpuSeconds(const std::vector<std::string>& arguments) {
  pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return cpuSeconds(usage);
}

std::vector<uint8_t> readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main() {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("playback-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "root");
  platform::setDeviceRootForTesting(root);
  const std::filesystem::path clipPath = root / "root" / "clip.mp4";
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=" + std::to_string(kFramesPerSecond) +
                           " -t " + std::to_string(kSeconds) + " -c:v mpeg4 -q:v 4 '" + clipPath.string() + "'";
  if (std::system(make.c_str()) != 0) {
    std::printf("ffmpeg could not make the clip\n");
    return 1;
  }
  const std::vector<uint8_t> bytes = readAll(clipPath);

  // CPU per displayed frame, reader against ffmpeg.
  double ours = 1e9;
  int frames = 0;
  for (int round = 0; round < 3; ++round) {
    playback::ClipSource clip;
    clip.setOutputSize(800, 480);
    const double start = selfCpuSeconds();
    if (!clip.open(playback::memorySource(bytes.data(), bytes.size()))) {
      std::printf("the reader refused the clip: %s\n", clip.error().c_str());
      return 1;
    }
    std::vector<uint32_t> pixels;
    playback::VideoFrame frame;
    int count = 0;
    while (clip.nextFrame(pixels, frame)) ++count;
    ours = std::min(ours, selfCpuSeconds() - start);
    frames = count;
  }
  double reference = 1e9;
  for (int round = 0; round < 3; ++round) {
    const double seconds = childCpuSeconds({"ffmpeg", "-v", "error", "-threads", "1", "-i", clipPath.string(), "-f",
                                            "null", "-"});
    if (seconds < 0) {
      reference = -1;
      break;
    }
    reference = std::min(reference, seconds);
  }
  std::printf("frames in the clip: %d (640 x 480, %d a second)\n", frames, kFramesPerSecond);
  std::printf("CPU per displayed frame: graph reader %.3f ms (decode and fit to 800 x 480)\n", ours * 1000 / frames);
  if (reference > 0)
    std::printf("CPU per frame: ffmpeg -f null %.3f ms (decode only, one thread); ratio %.2f\n",
                reference * 1000 / frames, ours / reference);

  // From the play request to the first frame, then every frame's lateness over the whole clip.
  platform::PlaybackPlane& plane = platform::PlaybackPlane::instance();
  std::vector<double> firstFrameMs;
  std::vector<int64_t> lateness;
  for (int round = 0; round < 2; ++round) {
    playback::FilterGraph* graph = playback::FilterGraph::create();
    const uint64_t before = plane.frame().frameNumber;
    const auto requested = std::chrono::steady_clock::now();
    if (graph->RenderFile(u"\\clip.mp4", nullptr) != S_OK || graph->Run() != S_OK) {
      std::printf("the graph refused the clip\n");
      return 1;
    }
    uint64_t seen = before;
    std::chrono::steady_clock::time_point firstShown{};
    std::vector<int64_t> shownAtUs;
    const int watchMs = round == 0 ? 2000 : kSeconds * 1000 + 500;
    const auto deadline = requested + std::chrono::milliseconds(watchMs);
    while (std::chrono::steady_clock::now() < deadline) {
      const uint64_t number = plane.frame().frameNumber;
      if (number != seen) {
        const auto now = std::chrono::steady_clock::now();
        if (seen == before) firstShown = now;
        // Frames that came between two looks count as late as the look that saw them.
        for (uint64_t n = seen; n < number; ++n)
          shownAtUs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(now - firstShown).count());
        seen = number;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    firstFrameMs.push_back(std::chrono::duration<double, std::milli>(firstShown - requested).count());
    if (round == 1)
      for (size_t i = 0; i < shownAtUs.size(); ++i)
        lateness.push_back(shownAtUs[i] - static_cast<int64_t>(i) * kIntervalMs * 1000);
    graph->Stop();
    graph->Release();
  }
  std::printf("play request to first frame: %.1f ms (first open), %.1f ms (again)\n", firstFrameMs[0],
              firstFrameMs[1]);
  int late = 0;
  int64_t worst = 0;
  for (int64_t value : lateness) {
    if (value > kIntervalMs * 1000) ++late;
    worst = std::max(worst, value);
  }
  std::printf("frames shown over %d s: %zu of %d; later than one interval (%lld ms): %d; latest %.2f ms (times "
              "from the first frame, seen by a look every 0.2 ms)\n",
              kSeconds, lateness.size(), frames, static_cast<long long>(kIntervalMs), late, worst / 1000.0);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
