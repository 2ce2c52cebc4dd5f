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

#include "MediaCodecs.h"

namespace camemu {

class ClipRecorder final : public ClipWriter {
 public:
  ClipRecorder();
  ~ClipRecorder() override;
  ClipRecorder(const ClipRecorder&) = delete;
  ClipRecorder& operator=(const ClipRecorder&) = delete;

  // Starts a clip; false (and nothing sent) when the encoders cannot be set up for these settings.
  bool open(const ClipSettings& settings, ChunkSink sink) override;
  bool isOpen() const override;
  // Adds one picture (NV21, the clip's size) taken `timeMs` after the start, and the sound up to that time.
  bool addFrame(const uint8_t* frame, int64_t timeMs) override;
  // Drains the encoders and writes the container's index; the clip is complete once this returns true.
  bool finish() override;

  // Size of the file so far (the highest offset + size sent).
  uint64_t fileSize() const override;
  int videoFrames() const override;
  // A generous estimate of what finish() still adds, so a size limit can be kept.
  uint64_t estimatedTrailerSize() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace camemu
