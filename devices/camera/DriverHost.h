// What the driver emulation needs from the device around it. The module's host reaches the platform (device
// state values, the named events, the video plane, the journal); tests give their own.
#pragma once

#include <cstdint>
#include <string>

#include "MediaCodecs.h"
#include "platform/types.h"

namespace camemu {

// The five events the driver sets by name.
enum class DriverEvent { FocusLocked, FocusFailed, StopRecording, FrameRateLow, FrameRateHigh };

// The event's name: "EVT_AF_LOCK", "EVT_AF_FAILED", "CameraRecordStopByCameraAPP", "CameraFrameRateLow",
// "CameraFrameRateHigh".
const char16_t* driverEventName(DriverEvent event);

class DriverHost {
 public:
  virtual ~DriverHost() = default;
  // The device's free-form state ("camera.light", "camera.focusable", "camera.scene", ...).
  virtual std::string value(const std::string& key, const std::string& fallback) = 0;
  virtual void setValue(const std::string& key, const std::string& value) = 0;
  virtual void signal(DriverEvent event) = 0;
  // The screen's video plane: where the viewfinder shows (exclusive right and bottom) and its colour key.
  virtual void configureViewfinder(const RECT& screen, uint32_t colourKey, bool enabled) = 0;
  virtual void putViewfinderFrame(const uint8_t* frame, int width, int height, const RECT& crop) = 0;
  virtual void hideViewfinder() = 0;
  // The camera light went "on" or "off", or fired for a picture ("flash").
  virtual void lightChanged(const char* state) = 0;
  // A recording "started" (the clip's size, whether it has sound, its size limit in bytes or 0) or "stopped" (the pieces and bytes handed
  // over, and why: "end" when the application ended it, "size-limit" when the size limit stopped the frames).
  virtual void recordingChanged(const char* state, int width, int height, bool sound, uint64_t chunks, uint64_t bytes,
                                const char* reason, uint64_t sizeLimit) {}
  // A still went through a stage: "begun" (the still stream started), "exposed" (the frame is made), "handed
  // over" (the full frame goes to the camera), "encoded" (the picture is a JPEG of `bytes` bytes). The
  // journal's marks of these let a shot's time be told apart.
  virtual void stillStage(const char* stage, uint64_t bytes) {}
  // The clip and picture codecs, loaded the first time they are asked for; null, with `error` saying why, when
  // they cannot be had. The driver never asks while it holds its own lock: loading may take the module loader's.
  virtual MediaCodecs* mediaCodecs(std::string& error) = 0;
};

}  // namespace camemu
