// The live viewfinder's cost per frame: a 1024 x 768 NV21 camera frame handed to the video plane, scaled into the
// 640 x 480 viewfinder rectangle and composed with the window that shows the colour key, as the host's presenter
// does it at 30 frames per second (composing again only what the new frame changed), with bilinear filtering. Compared
// with libyuv converting the same frame to ARGB and scaling it (bilinear). Prints CPU milliseconds per frame and the
// ratio; asserts nothing.
#include <libyuv.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "Compositor.h"
#include "ScreenCompositor.h"
#include "platform/planes.h"

namespace {

constexpr int kFrameWidth = 1024;
constexpr int kFrameHeight = 768;
constexpr RECT kViewfinder{80, 0, 720, 480};
constexpr uint32_t kColourKey = 0x0F000F;
constexpr int kFrames = 300;  // ten seconds of viewfinder

double cpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// A moving gradient, so no two frames are alike.
void fillFrame(std::vector<uint8_t>& frame, int n) {
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) frame[y * kFrameWidth + x] = static_cast<uint8_t>(x + y + n);
  uint8_t* chroma = frame.data() + kFrameWidth * kFrameHeight;
  for (int i = 0; i < kFrameWidth * kFrameHeight / 2; ++i) chroma[i] = static_cast<uint8_t>(128 + (i % 64) - n % 32);
}

}  // namespace

int main() {
  std::vector<std::vector<uint8_t>> frames(8, std::vector<uint8_t>(kFrameWidth * kFrameHeight * 3 / 2));
  for (size_t i = 0; i < frames.size(); ++i) fillFrame(frames[i], static_cast<int>(i) * 7);

  // The window: black bands and the colour key where the picture shows.
  auto surface = std::make_shared<platform::Surface>(800, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = kViewfinder.left; x < kViewfinder.right; ++x) surface->row(y)[x] = 0xFF000000u | kColourKey;
  host::ScreenLayers layers;
  layers.windows.push_back({surface, RECT{0, 0, 800, 480}});
  std::vector<uint32_t> screen(800 * 480);

  platform::VideoPlane& plane = platform::VideoPlane::instance();
  plane.configure(kViewfinder, kColourKey, true);
  const RECT crop{0, 0, kFrameWidth, kFrameHeight};
  uint64_t checksum = 0;
  host::ScreenCompositor compositor;
  const double pathStart = cpuMs();
  for (int n = 0; n < kFrames; ++n) {
    plane.putFrameNV21(frames[n % frames.size()].data(), kFrameWidth, kFrameHeight, &crop);
    layers.video = plane.frame();
    compositor.compose(layers, screen.data());
    layers.video = {};  // the presenter lets the frame go once composed
    checksum += screen[240 * 800 + 400];
  }
  const double pathMs = (cpuMs() - pathStart) / kFrames;

  // The two halves on their own: the plane's conversion and scaling, and the composition.
  const double planeStart = cpuMs();
  for (int n = 0; n < kFrames; ++n) {
    plane.putFrameNV21(frames[n % frames.size()].data(), kFrameWidth, kFrameHeight, &crop);
    layers.video = plane.frame();
    checksum += layers.video.pixels ? (*layers.video.pixels)[0] : 0;
  }
  const double planeMs = (cpuMs() - planeStart) / kFrames;
  // Two frames taken in turn: each composition is of a new frame, as in the path.
  const platform::VideoPlane::Frame first = layers.video;
  plane.putFrameNV21(frames[1].data(), kFrameWidth, kFrameHeight, &crop);
  const platform::VideoPlane::Frame second = plane.frame();
  const double composeStart = cpuMs();
  for (int n = 0; n < kFrames; ++n) {
    layers.video = n % 2 ? second : first;
    compositor.compose(layers, screen.data());
    checksum += screen[n % 800];
  }
  const double composeMs = (cpuMs() - composeStart) / kFrames;
  const double wholeStart = cpuMs();
  for (int n = 0; n < kFrames; ++n) {
    host::Compositor::compose(layers, screen.data());
    checksum += screen[n % 800];
  }
  const double wholeMs = (cpuMs() - wholeStart) / kFrames;

  std::vector<uint8_t> argb(kFrameWidth * kFrameHeight * 4);
  std::vector<uint8_t> scaled(640 * 480 * 4);
  const double yuvStart = cpuMs();
  for (int n = 0; n < kFrames; ++n) {
    const uint8_t* frame = frames[n % frames.size()].data();
    libyuv::NV21ToARGB(frame, kFrameWidth, frame + kFrameWidth * kFrameHeight, kFrameWidth, argb.data(),
                       kFrameWidth * 4, kFrameWidth, kFrameHeight);
    libyuv::ARGBScale(argb.data(), kFrameWidth * 4, kFrameWidth, kFrameHeight, scaled.data(), 640 * 4, 640, 480,
                      libyuv::kFilterBilinear);
    checksum += scaled[240 * 640 * 4];
  }
  const double yuvMs = (cpuMs() - yuvStart) / kFrames;

  std::printf("viewfinder path (1024x768 NV21 -> 640x480 in the composed 800x480 screen): %.3f ms CPU per frame\n",
              pathMs);
  std::printf("libyuv NV21ToARGB + ARGBScale bilinear of the same frame:                  %.3f ms CPU per frame\n",
              yuvMs);
  std::printf("  of which the video plane (convert and scale): %.3f ms, the composition: %.3f ms\n", planeMs,
              composeMs);
  std::printf("  (composing the whole screen instead: %.3f ms)\n", wholeMs);
  std::printf("ratio video plane / libyuv: %.2f\n", planeMs / yuvMs);
  std::printf("ratio path / libyuv: %.2f (target <= 1.3, composition included)\n", pathMs / yuvMs);
  std::printf("30 fps budget used: %.1f %%\n", pathMs * 30 / 10.0);
  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(checksum));
  return 0;
}
