// The window manager's side of platform/screen.h: what the host composes and the other programs' windows.
#include "platform/screen.h"

#include "window/WindowManager.h"

namespace platform {

std::vector<ScreenWindow> screenWindows() { return WindowManager::instance().screenWindows(true, true); }

std::vector<ScreenWindow> allTopLevelWindows() { return WindowManager::instance().screenWindows(false, false); }

bool copyWindowPixels(HWND window, std::vector<uint32_t>& pixels, int& width, int& height) {
  std::shared_ptr<Surface> surface = windowSurface(window);
  if (!surface) return false;
  std::lock_guard<std::mutex> guard(surface->mutex);
  pixels = surface->pixels;
  width = surface->width;
  height = surface->height;
  return true;
}

bool setWindowProcessId(HWND window, DWORD processId) {
  return WindowManager::instance().setProcessId(window, processId);
}

}  // namespace platform
