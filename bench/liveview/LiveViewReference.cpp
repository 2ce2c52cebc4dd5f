// The yardstick for the running live view: a 1024 x 768 NV21 frame converted with libyuv's NV21ToARGB and scaled
// (bilinear ARGBScale) into the viewfinder rectangle of an 800 x 480 screen, paced at 30 frames per second, as a
// display with no composition and no window system would show a camera.
//
//   bench_liveview_reference SECONDS [FRAME_WIDTH FRAME_HEIGHT RECT_LEFT RECT_TOP RECT_RIGHT RECT_BOTTOM]
//
// Prints "frames N cpu_ms C" (the process's CPU time over the paced run); asserts nothing.
#include <libyuv.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double processCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Detail everywhere and a moving part, so no two frames are alike and nothing is flat.
void fillFrame(std::vector<uint8_t>& frame, int width, int height, int n) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      frame[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(((x * 3) ^ (y * 5) ^ (x * y >> 7)) + n);
  uint8_t* chroma = frame.data() + static_cast<size_t>(width) * height;
  for (int i = 0; i < width * height / 2; ++i) chroma[i] = static_cast<uint8_t>(128 + ((i * 7) % 96) - 48 + n % 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 8) {
    std::fprintf(stderr, "usage: %s SECONDS [W H LEFT TOP RIGHT BOTTOM]\n", argv[0]);
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  const int width = argc == 8 ? std::atoi(argv[2]) : 1024;
  const int height = argc == 8 ? std::atoi(argv[3]) : 768;
  const int left = argc == 8 ? std::atoi(argv[4]) : 80;
  const int top = argc == 8 ? std::atoi(argv[5]) : 0;
  const int right = argc == 8 ? std::atoi(argv[6]) : 720;
  const int bottom = argc == 8 ? std::atoi(argv[7]) : 480;
  const int outWidth = right - left, outHeight = bottom - top;
  constexpr int kScreenWidth = 800, kScreenHeight = 480;

  std::vector<std::vector<uint8_t>> frames(8, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3 / 2));
  for (size_t i = 0; i < frames.size(); ++i) fillFrame(frames[i], width, height, static_cast<int>(i) * 7);
  std::vector<uint8_t> argb(static_cast<size_t>(width) * height * 4);
  std::vector<uint32_t> screen(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0xFF000000u);
  uint8_t* target = reinterpret_cast<uint8_t*>(screen.data() + static_cast<size_t>(top) * kScreenWidth + left);

  const int total = static_cast<int>(seconds * 30);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const double start = processCpuMs();
  uint64_t checksum = 0;
  for (int n = 0; n < total; ++n) {
    const uint8_t* frame = frames[n % frames.size()].data();
    libyuv::NV21ToARGB(frame, width, frame + static_cast<size_t>(width) * height, width, argb.data(), width * 4, width,
                       height);
    libyuv::ARGBScale(argb.data(), width * 4, width, height, target, kScreenWidth * 4, outWidth, outHeight,
                      libyuv::kFilterBilinear);
    checksum += screen[static_cast<size_t>(n % kScreenHeight) * kScreenWidth + 400];
    next.tv_nsec += 1000000000L / 30;
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  std::printf("frames %d cpu_ms %.3f checksum %llu\n", total, processCpuMs() - start,
              static_cast<unsigned long long>(checksum));
  return 0;
}
