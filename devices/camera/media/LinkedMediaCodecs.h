// The codecs built into the library that links this: the clip recorder and the file scenes on FFmpeg. The media
// module hands this to the driver; tests and tools that link the codecs directly use it as it is.
#pragma once

#include "MediaCodecs.h"

namespace camemu {

class LinkedMediaCodecs final : public MediaCodecs {
 public:
  static LinkedMediaCodecs& instance();

  std::unique_ptr<ClipWriter> newClipWriter() override;
  std::unique_ptr<SceneFile> openSceneFile(const std::string& path) override;

 private:
  LinkedMediaCodecs() = default;
};

}  // namespace camemu
