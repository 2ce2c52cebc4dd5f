// Sound output: playing WAV sounds from memory or from a file, and the output volume.
//
// One sound plays at a time: a new sound stops the one playing. The device host plays through its audio output
// (silently when there is none); the timing is kept either way, on the device clock, and every sound played is
// noted in the device journal with its length.
#pragma once

#include "platform/types.h"

#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_MEMORY 0x0004
#define SND_LOOP 0x0008
#define SND_NOSTOP 0x0010
#define SND_ALIAS 0x00010000
#define SND_FILENAME 0x00020000

// Plays a RIFF/WAVE sound: PCM, 8 or 16 bits, mono or stereo. With SND_MEMORY the argument points to a whole
// WAV image, whose RIFF header gives its length: the caller's buffer must hold that many bytes and stay alive
// while the sound plays. Without it the argument is a device path. SND_SYNC (0) returns when the sound has
// played for its length on the device clock, or when another sound or a stop ends it; SND_ASYNC returns at once.
// SND_NOSTOP answers FALSE, leaving the current sound, while one is playing. A null argument stops the sound
// playing and answers TRUE. A sound that cannot be read answers FALSE.
// Differs from Win32: no default sound is ever played (SND_NODEFAULT is always in force); SND_LOOP and
// SND_ALIAS answer FALSE with ERROR_NOT_SUPPORTED.
PLATFORM_API BOOL sndPlaySoundW(LPCWSTR soundOrMemory, UINT flags);

struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
using MMRESULT = UINT;
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_INVALPARAM 11

// The output volume: low word left, high word right, 0 (silent) to 0xFFFF (full); it scales the samples of
// every sound started after the change. Initially 0xFFFFFFFF.
// Differs from Win32: there is one output device and no waveOutOpen, so every handle value, null included,
// names that device.
PLATFORM_API MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
PLATFORM_API MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume);
