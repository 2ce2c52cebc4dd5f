// Stand-ins for the driver's media module that the driver must refuse, installed by the tests under its name:
// one without the entry point, and one whose entry point answers for another interface version only.
#include <cstdint>

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef BROKEN_MEDIA_OTHER_VERSION
MODULE_EXPORT void* CameraMedia_Codecs(uint32_t) {
  return nullptr;
}
#else
MODULE_EXPORT int CameraMedia_Nothing = 0;
#endif
