// What the emulated sensors see: the test scene, or a still picture or clip from a host file when one is asked
// for. One test scene is kept per frame size, drawn on first use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "MediaCodecs.h"
#include "TestScene.h"

namespace camemu {

class SceneSource {
 public:
  SceneSource();
  ~SceneSource();

  // A host path of a picture or clip; empty for the test scene. A new file is opened with the codecs `load`
  // gives, asked for only then. A file that cannot be read, or no codecs, leaves the test scene.
  void setFile(const std::string& path, const MediaLoader& load);
  bool usesFile() const { return m_file != nullptr; }

  // The scene at device time `timeMs`, width x height, into `frame` (width x height x 3 / 2 bytes).
  void render(uint64_t timeMs, int width, int height, uint8_t* frame);
  const TestScene& testScene(int width, int height);

 private:
  std::string m_path;
  std::unique_ptr<SceneFile> m_file;
  std::map<std::pair<int, int>, std::unique_ptr<TestScene>> m_scenes;
};

}  // namespace camemu
