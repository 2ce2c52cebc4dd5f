// Internal: the one sound output of the device. Keeps the time a sound plays on the device clock, hands the
// samples to the audio output, and notes each sound in the journal.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "sound/WavSound.h"

namespace platform::sound {

// Scales interleaved 16-bit samples by a waveOutSetVolume word: the low word for the first channel, the high
// word for the second (0xFFFF leaves a sample as it is).
void applyVolume(int16_t* samples, size_t count, int channels, uint32_t volume);

class SoundPlayer {
 public:
  enum class Wait { UntilPlayed, No };
  enum class Interrupt { StopCurrent, KeepCurrent };

  static SoundPlayer& instance();

  // Starts `sound`, stopping the current one (or, with KeepCurrent, refusing while one plays). With UntilPlayed,
  // returns once the sound's length has passed on the device clock, or when a stop or another sound ends it.
  bool play(const WavSound& sound, Wait wait, Interrupt interrupt);
  void stop();
  // True while a sound is within its length on the device clock.
  bool isPlaying() const;

  void setVolume(uint32_t volume);
  uint32_t volume() const;

 private:
  SoundPlayer() = default;
  // At process exit: closes the audio output, which frees the samples still queued.
  ~SoundPlayer();
  // Hands the samples, at the current volume, to the audio output; silent when there is none. Called with
  // m_outputMutex held.
  void output(const WavSound& sound, uint32_t volume);
  bool openOutput();
  void openOutputHere();

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  uint64_t m_generation = 0;  // bumped by every start and stop
  uint64_t m_endMs = 0;
  uint32_t m_volume = 0xFFFFFFFFu;

  std::mutex m_outputMutex;
  bool m_outputTried = false;
  uint32_t m_device = 0;  // the audio output's id; 0 when there is none
  int m_deviceRate = 0;
  int m_deviceChannels = 0;
};

}  // namespace platform::sound
