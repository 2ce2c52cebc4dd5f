// The bytes of a WAV file image: RIFF/WAVE with a 16-byte PCM "fmt " chunk and one "data" chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundsynth {

std::string wavImage(const std::vector<int16_t>& samples, uint32_t sampleRate);

}  // namespace soundsynth
