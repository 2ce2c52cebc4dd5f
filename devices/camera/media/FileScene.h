// A scene taken from a host file: a still picture (PNG, JPEG, anything FFmpeg decodes) or a clip, which plays
// in a loop on the device clock. Frames are cut to the asked aspect from the centre and scaled.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "MediaCodecs.h"
#include "Nv21Image.h"

namespace camemu {

class FileScene final : public SceneFile {
 public:
  // Null when the file cannot be opened or holds no picture.
  static std::unique_ptr<FileScene> open(const std::string& path);
  ~FileScene() override;
  FileScene(const FileScene&) = delete;
  FileScene& operator=(const FileScene&) = delete;

  const std::string& path() const override { return m_path; }
  bool isClip() const override { return m_clip; }
  // The picture at device time `timeMs` at width x height into `frame` (width x height x 3 / 2 bytes).
  bool render(uint64_t timeMs, int width, int height, uint8_t* frame) override;

 private:
  struct Decoder;
  FileScene(std::string path, std::unique_ptr<Decoder> decoder, bool clip);
  bool advanceTo(int64_t positionMs);

  std::string m_path;
  std::unique_ptr<Decoder> m_decoder;
  bool m_clip = false;
  uint64_t m_frameSerial = 0;
  std::map<std::pair<int, int>, std::pair<uint64_t, Nv21Image>> m_scaled;
};

}  // namespace camemu
