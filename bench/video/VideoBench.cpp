// Timed figures for the recording path, each beside its reference in the same run:
//  - the writer's sustained throughput (chunks pushed into the ring, written by the writer's thread through the
//    recording's own sink, free-space watch included) against a plain sequential write of the same bytes to the
//    same volume;
//  - chunks lost when the driver delivers at ten times the highest bit rate, in real time.
// Prints times and ratios; asserts nothing.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "camera/VideoCapture.h"
#include "camera/VideoCaptureCamera.h"
#include "internal/Device.h"
#include "storage/DCIM.h"

namespace {

using Clock = std::chrono::steady_clock;

class BenchCamera : public VideoCaptureCamera {
 public:
  uint32_t captureState() override { return state; }
  void setCaptureState(uint32_t value) override { state = value; }
  uint32_t focusState() override { return 0; }
  void cancelFocus() override {}
  uint32_t sensor() override { return 0; }
  uint32_t prepareCamera(uint32_t, uint32_t) override { return 0; }
  uint32_t setCaptureGeometry(uint32_t, bool) override {
    begin.encodeX1 = 639;
    begin.encodeY1 = 479;
    return 0;
  }
  BeginParams& beginParams() override { return begin; }
  RecordParams& recordParams() override { return record; }
  bool setRecordParams() override { return true; }
  BOOL SafeCameraEnd() override { return TRUE; }
  void flashLight(DWORD) override {}
  bool disabledByPolicy() override { return false; }
  void setIdle(bool) override {}
  void armTimeLimit(uint32_t) override {}
  void signalBegin() override {}
  void signalStop() override { stops = true; }

  uint32_t state = 0;
  bool stops = false;
  BeginParams begin{};
  RecordParams record{};
};

constexpr DWORD kChunk = 8192;

std::u16string nextClipName() {
  WCHAR path[MAX_PATH] = {};
  DCIM::instance()->getNextFileName(DCIM_KIND_CLIP, path, MAX_PATH);
  return path;
}

// Seconds to push `total` bytes through a recording and have them in the file.
double recordThroughWriter(uint64_t total, const std::vector<BYTE>& chunk) {
  BenchCamera camera;
  VideoCapture capture;
  VideoRequest request{};
  const std::u16string name = nextClipName();
  request.fileName = name.c_str();
  request.bitRate = 512;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (capture.captureVideo(camera, &request, nullptr, done) != 0) return -1;
  capture.writer()->setAsync(false);  // every chunk waits for a slot: the sustained rate, nothing lost
  const auto start = Clock::now();
  for (uint64_t offset = 0; offset < total; offset += kChunk)
    capture.onChunk(chunk.data(), kChunk, static_cast<DWORD>(offset));
  capture.stopRecording(camera);  // drains the ring and closes the file
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  CloseHandle(done);
  DeleteFileW(name.c_str());
  std::u16string thumbnail;
  if (VideoCapture::thumbnailName(name.c_str(), &thumbnail)) DeleteFileW(thumbnail.c_str());
  return seconds;
}

double plainWrite(uint64_t total, const std::vector<BYTE>& chunk) {
  const std::u16string name = nextClipName() + u".plain";
  // Opened before the clock starts, as the recording's file is opened by captureVideo before its clock starts.
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  const auto start = Clock::now();
  for (uint64_t offset = 0; offset < total; offset += kChunk) {
    DWORD written = 0;
    WriteFile(file, chunk.data(), kChunk, &written, nullptr);
  }
  // The same durability as the recording's end: on storage before the file is closed.
  FlushFileBuffers(file);
  CloseHandle(file);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  DeleteFileW(name.c_str());
  return seconds;
}

// Chunks lost while the driver delivers `bytesPerSecond` in 8 KB chunks for `seconds`, the writer asynchronous.
void deliverAt(double bytesPerSecond, double seconds, const std::vector<BYTE>& chunk, DWORD* lost, DWORD* sent,
               bool* stopAsked) {
  BenchCamera camera;
  VideoCapture capture;
  VideoRequest request{};
  const std::u16string name = nextClipName();
  request.fileName = name.c_str();
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  *lost = *sent = 0;
  if (capture.captureVideo(camera, &request, nullptr, done) != 0) return;
  const auto interval = std::chrono::duration<double>(kChunk / bytesPerSecond);
  const auto start = Clock::now();
  uint64_t offset = 0;
  while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
    capture.onChunk(chunk.data(), kChunk, static_cast<DWORD>(offset));
    offset += kChunk;
    ++*sent;
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(interval * (*sent)));
  }
  *lost = capture.writer()->lostChunks();
  *stopAsked = camera.stops;
  capture.stopRecording(camera);
  CloseHandle(done);
  DeleteFileW(name.c_str());
  std::u16string thumbnail;
  if (VideoCapture::thumbnailName(name.c_str(), &thumbnail)) DeleteFileW(thumbnail.c_str());
}

}  // namespace

// With the argument "throughput" only the first figure is measured (for a profiler's run).
int main(int argc, char** argv) {
  const bool throughputOnly = argc > 1 && std::string(argv[1]) == "throughput";
  char pattern[] = "/tmp/bench-video-XXXXXX";
  const char* root = mkdtemp(pattern);
  if (!root) return 1;
  platform::setDeviceRootForTesting(root);
  DCIM::create();
  std::vector<BYTE> chunk(kChunk);
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<BYTE>(i * 31 + 7);

  // The printf lines of the writer go to standard output: keep them out of the figures.
  std::fflush(stdout);
  FILE* figures = fdopen(dup(fileno(stdout)), "w");
  if (!freopen("/dev/null", "w", stdout)) return 1;

  const uint64_t total = 64ull << 20;
  double bestWriter = 1e30, bestPlain = 1e30;
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    bestPlain = std::min(bestPlain, plainWrite(total, chunk));
    bestWriter = std::min(bestWriter, recordThroughWriter(total, chunk));
  }
  const double mb = static_cast<double>(total) / (1 << 20);
  std::fprintf(figures, "writer throughput:  %.1f MB/s (64 MB in 8 KB chunks, best of %d)\n", mb / bestWriter, kRounds);
  std::fprintf(figures, "plain write:        %.1f MB/s (same bytes, same volume)\n", mb / bestPlain);
  std::fprintf(figures, "ratio writer/plain: %.2f (target >= 0.8)\n", bestPlain / bestWriter);

  if (!throughputOnly) {
    // The highest bit rate the camera asks for is 512 kbit/s; ten times that is 640 KB/s.
    const double highest = 512000.0 / 8;
    DWORD lost = 0, sent = 0;
    bool stopAsked = false;
    deliverAt(10 * highest, 5.0, chunk, &lost, &sent, &stopAsked);
    std::fprintf(figures, "10x highest bit rate: %u of %u chunks lost (target 0)%s\n", lost, sent,
                 stopAsked ? ", stop asked" : "");
    deliverAt(100 * highest, 3.0, chunk, &lost, &sent, &stopAsked);
    std::fprintf(figures, "100x highest bit rate: %u of %u chunks lost%s\n", lost, sent,
                 stopAsked ? ", stop asked" : "");
  }
  std::fclose(figures);

  DCIM::destroy();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
