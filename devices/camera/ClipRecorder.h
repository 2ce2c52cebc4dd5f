// Records a clip the way the phone's camera did: a 3GP file with H.263 video at 176 x 144 and MPEG-4 Part 2
// video at larger sizes, and AMR-NB sound (a synthetic microphone tone) unless the sound is off.
//
// The file is never written here: every piece of it goes to the chunk sink as (data, size, file offset). The clip
// is written in fragments of about a second, each one whole once it reached the file, so a clip cut short stays
// readable up to its last whole fragment. The movie header is rewritten with the durations at the end, so its
// piece arrives at offset 0 after the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace camemu {

struct ClipSettings {
  int width = 320;
  int height = 240;
  int framesPerSecond = 15;
  int bitRate = 384000;  // video bits per second
  bool sound = true;
};

class ClipRecorder {
 public:
  using ChunkSink = std::function<void(const uint8_t* data, size_t size, uint64_t offset)>;
  // The largest piece handed to the sink.
  static constexpr size_t kChunkSize = 8192;

  ClipRecorder();
  ~ClipRecorder();
  ClipRecorder(const ClipRecorder&) = delete;
  ClipRecorder& operator=(const ClipRecorder&) = delete;

  // Starts a clip; false (and nothing sent) when the encoders cannot be set up for these settings.
  bool open(const ClipSettings& settings, ChunkSink sink);
  bool isOpen() const;
  // Adds one picture (NV21, the clip's size) taken `timeMs` after the start, and the sound up to that time.
  bool addFrame(const uint8_t* frame, int64_t timeMs);
  // Drains the encoders and writes the container's index; the clip is complete once this returns true.
  bool finish();

  // Size of the file so far (the highest offset + size sent).
  uint64_t fileSize() const;
  int videoFrames() const;
  // A generous estimate of what finish() still adds, so a size limit can be kept.
  uint64_t estimatedTrailerSize() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace camemu
