// What one frame of the emulation costs: the scene at the video source size, with the picture settings applied,
// as the viewfinder makes it 30 times a second; and a still's full frame with its preview.
#include <benchmark/benchmark.h>

#include "Nv21Image.h"
#include "PictureAdjustments.h"
#include "TestScene.h"

namespace {

void SceneFrame1024x768(benchmark::State& state) {
  camemu::TestScene scene(1024, 768);
  camemu::Nv21Image frame;
  uint64_t time = 0;
  for (auto _ : state) {
    scene.render(time += 33, frame);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(SceneFrame1024x768)->Unit(benchmark::kMillisecond);

void SceneFrameWithSepia1024x768(benchmark::State& state) {
  camemu::TestScene scene(1024, 768);
  camemu::Nv21Image frame;
  camemu::PictureAdjustments adjustments;
  camemu::PictureSettings settings;
  settings.effect = 4;
  settings.light = 50;
  adjustments.configure(settings);
  uint64_t time = 0;
  for (auto _ : state) {
    scene.render(time += 33, frame);
    adjustments.apply(frame.data(), frame.width(), frame.height());
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(SceneFrameWithSepia1024x768)->Unit(benchmark::kMillisecond);

// A still: the full frame at the main sensor's size, then the preview the driver scales from it.
void StillFrame2048x1536(benchmark::State& state) {
  camemu::TestScene scene(2048, 1536);
  camemu::Nv21Image frame;
  uint64_t time = 0;
  for (auto _ : state) {
    scene.render(time += 7, frame);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(StillFrame2048x1536)->Unit(benchmark::kMillisecond);

void StillPreview640x480(benchmark::State& state) {
  camemu::TestScene scene(2048, 1536);
  camemu::Nv21Image frame, preview(800, 480);
  scene.render(0, frame);
  for (auto _ : state) {
    camemu::scaleNv21(frame.data(), 2048, 1536, {0, 0, 2048, 1536}, preview.data(), 640, 480);
    benchmark::DoNotOptimize(preview.data());
  }
}
BENCHMARK(StillPreview640x480)->Unit(benchmark::kMillisecond);

void SceneBaseImage2048x1536(benchmark::State& state) {
  for (auto _ : state) {
    camemu::TestScene scene(2048, 1536);
    benchmark::DoNotOptimize(&scene);
  }
}
BENCHMARK(SceneBaseImage2048x1536)->Unit(benchmark::kMillisecond);

}  // namespace
