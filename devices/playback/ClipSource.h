// One clip opened for playback: its first video stream decoded into ARGB frames fitted to a screen rectangle,
// and its first sound stream decoded whole into 16-bit samples. The clip's bytes come through a ByteSource, so
// the same code reads a device file and (for tests and fuzzing) a buffer in memory.
//
// Nothing read from the file is trusted: picture sizes, sample rates, channel counts, durations and timestamps
// are checked before use, and every decoding step has a bound, so a broken or hostile clip ends as a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace playback {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes at the current position; the count read, 0 at the end, -1 on a read error.
  virtual int read(uint8_t* buffer, int size) = 0;
  // Moves to `offset` from the start; false when it cannot.
  virtual bool seek(int64_t offset) = 0;
  // The size in bytes, -1 when unknown.
  virtual int64_t size() = 0;
};

// A buffer the caller keeps alive while the source is in use.
std::unique_ptr<ByteSource> memorySource(const uint8_t* data, size_t size);

struct VideoFrame {
  int64_t timeMs = 0;  // presentation time from the start of the clip
  int64_t durationMs = 0;
};

class ClipSource {
 public:
  // Limits on what a clip may claim.
  static constexpr int kMaxPictureSide = 4096;
  static constexpr int kMaxSoundRate = 192000;
  // Sound beyond this many seconds is not kept (the clip plays on silently).
  static constexpr int64_t kMaxSoundSeconds = 600;

  ClipSource();
  ~ClipSource();
  ClipSource(const ClipSource&) = delete;
  ClipSource& operator=(const ClipSource&) = delete;

  // Opens the clip, decodes its sound and its first picture. False with a reason in error() when the bytes are
  // not a clip, or no stream decodes (a video stream without a single frame fails too).
  bool open(std::unique_ptr<ByteSource> bytes);
  const std::string& error() const { return m_error; }

  bool hasVideo() const;
  bool hasSound() const { return !m_samples.empty(); }
  int videoWidth() const;
  int videoHeight() const;
  // The clip's length: the longest of its streams as decoded or declared, in milliseconds.
  int64_t durationMs() const { return m_durationMs; }

  // Frames are fitted into outWidth x outHeight keeping the clip's shape, with black bars. Set before reading.
  void setOutputSize(int width, int height);
  int outputWidth() const { return m_outWidth; }
  int outputHeight() const { return m_outHeight; }

  // The next frame in presentation order into `pixels` (outputWidth x outputHeight ARGB words). False at the end
  // of the stream; also false with failed() set when reading or decoding breaks off.
  bool nextFrame(std::vector<uint32_t>& pixels, VideoFrame& frame);
  bool failed() const { return m_failed; }
  // Goes back to `timeMs` (the frame at or before it comes next); false when the clip cannot seek.
  bool seekTo(int64_t timeMs);

  // The whole sound, interleaved 16-bit samples at soundRate() with soundChannels() (1 or 2) channels.
  const std::vector<int16_t>& samples() const { return m_samples; }
  int soundRate() const { return m_soundRate; }
  int soundChannels() const { return m_soundChannels; }

 private:
  struct Impl;
  bool fail(const std::string& reason);
  bool openVideo();
  bool scanClip();
  bool decodeFirstFrame();

  std::unique_ptr<Impl> m_impl;
  std::string m_error;
  bool m_failed = false;
  int m_outWidth = 800;
  int m_outHeight = 480;
  int64_t m_durationMs = 0;
  std::vector<int16_t> m_samples;
  int m_soundRate = 0;
  int m_soundChannels = 0;
};

}  // namespace playback
