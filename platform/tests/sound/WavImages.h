// Builds WAV images for the sound tests.
#pragma once

#include <cstdint>
#include <string>

namespace soundtest {

void putU32(std::string& out, uint32_t value);
void putU16(std::string& out, uint16_t value);

// One chunk: id, length word, body, and the pad byte after an odd body.
std::string chunk(const char* id, const std::string& body);
// A "fmt " body of 16 bytes (PCM is format 1); blockAlign 0 computes it.
std::string formatBody(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign = 0);
// RIFF, its length, WAVE, then the chunks as given.
std::string riff(const std::string& chunks);
// A PCM sound of `frames` frames of a square wave.
std::string pcmSound(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames);

}  // namespace soundtest
