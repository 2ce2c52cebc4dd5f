/*
 * Turns the picture settings into two lookup tables and runs frames through them. configure works
 * out the tone curve and the colour mapping for every possible input once, and apply then only
 * replaces bytes in place, luma first and chroma pairs after. With the default settings the tables
 * would change nothing, so apply leaves the frame untouched.
 */
#include "PictureAdjustments.h"

#include <algorithm>
#include <cmath>

namespace camemu {

namespace {

uint8_t clampByte(double value) {
  return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(value)), 0, 255));
}

struct ChromaShift {
  int u;
  int v;
};

ChromaShift whiteBalanceShift(int mode) {
  switch (mode) {
    case 2:
      return {-6, 6};  // daylight: a touch warmer
    case 4:
      return {22, -16};  // incandescent: compensated towards blue
    case 8:
      return {6, 14};  // fluorescent: towards magenta
    case 32:
      return {-16, 16};  // cloudy: warmer
    default:
      return {0, 0};
  }
}

}  // namespace

PictureAdjustments::PictureAdjustments() : m_chroma(65536) {
  configure(PictureSettings{});
}

void PictureAdjustments::configure(const PictureSettings& settings) {
  m_settings = settings;
  const int light = std::clamp(settings.light + (settings.lamp ? 35 : 0), 0, 100);
  // Light 80 is the neutral point: (80 + 20) / 100 gives gain 1. Light 0 still leaves 0.2, and the
  // lamp at light 80 is clamped to 100 for a gain of 1.2.
  const double gain = (light + 20) / 100.0;
  const double exposureOffset = (std::clamp(settings.exposure, 0, 8) - 4) * 16.0;
  const double contrast = 0.6 + 0.2 * std::clamp(settings.contrast, 0, 4);
  const int effect = settings.effect;
  for (int y = 0; y < 256; ++y) {
    double value = y * gain + exposureOffset;
    value = 128.0 + (value - 128.0) * contrast;
    uint8_t out = clampByte(value);
    if (effect == 8) out = static_cast<uint8_t>(255 - out);
    // Solarization folds only the bright half back: 200 becomes 55, while 100 stays.
    if (effect == 128 && out > 128) out = static_cast<uint8_t>(255 - out);
    m_luma[y] = out;
  }

  const ChromaShift shift = whiteBalanceShift(settings.whiteBalance);
  // Dim light fades the colours along with the luma, but a gain above 1 does not strengthen them.
  const double chromaGain = std::min(1.0, gain);
  // Hue and saturation act only without an effect; hue turns the (U, V) vector around grey by 20
  // degrees a step, from -40 to 40.
  const bool colourControls = effect == 1 || effect < 0;
  const double angle = colourControls ? (std::clamp(settings.hue, 0, 4) - 2) * 20.0 * M_PI / 180.0 : 0.0;
  const double saturation = colourControls ? 0.4 + 0.3 * std::clamp(settings.saturation, 0, 4) : 1.0;
  const double cosA = std::cos(angle) * saturation * chromaGain, sinA = std::sin(angle) * saturation * chromaGain;
  for (int v = 0; v < 256; ++v) {
    for (int u = 0; u < 256; ++u) {
      double cu = u - 128.0 + shift.u, cv = v - 128.0 + shift.v;
      uint8_t outU = clampByte(128.0 + cu * cosA - cv * sinA);
      uint8_t outV = clampByte(128.0 + cu * sinA + cv * cosA);
      switch (effect) {
        case 2:
          outU = outV = 128;
          break;
        case 4:
          outU = 108;
          outV = 148;
          break;
        case 8:
          outU = static_cast<uint8_t>(255 - outU);
          outV = static_cast<uint8_t>(255 - outV);
          break;
        case 16:
          outU = 150;
          outV = 104;
          break;
        default:
          break;
      }
      // V is the high byte of both index and entry, matching the V, U order in which apply reads
      // and writes a pair.
      m_chroma[(v << 8) | u] = static_cast<uint16_t>((outV << 8) | outU);
    }
  }
  m_identity = settings == PictureSettings{};
}

void PictureAdjustments::apply(uint8_t* frame, int width, int height) const {
  if (m_identity || !frame) return;
  const size_t lumaSize = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < lumaSize; ++i) frame[i] = m_luma[frame[i]];
  uint8_t* chroma = frame + lumaSize;
  const size_t chromaSize = lumaSize / 2;
  for (size_t i = 0; i + 1 < chromaSize; i += 2) {
    uint16_t mapped = m_chroma[(static_cast<unsigned>(chroma[i]) << 8) | chroma[i + 1]];
    chroma[i] = static_cast<uint8_t>(mapped >> 8);
    chroma[i + 1] = static_cast<uint8_t>(mapped);
  }
}

}  // namespace camemu
