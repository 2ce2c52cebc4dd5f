#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "Compositor.h"
#include "HeadlessPresenter.h"
#include "platform/planes.h"

namespace {

constexpr size_t kPixels = static_cast<size_t>(platform::kScreenWidth) * platform::kScreenHeight;

std::vector<uint8_t> gradientFrame(int width, int height) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  return frame;
}

// Seconds for one copy of a screen frame, the yardstick for the composition.
double memcpySeconds() {
  std::vector<uint32_t> from(kPixels, 0xFF123456), to(kPixels);
  const int rounds = 400;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    std::memcpy(to.data(), from.data(), kPixels * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint32_t> from(kPixels, 0xFF123456), to(kPixels);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kPixels * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPixels * 4));
}
BENCHMARK(BM_MemcpyFrame);

// A camera screen: an 800 x 800 window that is mostly colour key, live video under it, the overlay on top.
// Each frame gathers the planes as the presenter does, composes and presents headless.
void BM_ComposeAndPresentHeadless(benchmark::State& state) {
  auto window = std::make_shared<platform::Surface>(800, 800);
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 800; ++x) window->row(y)[x] = x >= 720 ? 0xFF202020u : 0xFF0F000Fu;
  platform::VideoPlane& video = platform::VideoPlane::instance();
  video.configure(RECT{0, 0, 720, 480}, 0x0F000F, true);
  std::vector<uint8_t> frame = gradientFrame(640, 480);
  video.putFrameNV21(frame.data(), 640, 480);
  platform::OverlayPlane& overlay = platform::OverlayPlane::instance();
  for (size_t i = 0; i < kPixels; ++i) overlay.backBuffer()[i] = (i % 800) >= 720 ? 0xC0FFFFFFu : 0u;
  overlay.commit();
  overlay.setEnabled(true);

  host::HeadlessPresenter presenter;
  std::vector<uint32_t> screen(kPixels);
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    host::ScreenLayers layers;
    layers.windows.push_back({window, RECT{0, 0, 800, 800}});
    layers.video = video.frame();
    layers.overlayEnabled = overlay.enabled();
    layers.overlay = overlay.committed();
    host::Compositor::compose(layers, screen.data());
    presenter.present(screen.data());
    benchmark::ClobberMemory();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["memcpy_ratio"] = total / static_cast<double>(state.iterations()) / memcpySeconds();
}
BENCHMARK(BM_ComposeAndPresentHeadless)->Unit(benchmark::kMicrosecond);

// One preview frame into the video plane: NV21 to ARGB, scaled from the frame into a 720 x 480 rectangle.
void BM_VideoPlaneFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  std::vector<uint8_t> frame = gradientFrame(width, height);
  platform::VideoPlane& video = platform::VideoPlane::instance();
  video.configure(RECT{0, 0, 720, 480}, 0x0F000F, true);
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    video.putFrameNV21(frame.data(), width, height);
    benchmark::ClobberMemory();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The share of a 33 ms preview tick one frame takes.
  state.counters["of_33ms_tick"] = total / static_cast<double>(state.iterations()) / 0.033;
}
BENCHMARK(BM_VideoPlaneFrame)->Args({640, 480})->Args({800, 480})->Args({2048, 1536})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
