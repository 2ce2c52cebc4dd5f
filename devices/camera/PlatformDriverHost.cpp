/*
 * Passes the driver's requests on to the platform: state values, named events, the video plane and
 * the journal. Most methods are plain forwards that keep nothing here, and several also write a
 * journal entry on every call, whether or not the state differs from before. The one thing kept is
 * the codecs pointer, which mediaCodecs fills on its first success under a mutex.
 */
#include "PlatformDriverHost.h"

#include <cstdio>

#include "platform/device.h"
#include "platform/journal.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/planes.h"

namespace camemu {

std::string PlatformDriverHost::value(const std::string& key, const std::string& fallback) {
  return platform::DeviceState::instance().value(key, fallback);
}

void PlatformDriverHost::setValue(const std::string& key, const std::string& value) {
  platform::DeviceState::instance().setValue(key, value);
}

// When the name already exists, CreateEventW opens that object and ignores the auto-reset and
// initial state arguments. Closing the handle afterwards drops only this reference, so the
// application's event stays set.
void PlatformDriverHost::signal(DriverEvent event) {
  // Without the application's object the event is made, set and gone again: nobody was waiting for it.
  HANDLE handle = CreateEventW(nullptr, FALSE, FALSE, driverEventName(event));
  if (!handle) return;
  SetEvent(handle);
  CloseHandle(handle);
}

void PlatformDriverHost::configureViewfinder(const RECT& screen, uint32_t colourKey, bool enabled) {
  platform::VideoPlane::instance().configure(screen, colourKey, enabled);
  // What a person sees: the live picture comes on (or goes off) on the screen.
  platform::journal("camera.viewfinder", {{"state", enabled ? "on" : "off"}});
}

void PlatformDriverHost::putViewfinderFrame(const uint8_t* frame, int width, int height, const RECT& crop) {
  platform::VideoPlane::instance().putFrameNV21(frame, width, height, &crop);
}

void PlatformDriverHost::hideViewfinder() {
  platform::VideoPlane::instance().setEnabled(false);
  platform::journal("camera.viewfinder", {{"state", "off"}});
}

void PlatformDriverHost::lightChanged(const char* state) {
  platform::journal("camera-light", {{"state", state}});
}

void PlatformDriverHost::recordingChanged(const char* state, int width, int height, bool sound, uint64_t chunks,
                                          uint64_t bytes, const char* reason, uint64_t sizeLimit) {
  platform::journal("recording", {{"state", state},
                                  platform::journalNumber("width", width),
                                  platform::journalNumber("height", height),
                                  {"sound", sound ? "on" : "off"},
                                  platform::journalNumber("chunks", static_cast<long long>(chunks)),
                                  platform::journalNumber("bytes", static_cast<long long>(bytes)),
                                  {"reason", reason ? reason : ""},
                                  platform::journalNumber("size_limit", static_cast<long long>(sizeLimit))});
}

void PlatformDriverHost::stillStage(const char* stage, uint64_t bytes) {
  platform::journal("camera.still",
                    {{"stage", stage}, platform::journalNumber("bytes", static_cast<long long>(bytes))});
}

MediaCodecs* PlatformDriverHost::mediaCodecs(std::string& error) {
  // Held during the whole load, so two threads asking at once cannot both load the module and call
  // its entry point.
  std::lock_guard guard(m_mediaMutex);
  if (m_media) return m_media;
  HMODULE module = LoadLibraryW(kMediaModuleName);
  if (!module) {
    // Read straight after the failed load, before another call can overwrite it.
    const DWORD why = GetLastError();
    error = why == ERROR_MOD_NOT_FOUND
                ? std::string("the media module DaxCameraEmuMedia is not in the module folders")
                : "the media module DaxCameraEmuMedia cannot be loaded (error " + std::to_string(why) + ")";
  } else if (auto entry = reinterpret_cast<MediaCodecsEntry>(GetProcAddressW(module, kMediaEntryName)); !entry) {
    // Each branch of this chain sets `error` for its own failure; on success `error` is left as
    // the caller passed it.
    error = "the media module DaxCameraEmuMedia has no entry point CameraMedia_Codecs";
  } else if (!(m_media = entry(MediaCodecs::kInterfaceVersion))) {
    error = "the media module DaxCameraEmuMedia was built for another interface version";
  }
  // What a person would want to know when no clip can be recorded and no scene file shown.
  if (m_media) {
    platform::journal("camera.media", {{"state", "loaded"}});
    return m_media;
  }
  // Gives back the reference LoadLibraryW took when the entry point is absent or returns null.
  // After a success the module is not freed, because m_media comes from it. m_media is still null
  // here, so the next call goes through the load again.
  if (module) FreeLibrary(module);
  std::fprintf(stderr, "[DaxCameraEmu] %s\n", error.c_str());
  platform::journal("camera.media", {{"state", "failed"}, {"error", error}});
  return nullptr;
}

}  // namespace camemu
