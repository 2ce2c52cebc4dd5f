// What the driver emulation needs of the clip and picture codecs, which live in a module of their own
// ("DaxCameraEmuMedia.dll") with the large codec libraries they bring. The driver loads that module the first time
// a recording starts or a scene file is asked for; the viewfinder and the stills never need it.
//
// Both sides are built from this header: the module's entry point answers only for the interface version it was
// built with.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace camemu {

struct ClipSettings {
  int width = 320;
  int height = 240;
  int framesPerSecond = 15;
  int bitRate = 384000;  // video bits per second
  bool sound = true;
};

// A clip being recorded into pieces handed to a sink as (data, size, file offset).
class ClipWriter {
 public:
  using ChunkSink = std::function<void(const uint8_t* data, size_t size, uint64_t offset)>;
  // The largest piece handed to the sink.
  static constexpr size_t kChunkSize = 8192;

  virtual ~ClipWriter() = default;
  // Starts a clip; false (and nothing sent) when the encoders cannot be set up for these settings.
  virtual bool open(const ClipSettings& settings, ChunkSink sink) = 0;
  virtual bool isOpen() const = 0;
  // Adds one picture (NV21, the clip's size) taken `timeMs` after the start, and the sound up to that time.
  virtual bool addFrame(const uint8_t* frame, int64_t timeMs) = 0;
  // Drains the encoders and writes the container's index; the clip is complete once this returns true.
  virtual bool finish() = 0;

  // Size of the file so far (the highest offset + size sent).
  virtual uint64_t fileSize() const = 0;
  virtual int videoFrames() const = 0;
  // A generous estimate of what finish() still adds, so a size limit can be kept.
  virtual uint64_t estimatedTrailerSize() const = 0;
};

// A scene taken from a host file: a still picture, or a clip that plays in a loop on the device clock.
class SceneFile {
 public:
  virtual ~SceneFile() = default;
  virtual const std::string& path() const = 0;
  virtual bool isClip() const = 0;
  // The picture at device time `timeMs` at width x height into `frame` (width x height x 3 / 2 bytes).
  virtual bool render(uint64_t timeMs, int width, int height, uint8_t* frame) = 0;
};

class MediaCodecs {
 public:
  static constexpr uint32_t kInterfaceVersion = 1;

  virtual ~MediaCodecs() = default;
  virtual std::unique_ptr<ClipWriter> newClipWriter() = 0;
  // Null when the file cannot be opened or holds no picture.
  virtual std::unique_ptr<SceneFile> openSceneFile(const std::string& path) = 0;
};

// The module's one entry point: the module's codecs, or null when it was built for another interface version.
using MediaCodecsEntry = MediaCodecs* (*)(uint32_t interfaceVersion);
inline constexpr char16_t kMediaModuleName[] = u"DaxCameraEmuMedia.dll";
inline constexpr char16_t kMediaEntryName[] = u"CameraMedia_Codecs";

// Gives the codecs when they are first needed: null, with `error` saying why, when they cannot be had.
using MediaLoader = std::function<MediaCodecs*(std::string& error)>;

}  // namespace camemu
