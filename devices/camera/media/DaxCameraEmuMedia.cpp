// The media module of the camera driver emulation: the clip recorder and the scene files with the codec libraries
// they need, loaded by the driver only once a recording or a scene file asks for them. Its one export hands over
// the codecs; it has no entry point of its own to run at load.
#include "LinkedMediaCodecs.h"

extern "C" __attribute__((visibility("default"))) camemu::MediaCodecs* CameraMedia_Codecs(uint32_t interfaceVersion) {
  if (interfaceVersion != camemu::MediaCodecs::kInterfaceVersion) return nullptr;
  return &camemu::LinkedMediaCodecs::instance();
}

static_assert(std::is_same_v<decltype(&CameraMedia_Codecs), camemu::MediaCodecsEntry>);
