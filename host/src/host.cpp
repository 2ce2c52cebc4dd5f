// The device host's entry point: the window manager calls it when a process creates its first window.
#include "ScreenHost.h"

extern "C" __attribute__((visibility("default"))) void TaveloHostStart(void) {
  host::ScreenHost::instance().start();
}
