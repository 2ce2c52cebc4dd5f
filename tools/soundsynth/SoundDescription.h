// The text that describes the camera's sounds: blocks that start with "sound ID NAME [length=MS]", followed by the
// parts mixed into that sound, one a line:
//   tone  at=MS dur=MS freq=HZ [to=HZ] [amp=0..1] [attack=MS] [release=MS] [decay=MS] [wave=sine|square|triangle]
//   noise at=MS dur=MS [amp=0..1] [attack=MS] [release=MS] [decay=MS] [filter=0..1]
// '#' starts a comment. "decay" makes the part fall off exponentially with that time constant; "filter" is the
// weight of a one-pole low-pass on the noise (1 leaves it white, smaller values make it duller).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundsynth {

enum class PartKind { Tone, Noise };
enum class Wave { Sine, Square, Triangle };

struct SoundPart {
  PartKind kind = PartKind::Tone;
  double atMs = 0;
  double durationMs = 0;
  double frequency = 0;
  double frequencyEnd = 0;  // equal to frequency unless the tone glides
  double amplitude = 0.5;
  double attackMs = 1;
  double releaseMs = 5;
  double decayMs = 0;       // 0: no exponential fall-off
  double filter = 1;
  Wave wave = Wave::Sine;
};

struct Sound {
  uint32_t id = 0;
  std::string name;
  double lengthMs = 0;  // 0: the end of the last part plus a short tail
  std::vector<SoundPart> parts;
};

// False with a message naming the line for anything it does not understand, for values out of range
// (times 0 to 5000 ms, frequencies 20 to 11000 Hz, amplitudes 0 to 1, filter above 0 up to 1), a sound without
// parts, an id given twice or a part before the first sound.
bool parseDescription(const std::string& text, std::vector<Sound>* sounds, std::string* error);

}  // namespace soundsynth
