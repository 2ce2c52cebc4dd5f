/*
 * Plays one sound at a time by converting it whole and queueing it on an SDL device that is opened
 * on first use. How long a sound lasts is reckoned by the device clock, so timing works even
 * without an output. m_mutex guards the generation, end time and volume, and m_outputMutex guards
 * the SDL output. play() takes m_outputMutex first and m_mutex inside it, an order other code has
 * to keep. A raised generation tells a waiting play() that its sound was replaced or stopped.
 */
#include "sound/SoundPlayer.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/journal.h"

namespace platform::sound {
namespace {

// FNV-1a of the samples: tells sounds apart in the journal.
uint32_t samplesHash(const WavSound& sound) {
  uint32_t hash = 2166136261u;
  for (uint32_t i = 0; i < sound.sampleBytes; ++i) hash = (hash ^ sound.samples[i]) * 16777619u;
  return hash;
}

bool headless() {
  const char* display = std::getenv("DEVICE_DISPLAY");
  return display && (std::strcmp(display, "headless") == 0 || std::strcmp(display, "none") == 0);
}

}  // namespace

void applyVolume(int16_t* samples, size_t count, int channels, uint32_t volume) {
  // The low 16 bits are the left volume and the high 16 the right, with 0xFFFF as full. At 0x8000
  // a sample of 1000 becomes 1000 * 32768 / 65535 = 500. The largest product, -32768 * 65535,
  // still fits in 32 bits.
  int32_t left = static_cast<int32_t>(volume & 0xFFFF);
  int32_t right = static_cast<int32_t>(volume >> 16);
  for (size_t i = 0; i < count; ++i) {
    // Samples are interleaved, so index 1 of each frame is the right channel. Mono and any channel
    // past the second use the left volume.
    int32_t scale = (channels >= 2 && i % static_cast<size_t>(channels) == 1) ? right : left;
    samples[i] = static_cast<int16_t>(samples[i] * scale / 0xFFFF);
  }
}

SoundPlayer& SoundPlayer::instance() {
  static SoundPlayer s_player;
  return s_player;
}

SoundPlayer::~SoundPlayer() {
  std::lock_guard<std::mutex> guard(m_outputMutex);
  if (m_device) {
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
  }
  // If the output was never tried, this class has not started SDL's audio and must not shut it
  // down for others in the process.
  if (!m_outputTried) return;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // When nothing else of the process uses SDL, its remaining state (the thread's error text) goes as well.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

bool SoundPlayer::openOutput() {
  // The output is tried once. A failure is remembered, so later sounds do not repeat the slow
  // opening. Called with m_outputMutex held.
  if (m_outputTried) return m_device != 0;
  m_outputTried = true;
  // SDL keeps per-thread state (its error text) that it frees only for threads of its own, so the output is
  // opened on one of those.
  SDL_Thread* opener = SDL_CreateThread(
      [](void* self) -> int {
        static_cast<SoundPlayer*>(self)->openOutputHere();
        return 0;
      },
      "sound-open", this);
  if (opener) {
    // Waiting here means m_device is settled before it is read below, while the caller still holds
    // the output lock.
    SDL_WaitThread(opener, nullptr);
  } else {
    openOutputHere();
  }
  return m_device != 0;
}

void SoundPlayer::openOutputHere() {
  // Headless, or when no real output opens, SDL's dummy driver consumes the samples at the device's pace.
  if (headless()) setenv("SDL_AUDIODRIVER", "dummy", 1);
  SDL_AudioSpec wanted{};
  wanted.freq = 44100;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = 1024;
  SDL_AudioSpec obtained{};
  // The first attempt uses the configured driver, the second the dummy one. The audio subsystem is
  // shut down in between because SDL picks its driver when the subsystem starts.
  for (int attempt = 0; attempt < 2 && m_device == 0; ++attempt) {
    if (attempt == 1) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // The program's own handling of SIGINT and SIGTERM stays: SDL would turn them into events nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) continue;
    // The final 0 allows no deviation from the wanted format, so SDL converts if the hardware
    // differs and the samples can stay 16-bit.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  }
  if (m_device == 0) {
    std::fprintf(stderr, "sound: no audio output (%s); sounds play silently\n", SDL_GetError());
    return;
  }
  m_deviceRate = obtained.freq;
  m_deviceChannels = obtained.channels;
  // SDL opens a device paused; from here on queued samples play as they arrive.
  SDL_PauseAudioDevice(m_device, 0);
}

void SoundPlayer::output(const WavSound& sound, uint32_t volume) {
  if (!openOutput()) return;
  // Queued audio is appended, so the rest of the previous sound is dropped first.
  SDL_ClearQueuedAudio(m_device);
  // WAV stores 8-bit samples unsigned and 16-bit ones little-endian. The stream turns either into
  // the device's sample rate, channels and byte order.
  SDL_AudioStream* stream = SDL_NewAudioStream(sound.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB,
                                               static_cast<Uint8>(sound.channels), static_cast<int>(sound.sampleRate),
                                               AUDIO_S16SYS, static_cast<Uint8>(m_deviceChannels), m_deviceRate);
  if (!stream) return;
  std::vector<int16_t> converted;
  // Without the flush the stream could hold back the last samples while waiting for more input.
  if (SDL_AudioStreamPut(stream, sound.samples, static_cast<int>(sound.sampleBytes)) == 0 &&
      SDL_AudioStreamFlush(stream) == 0) {
    converted.resize(static_cast<size_t>(SDL_AudioStreamAvailable(stream)) / sizeof(int16_t));
    int got = SDL_AudioStreamGet(stream, converted.data(), static_cast<int>(converted.size() * sizeof(int16_t)));
    // A failed read gives a negative count, which leaves the buffer empty and nothing queued.
    converted.resize(got > 0 ? static_cast<size_t>(got) / sizeof(int16_t) : 0);
  }
  SDL_FreeAudioStream(stream);
  // Scaling comes after the conversion, when the samples are 16-bit and in the device's channel
  // layout, as applyVolume() needs.
  applyVolume(converted.data(), converted.size(), m_deviceChannels, volume);
  if (!converted.empty())
    SDL_QueueAudio(m_device, converted.data(), static_cast<Uint32>(converted.size() * sizeof(int16_t)));
}

bool SoundPlayer::play(const WavSound& sound, Wait wait, Interrupt interrupt) {
  uint64_t generation;
  uint64_t endMs;
  uint32_t volume;
  {
    // Starts are serialised, so the output always holds the samples of the sound that started last.
    std::lock_guard<std::mutex> starting(m_outputMutex);
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      uint64_t now = deviceClock().nowMs();
      // Refused before any state changes, so the current sound and whoever waits for it are
      // undisturbed.
      if (interrupt == Interrupt::KeepCurrent && now < m_endMs) return false;
      generation = ++m_generation;
      endMs = now + sound.lengthMs();
      m_endMs = endMs;
      volume = m_volume;
    }
    // Wakes a play() still waiting for the sound just replaced, which then returns early.
    m_changed.notify_all();
    // m_mutex is already released, so isPlaying() and the volume calls do not wait for SDL.
    output(sound, volume);
  }
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08x", samplesHash(sound));
  journal("sound", {journalNumber("length_ms", sound.lengthMs()), journalNumber("bytes", sound.imageBytes),
                    {"hash", hash}, {"mode", wait == Wait::UntilPlayed ? "sync" : "async"},
                    journalNumber("volume", volume)});
  if (wait == Wait::UntilPlayed) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Ends at the end time or as soon as the generation moves on; play() returns true in both
    // cases, as the sound was started.
    waitUntilMs(m_changed, lock, endMs, [&] { return m_generation != generation; });
  }
  return true;
}

void SoundPlayer::stop() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // The new generation releases a waiting play(), and the zero end time makes isPlaying() false
    // and lets a KeepCurrent sound start.
    ++m_generation;
    m_endMs = 0;
  }
  m_changed.notify_all();
  // Taken after m_mutex has been released. Holding both in this order would be the reverse of
  // play() and could deadlock.
  std::lock_guard<std::mutex> guard(m_outputMutex);
  if (m_device) SDL_ClearQueuedAudio(m_device);
}

bool SoundPlayer::isPlaying() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return deviceClock().nowMs() < m_endMs;
}

void SoundPlayer::setVolume(uint32_t volume) {
  std::lock_guard<std::mutex> guard(m_mutex);
  // Takes effect with the next play(), since queued samples have already been scaled.
  m_volume = volume;
}

uint32_t SoundPlayer::volume() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_volume;
}

}  // namespace platform::sound
