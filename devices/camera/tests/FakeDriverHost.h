// A device around the emulator for tests: values in a map, events counted, the video plane's last frame kept.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "DriverHost.h"
#include "LinkedMediaCodecs.h"

namespace camemu {

// Plays the device behind DriverHost and records what the driver asks of it, so that a test can
// check it afterwards. Each method takes the one mutex, as the driver works on a thread of its own
// while the test runs. The recorded fields are public, and reading them directly bypasses that
// lock, whereas count() takes it.
class FakeDriverHost : public DriverHost {
 public:
  std::string value(const std::string& key, const std::string& fallback) override {
    std::lock_guard lock(m_mutex);
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
  }
  void setValue(const std::string& key, const std::string& value) override {
    std::lock_guard lock(m_mutex);
    values[key] = value;
  }
  void signal(DriverEvent event) override {
    std::lock_guard lock(m_mutex);
    events.push_back(event);
  }
  void configureViewfinder(const RECT& screen, uint32_t key, bool enabled) override {
    std::lock_guard lock(m_mutex);
    planeRect = screen;
    colourKey = key;
    planeEnabled = enabled;
  }
  void putViewfinderFrame(const uint8_t* frame, int width, int height, const RECT& crop) override {
    std::lock_guard lock(m_mutex);
    // NV21 is a full luma plane followed by half as many chroma bytes, so 640 x 480 gives 640 *
    // 480 * 3 / 2 = 460800 bytes. The cast keeps the product out of int.
    lastFrame.assign(frame, frame + static_cast<size_t>(width) * height * 3 / 2);
    frameWidth = width;
    frameHeight = height;
    lastCrop = crop;
    ++frames;
  }
  void hideViewfinder() override {
    std::lock_guard lock(m_mutex);
    // The rectangle, colour key and last frame stay, so a test can still look at them after
    // hiding.
    planeEnabled = false;
  }
  void lightChanged(const char* state) override {
    std::lock_guard lock(m_mutex);
    lights.push_back(state);
  }
  MediaCodecs* mediaCodecs(std::string& error) override {
    std::lock_guard lock(m_mutex);
    ++mediaRequests;
    // The caller's string is written on failure alone; with codecs present it stays as it was.
    if (!media) error = mediaError;
    return media;
  }

  void stillStage(const char* stage, uint64_t bytes) override {
    std::lock_guard lock(m_mutex);
    stillStages.push_back({stage, bytes});
  }

  int count(DriverEvent event) {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (DriverEvent e : events) n += e == event;
    return n;
  }

  std::map<std::string, std::string> values;
  std::vector<DriverEvent> events;
  std::vector<std::string> lights;
  std::vector<std::pair<std::string, uint64_t>> stillStages;
  RECT planeRect{};
  uint32_t colourKey = 0;
  bool planeEnabled = false;
  std::vector<uint8_t> lastFrame;
  int frameWidth = 0;
  int frameHeight = 0;
  RECT lastCrop{};
  int frames = 0;
  // The codecs linked into the test; null plays a device without the media module.
  MediaCodecs* media = &LinkedMediaCodecs::instance();
  std::string mediaError = "no media module on this device";
  int mediaRequests = 0;

 private:
  std::mutex m_mutex;
};

}  // namespace camemu
