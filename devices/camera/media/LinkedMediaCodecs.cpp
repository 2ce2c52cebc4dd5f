/*
 * Answers the MediaCodecs calls from one shared object without fields, handing each caller a new
 * ClipRecorder or an opened FileScene to own.
 */
#include "LinkedMediaCodecs.h"

#include "ClipRecorder.h"
#include "FileScene.h"

namespace camemu {

LinkedMediaCodecs& LinkedMediaCodecs::instance() {
  static LinkedMediaCodecs codecs;
  return codecs;
}

std::unique_ptr<ClipWriter> LinkedMediaCodecs::newClipWriter() {
  return std::make_unique<ClipRecorder>();
}

std::unique_ptr<SceneFile> LinkedMediaCodecs::openSceneFile(const std::string& path) {
  return FileScene::open(path);
}

}  // namespace camemu
