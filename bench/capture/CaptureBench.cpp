// Timed figures for the still path: scaleImage of a 2048 x 1536 frame to 1024 x 768 (in place, as a save does,
// and into another buffer) against libyuv's NV12Scale of the same frame with point sampling and with box
// filtering; and the JPEG writer at thumbnail and VGA sizes. Prints times and ratios; asserts nothing.
#include <libyuv/scale.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "camera/JpegWriter.h"
#include "camera/StillImage.h"
#include "internal/Device.h"

namespace {

using Clock = std::chrono::steady_clock;

// The best of several rounds, in milliseconds per call.
double timeIt(int iterations, const std::function<void()>& prepare, const std::function<void()>& work) {
  // Each round averages its calls and the lowest of the five averages is answered, so a round
  // slowed by other load does not count. 1e30 stands above any real time.
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    double total = 0;
    for (int i = 0; i < iterations; ++i) {
      // prepare runs before the clock starts, so its cost stays out of the total.
      prepare();
      auto start = Clock::now();
      work();
      total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    best = std::min(best, total / iterations);
  }
  return best;
}

// Noise of NV12 size, 3/2 bytes a pixel: 2048 x 1536 gives 4718592. The fixed seed repeats the
// same bytes in each run, the uint32_t product wraps by definition, and the top byte is taken
// because the low bits of such a generator repeat quickly.
std::vector<BYTE> makeFrame(uint32_t width, uint32_t height) {
  std::vector<BYTE> frame(static_cast<size_t>(width) * height * 3 / 2);
  uint32_t seed = 12345;
  for (BYTE& byte : frame) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<BYTE>(seed >> 24);
  }
  return frame;
}

}  // namespace

int main() {
  const uint32_t srcW = 2048, srcH = 1536, dstW = 1024, dstH = 768;
  const std::vector<BYTE> original = makeFrame(srcW, srcH);
  std::vector<BYTE> frame = original;
  std::vector<BYTE> out(static_cast<size_t>(dstW) * dstH * 3 / 2);
  const int iterations = 20;

  // An in-place call overwrites its source, so the untimed prepare step copies the original back
  // before each one.
  double inPlace = timeIt(
      iterations, [&] { std::memcpy(frame.data(), original.data(), original.size()); },
      [&] {
        // The sizes go in by pointer, so each call gets fresh copies.
        uint32_t w = srcW, h = srcH;
        scaleImage(frame.data(), &w, &h, {0, 0, int32_t(srcW), int32_t(srcH)}, nullptr,
                   {0, 0, int32_t(dstW), int32_t(dstH)});
      });
  double intoBuffer = timeIt(
      iterations, [] {},
      [&] {
        uint32_t w = srcW, h = srcH;
        scaleImage(const_cast<BYTE*>(original.data()), &w, &h, {0, 0, int32_t(srcW), int32_t(srcH)}, out.data(),
                   {0, 0, int32_t(dstW), int32_t(dstH)});
      });
  // The lambda shares its name with the namespace. Before :: the lookup skips variables, so
  // libyuv::NV12Scale still finds the library.
  auto libyuv = [&](libyuv::FilterMode mode) {
    return timeIt(
        iterations, [] {},
        [&] {
          // The interleaved chroma plane starts right after luma, at 2048 * 1536 = 3145728, and
          // its rows are as long as luma's: half as many pairs, two bytes a pair.
          libyuv::NV12Scale(original.data(), int(srcW), original.data() + srcW * srcH, int(srcW), int(srcW), int(srcH),
                            out.data(), int(dstW), out.data() + dstW * dstH, int(dstW), int(dstW), int(dstH), mode);
        });
  };
  double yuvNone = libyuv(libyuv::kFilterNone);
  double yuvBox = libyuv(libyuv::kFilterBox);

  printf("scaleImage 2048x1536 -> 1024x768, in place:        %8.3f ms\n", inPlace);
  printf("scaleImage 2048x1536 -> 1024x768, into a buffer:   %8.3f ms\n", intoBuffer);
  printf("libyuv NV12Scale, point sampling (kFilterNone):    %8.3f ms\n", yuvNone);
  printf("libyuv NV12Scale, box filter (kFilterBox):         %8.3f ms\n", yuvBox);
  printf("ratio scaleImage (buffer) / libyuv point:          %8.2f\n", intoBuffer / yuvNone);
  printf("ratio scaleImage (buffer) / libyuv box:            %8.2f\n", intoBuffer / yuvBox);

  // The JPEG writer on a device folder of its own.
  std::string pattern = (std::filesystem::temp_directory_path() / "capture-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  platform::setDeviceRootForTesting(pattern);
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{320, 240}, {640, 480}}) {
    std::vector<BYTE> bgr(static_cast<size_t>(w) * h * 3);
    // The low byte of i * 7 repeats after 256 bytes. The i >> 9 part changes every 512, so the
    // picture is not one short pattern over and over.
    for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<BYTE>((i * 7) ^ (i >> 9));
    double ms = timeIt(
        10, [] {}, [&] { JpegWriter::writeJpeg(u"\\bench.thm", 50, w, h, bgr.data()); });
    // Pixels per millisecond divided by 1000 are Mpixel/s: 640 x 480 in 2 ms is 153600 per ms, so
    // 153.6.
    printf("writeJpeg %ux%u quality 50:                     %8.3f ms (%.1f Mpixel/s)\n", w, h, ms, w * h / ms / 1000.0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  return 0;
}
