// The picture settings the driver applies to every frame it makes: scene light and the camera light, white
// balance, exposure, contrast, hue, saturation and the colour effects. Built into lookup tables once per change,
// so applying them costs one table look-up a luma sample and one a chroma pair.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace camemu {

struct PictureSettings {
  int light = 80;        // scene light 0-100
  bool lamp = false;     // the camera light brightens what is near
  int whiteBalance = 1;  // 1 auto, 2 daylight, 4 incandescent, 8 fluorescent, 32 cloudy
  int exposure = 4;      // 0-8
  int contrast = 2;      // 0-4
  int hue = 2;           // 0-4
  int saturation = 2;    // 0-4
  int effect = 1;        // 1 none, 2 mono, 4 sepia, 8 negative, 16 aqua, 128 solarization

  bool operator==(const PictureSettings&) const = default;
};

class PictureAdjustments {
 public:
  PictureAdjustments();
  void configure(const PictureSettings& settings);
  const PictureSettings& settings() const { return m_settings; }
  // True when applying would leave every frame as it is.
  bool isIdentity() const { return m_identity; }
  void apply(uint8_t* frame, int width, int height) const;

  uint8_t mapLuma(uint8_t y) const { return m_luma[y]; }
  // (v, u) -> (v', u') packed as v' << 8 | u'.
  uint16_t mapChroma(uint8_t v, uint8_t u) const { return m_chroma[(static_cast<unsigned>(v) << 8) | u]; }

 private:
  PictureSettings m_settings;
  bool m_identity = true;
  std::array<uint8_t, 256> m_luma{};
  std::vector<uint16_t> m_chroma;
};

}  // namespace camemu
