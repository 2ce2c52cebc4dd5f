// Renders a described sound into 16-bit mono samples: each part is generated, shaped by its envelope and mixed;
// the mix is limited to the sample range. Noise comes from a generator seeded by the sound's id, so a build
// writes the same samples every time.
#pragma once

#include <cstdint>
#include <vector>

#include "SoundDescription.h"

namespace soundsynth {

class Synthesizer {
 public:
  explicit Synthesizer(uint32_t sampleRate) : m_sampleRate(sampleRate) {}

  std::vector<int16_t> render(const Sound& sound) const;

 private:
  uint32_t m_sampleRate;
};

}  // namespace soundsynth
