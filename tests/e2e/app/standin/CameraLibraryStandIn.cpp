// A stand-in for the camera library, installed over it on a test device: it says when the launcher asks it for
// the window and gives none, so the launcher ends at once. Built with STANDIN_WITHOUT_SCREENSHOT it lacks the
// screenshot export.
#include <cstdint>
#include <cstdio>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT void* InitializeCustomItem(void*, void*) {
  std::puts("stand-in: window requested");
  std::fflush(stdout);
  return nullptr;
}

STANDIN_EXPORT intptr_t CustomItemOptionDlgProc(void*, uint32_t, uintptr_t, intptr_t) {
  return 0;
}

STANDIN_EXPORT uint32_t ReleaseCustomItem(uint32_t) {
  return 0;
}

#ifndef STANDIN_WITHOUT_SCREENSHOT
STANDIN_EXPORT int32_t GenerateScreenshot(void*) {
  return 0;
}
#endif
