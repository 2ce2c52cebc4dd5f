// Clips for the playback tests, made in memory by the camera emulation's recorder: every frame one flat
// brightness rising with time, so each shown frame can be told apart.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ClipRecorder.h"
#include "Nv21Image.h"

namespace playbacktest {

struct ClipSpec {
  int width = 320;
  int height = 240;
  int framesPerSecond = 15;
  int frames = 30;
  bool sound = true;
};

inline std::vector<uint8_t> recordClip(const ClipSpec& spec) {
  std::vector<uint8_t> file;
  camemu::ClipRecorder recorder;
  camemu::ClipSettings settings;
  settings.width = spec.width;
  settings.height = spec.height;
  settings.framesPerSecond = spec.framesPerSecond;
  settings.sound = spec.sound;
  if (!recorder.open(settings, [&](const uint8_t* data, size_t size, uint64_t offset) {
        if (file.size() < offset + size) file.resize(offset + size);
        std::memcpy(file.data() + offset, data, size);
      }))
    return {};
  camemu::Nv21Image frame(spec.width, spec.height);
  for (int i = 0; i < spec.frames; ++i) {
    frame.fill({static_cast<uint8_t>(16 + (i * 200) / (spec.frames > 1 ? spec.frames - 1 : 1)), 128, 128});
    recorder.addFrame(frame.data(), static_cast<int64_t>(i) * 1000 / spec.framesPerSecond);
  }
  if (!recorder.finish()) return {};
  return file;
}

}  // namespace playbacktest
