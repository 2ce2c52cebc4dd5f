#include "SoundMuter.h"

#include <new>

#include "platform/sound.h"
#include "runtime/Log.h"

SoundMuter* SoundMuter::s_instance = nullptr;

void SoundMuter::create() {
  if (!s_instance) s_instance = new (std::nothrow) SoundMuter();
}

SoundMuter* SoundMuter::instance() {
  return s_instance;
}

void SoundMuter::destroy() {
  if (!s_instance) return;
  s_instance->m_savedVolume = 0;
  s_instance->m_muted = 0;
  delete s_instance;
  s_instance = nullptr;
}

HRESULT SoundMuter::setMuted(BOOL flag) {
  if (flag) {
    // A second mute keeps the volume saved by the first: the silence must not become the "user's" volume.
    if (m_muted) return S_OK;
    DWORD volume = 0;
    DWORD size = sizeof volume;
    DWORD type = 0;
    HKEY key = nullptr;
    LONG read = RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, 0, &key);
    if (read == ERROR_SUCCESS) {
      read = RegQueryValueExW(key, u"Volume", nullptr, &type, reinterpret_cast<BYTE*>(&volume), &size);
      if (read == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof volume)) read = ERROR_INVALID_DATA;
      RegCloseKey(key);
    }
    // Without the setting, the output's own volume is the one to give back.
    if (read != ERROR_SUCCESS && waveOutGetVolume(nullptr, &volume) != MMSYSERR_NOERROR)
      return static_cast<HRESULT>(0x80070000u | (static_cast<DWORD>(read) & 0xFFFF));
    m_savedVolume = volume;
    if (waveOutSetVolume(nullptr, 0) != MMSYSERR_NOERROR) return E_FAIL;
    m_muted = 1;
    return S_OK;
  }
  if (!m_muted) return S_OK;
  if (waveOutSetVolume(nullptr, m_savedVolume) != MMSYSERR_NOERROR) return E_FAIL;
  m_savedVolume = 0;
  m_muted = 0;
  return S_OK;
}
