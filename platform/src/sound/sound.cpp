// The sound calls: thin exports over the sound player.
#include "platform/sound.h"

#include <cstdio>
#include <vector>

#include "platform/files.h"
#include "platform/journal.h"
#include "platform/kernel.h"
#include "sound/SoundPlayer.h"
#include "sound/WavSound.h"

using platform::sound::SoundPlayer;
using platform::sound::WavSound;

namespace {

constexpr DWORD kErrorBusy = 170;  // ERROR_BUSY

// Lets a call set the last error and return FALSE in one statement.
BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Fails for an empty file, one above kMaxImageBytes, or a short read; `size` stays negative when
// seeking or telling fails.
bool readSoundFile(LPCWSTR path, std::vector<uint8_t>* bytes) {
  FILE* file = _wfopen(path, u"rb");
  if (!file) return false;
  bool read = false;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size > 0 && static_cast<unsigned long>(size) <= platform::sound::kMaxImageBytes &&
      std::fseek(file, 0, SEEK_SET) == 0) {
    bytes->resize(static_cast<size_t>(size));
    read = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
  }
  std::fclose(file);
  return read;
}

}  // namespace

// A null sound stops playback; otherwise the flags select memory or file, waiting or not, and
// replacing or refusing.
PLATFORM_API BOOL sndPlaySoundW(LPCWSTR soundOrMemory, UINT flags) {
  SoundPlayer& player = SoundPlayer::instance();
  if (!soundOrMemory) {
    player.stop();
    return TRUE;
  }
  if (flags & (SND_LOOP | SND_ALIAS)) return fail(ERROR_NOT_SUPPORTED);

  WavSound sound;
  // parseWav leaves sound.samples pointing into this buffer, so it is declared outside the branch
  // and lives until play returns.
  std::vector<uint8_t> fileBytes;
  if (flags & SND_MEMORY) {
    // The image's own RIFF header is all that says how long it is.
    const uint8_t* image = reinterpret_cast<const uint8_t*>(soundOrMemory);
    // Twelve bytes must be readable here; the length they give then bounds parseWav.
    uint32_t length = platform::sound::riffImageBytes(image, 12);
    if (length == 0 || !platform::sound::parseWav(image, length, &sound)) return fail(ERROR_INVALID_DATA);
  } else {
    // Every read failure, an oversized file included, is reported as a file not found.
    if (!readSoundFile(soundOrMemory, &fileBytes)) return fail(ERROR_FILE_NOT_FOUND);
    if (!platform::sound::parseWav(fileBytes.data(), fileBytes.size(), &sound)) return fail(ERROR_INVALID_DATA);
  }
  bool played = player.play(sound,
                            (flags & SND_ASYNC) ? SoundPlayer::Wait::No : SoundPlayer::Wait::UntilPlayed,
                            (flags & SND_NOSTOP) ? SoundPlayer::Interrupt::KeepCurrent
                                                 : SoundPlayer::Interrupt::StopCurrent);
  return played ? TRUE : fail(kErrorBusy);
}

// The handle is ignored because there is one output. The low word is the first channel's level and
// the high word the second's, so 0x0000FFFF silences the second.
PLATFORM_API MMRESULT waveOutSetVolume(HWAVEOUT, DWORD volume) {
  SoundPlayer::instance().setVolume(volume);
  platform::journal("volume", {platform::journalNumber("level", volume)});
  return MMSYSERR_NOERROR;
}

// Gives back the whole word last set, both channels together; a null pointer is refused before
// anything is written.
PLATFORM_API MMRESULT waveOutGetVolume(HWAVEOUT, LPDWORD volume) {
  if (!volume) return MMSYSERR_INVALPARAM;
  *volume = SoundPlayer::instance().volume();
  return MMSYSERR_NOERROR;
}
