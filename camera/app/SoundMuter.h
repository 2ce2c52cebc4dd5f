// Silences the wave output while a clip is recorded and gives the user's volume back afterwards. One per
// process: the movie screen creates it when a recording starts and destroys it when the recording ends; the
// suspension of the camera destroys it too, so a recording cut short never leaves the phone silent.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

class SoundMuter {
 public:
  static void create();
  static SoundMuter* instance();
  static void destroy();

  // The movie screen (event thread) and the suspension (window thread) both reach the muter: these do the
  // create-and-mute and the unmute-and-destroy as one step each, so neither thread uses a muter the other frees.
  static HRESULT muteOutput();
  static void release();

  // Non-zero: the user's volume is saved and the output silenced. Zero: the saved volume is given back (S_OK
  // without touching anything when not muted). E_FAIL when the output refused; a failed unmute stays muted.
  HRESULT setMuted(BOOL flag);
  bool isMuted() const { return m_muted != 0; }
  DWORD savedVolume() const { return m_savedVolume; }

 private:
  SoundMuter() = default;
  static std::atomic<SoundMuter*> s_instance;

  DWORD m_savedVolume = 0;
  uint8_t m_muted = 0;
};
