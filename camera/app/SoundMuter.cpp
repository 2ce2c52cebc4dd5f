/*
 * Keeps a single muter object behind one lock and uses it to save, silence and restore the wave
 * output's volume. muteOutput() and release() hold the lock across both of their steps. setMuted()
 * takes no lock of its own and relies on its caller for that.
 */
#include "SoundMuter.h"

#include <mutex>
#include <new>

#include "platform/sound.h"
#include "runtime/Log.h"

std::atomic<SoundMuter*> SoundMuter::s_instance{nullptr};

namespace {
// Recursive because muteOutput() calls create() and release() calls destroy() with the lock
// already held; a plain mutex would block there for good.
std::recursive_mutex& muterLock() {
  static std::recursive_mutex lock;
  return lock;
}
}  // namespace

void SoundMuter::create() {
  std::lock_guard guard(muterLock());
  if (!s_instance.load()) s_instance.store(new (std::nothrow) SoundMuter());
}

SoundMuter* SoundMuter::instance() {
  return s_instance.load();
}

// Does not touch the output: the saved volume is lost with the object, so release() is the call
// that gives it back.
void SoundMuter::destroy() {
  std::lock_guard guard(muterLock());
  SoundMuter* muter = s_instance.exchange(nullptr);
  if (!muter) return;
  muter->m_savedVolume = 0;
  muter->m_muted = 0;
  delete muter;
}

HRESULT SoundMuter::muteOutput() {
  std::lock_guard guard(muterLock());
  create();
  SoundMuter* muter = s_instance.load();
  return muter ? muter->setMuted(TRUE) : E_OUTOFMEMORY;
}

void SoundMuter::release() {
  std::lock_guard guard(muterLock());
  if (SoundMuter* muter = s_instance.load()) {
    muter->setMuted(FALSE);
    destroy();
  }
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
      // A value of the wrong type or size counts as unreadable, so the output is asked instead. If
      // that fails too, the registry error is returned as an HRESULT: 13 becomes 0x8007000D.
      if (read == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof volume)) read = ERROR_INVALID_DATA;
      RegCloseKey(key);
    }
    // Without the setting, the output's own volume is the one to give back.
    if (read != ERROR_SUCCESS && waveOutGetVolume(nullptr, &volume) != MMSYSERR_NOERROR)
      return static_cast<HRESULT>(0x80070000u | (static_cast<DWORD>(read) & 0xFFFF));
    m_savedVolume = volume;
    if (waveOutSetVolume(nullptr, 0) != MMSYSERR_NOERROR) return E_FAIL;
    // Set only once the output is silent, so after a refusal the next call reads the volume
    // afresh.
    m_muted = 1;
    return S_OK;
  }
  if (!m_muted) return S_OK;
  if (waveOutSetVolume(nullptr, m_savedVolume) != MMSYSERR_NOERROR) return E_FAIL;
  m_savedVolume = 0;
  m_muted = 0;
  return S_OK;
}
