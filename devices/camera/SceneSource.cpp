/*
 * Chooses what the sensors see: an opened file is asked first, and the test scene of the requested
 * size draws when there is no file or its render returns false.
 */
#include "SceneSource.h"

#include <cstdio>

namespace camemu {

SceneSource::SceneSource() = default;
SceneSource::~SceneSource() = default;

void SceneSource::setFile(const std::string& path, const MediaLoader& load) {
  if (path == m_path) return;
  // Remembered before the file is opened, so a path that failed is not tried again until a
  // different one has been set.
  m_path = path;
  m_file.reset();
  if (path.empty()) return;
  std::string error;
  MediaCodecs* media = load(error);
  if (!media) {
    std::fprintf(stderr, "[DaxCameraEmu] cannot show scene file %s: %s; showing the test scene\n", path.c_str(),
                 error.c_str());
    return;
  }
  m_file = media->openSceneFile(path);
  if (!m_file) std::fprintf(stderr, "[DaxCameraEmu] cannot read scene file %s; showing the test scene\n", path.c_str());
}

const TestScene& SceneSource::testScene(int width, int height) {
  auto& scene = m_scenes[{width, height}];
  if (!scene) scene = std::make_unique<TestScene>(width, height);
  return *scene;
}

void SceneSource::render(uint64_t timeMs, int width, int height, uint8_t* frame) {
  if (m_file && m_file->render(timeMs, width, height, frame)) return;
  testScene(width, height).render(timeMs, frame);
}

}  // namespace camemu
