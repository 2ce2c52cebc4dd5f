// Window surfaces for the compositor's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/surface.h"

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kKey = 0x000F000F;

// A surface of one colour.
inline std::shared_ptr<platform::Surface> solid(int width, int height, uint32_t colour) {
  auto surface = std::make_shared<platform::Surface>(width, height);
  std::fill(surface->pixels.begin(), surface->pixels.end(), colour);
  return surface;
}
