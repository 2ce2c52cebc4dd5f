/*
 * Renders a sound by adding its parts into one buffer of doubles and converting that to 16 bits at
 * the end. For each sample of a part, render takes a value from waveform or from the noise
 * generator and scales it by the amplitude and by envelope. Clipping waits until everything is
 * mixed, so parts that overlap may pass full scale in between.
 */
#include "Synthesizer.h"

#include <algorithm>
#include <cmath>

namespace soundsynth {
namespace {

// Silence after the last part, added only when the sound gives no length.
constexpr double kTailMs = 10;
constexpr double kPi = 3.14159265358979323846;

// Gain of a part at time t (ms since the part began): linear attack and release, optional exponential decay.
double envelope(const SoundPart& part, double t) {
  double gain = 1;
  if (part.attackMs > 0 && t < part.attackMs) gain = t / part.attackMs;
  const double left = part.durationMs - t;
  // Where attack and release overlap, the lower ramp wins: with 4 ms duration and 5 ms release,
  // the gain at 2 ms is 2 / 5 = 0.4.
  if (part.releaseMs > 0 && left < part.releaseMs) gain = std::min(gain, std::max(0.0, left / part.releaseMs));
  if (part.decayMs > 0) gain *= std::exp(-t / part.decayMs);
  return gain;
}

double waveform(Wave wave, double phase) {
  switch (wave) {
    case Wave::Square:
      return phase < 0.5 ? 0.8 : -0.8;  // a little below full scale: squares sound louder than sines
    case Wave::Triangle:
      // Rises from -1 at phase 0 to 1 at 0.5, then falls back.
      return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    case Wave::Sine:
      break;
  }
  return std::sin(2 * kPi * phase);
}

}  // namespace

std::vector<int16_t> Synthesizer::render(const Sound& sound) const {
  double lengthMs = sound.lengthMs;
  if (lengthMs <= 0)
    for (const SoundPart& part : sound.parts) lengthMs = std::max(lengthMs, part.atMs + part.durationMs + kTailMs);
  const size_t count = size_t(lengthMs * m_sampleRate / 1000.0);
  std::vector<double> mix(count, 0.0);
  // The seed runs on from one noise part to the next, so adding or reordering noise parts changes
  // the later ones.
  uint32_t seed = 0x9E3779B9u ^ (sound.id * 2654435761u);
  for (const SoundPart& part : sound.parts) {
    const size_t first = size_t(part.atMs * m_sampleRate / 1000.0);
    const size_t length = size_t(part.durationMs * m_sampleRate / 1000.0);
    double phase = 0, low = 0;
    // A given length shorter than the parts cuts them off here.
    for (size_t k = 0; k < length && first + k < count; ++k) {
      const double t = k * 1000.0 / m_sampleRate;
      double value;
      if (part.kind == PartKind::Tone) {
        // Reaches exactly 1 on the last sample; a single sample would divide by zero.
        const double progress = length > 1 ? double(k) / double(length - 1) : 0;
        const double frequency = part.frequency + (part.frequencyEnd - part.frequency) * progress;
        value = waveform(part.wave, phase);
        // Adding up the phase keeps the wave continuous while the frequency glides; the next line
        // wraps it to the 0 to 1 that waveform expects.
        phase += frequency / m_sampleRate;
        phase -= std::floor(phase);
      } else {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits, scaled to -1 up to just below 1.
        const double white = (seed >> 8) / double(1u << 24) * 2 - 1;
        low += part.filter * (white - low);
        value = low;
      }
      mix[first + k] += part.amplitude * envelope(part, t) * value;
    }
  }
  std::vector<int16_t> samples(count);
  for (size_t k = 0; k < count; ++k) samples[k] = int16_t(std::lround(std::clamp(mix[k], -1.0, 1.0) * 32767));
  return samples;
}

}  // namespace soundsynth
