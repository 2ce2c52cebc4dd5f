// The device as the driver emulation reaches it through the platform: device state values, the named events,
// the screen's video plane, the journal and the media module.
#pragma once

#include <mutex>
#include <string>

#include "DriverHost.h"

namespace camemu {

class PlatformDriverHost final : public DriverHost {
 public:
  std::string value(const std::string& key, const std::string& fallback) override;
  void setValue(const std::string& key, const std::string& value) override;
  // Opens the event by name (the application's object when it has created it) and sets it.
  void signal(DriverEvent event) override;
  void configureViewfinder(const RECT& screen, uint32_t colourKey, bool enabled) override;
  void putViewfinderFrame(const uint8_t* frame, int width, int height, const RECT& crop) override;
  void hideViewfinder() override;
  void lightChanged(const char* state) override;
  void recordingChanged(const char* state, int width, int height, bool sound, uint64_t chunks, uint64_t bytes,
                        const char* reason, uint64_t sizeLimit) override;
  void stillStage(const char* stage, uint64_t bytes) override;
  // Loads "DaxCameraEmuMedia.dll" with the platform's loader when first asked. The module stays loaded and later
  // calls answer at once; after a failure (reported on stderr and in the journal) the next call tries again.
  MediaCodecs* mediaCodecs(std::string& error) override;

 private:
  std::mutex m_mediaMutex;
  MediaCodecs* m_media = nullptr;
};

}  // namespace camemu
