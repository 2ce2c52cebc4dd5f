// A clip in memory through the playback graph's clip reader: opening, the whole sound, and the first pictures.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ClipSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int kWidth = 160;
  constexpr int kHeight = 96;
  playback::ClipSource clip;
  clip.setOutputSize(kWidth, kHeight);
  if (!clip.open(playback::memorySource(data, size))) return 0;
  if (!clip.hasVideo() && !clip.hasSound()) __builtin_trap();
  if (clip.hasSound() && (clip.soundChannels() < 1 || clip.soundChannels() > 2 || clip.soundRate() <= 0))
    __builtin_trap();
  std::vector<uint32_t> pixels;
  playback::VideoFrame frame;
  int64_t last = -1;
  for (int i = 0; i < 12 && clip.nextFrame(pixels, frame); ++i) {
    if (pixels.size() != static_cast<size_t>(kWidth) * kHeight) __builtin_trap();
    if (frame.timeMs < last) __builtin_trap();  // presentation times never go back
    last = frame.timeMs;
  }
  if (clip.hasVideo()) clip.seekTo(0);
  return 0;
}
