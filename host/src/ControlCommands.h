// The control channel's verbs: each request line becomes reply lines ending with "ok" or "error: ...".
//
// The same code serves the running device (over the socket) and devicectl on its own when no device runs; the
// verbs that only change stored device state (card, language, limits, values) work in both, the others need
// the screen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DeviceControl.h"

namespace host {

class ControlCommands {
 public:
  explicit ControlCommands(DeviceControl& control) : m_control(control) {}

  // Runs one request line. Never throws; a malformed line gets one "error: ..." line.
  std::vector<std::string> run(const std::string& line);
  std::vector<std::string> run(const std::vector<std::string>& words);

  // One line per verb: usage and what it does.
  static std::vector<std::string> usage();
  // True when `verb` is served by these commands (devicectl handles a few more itself).
  static bool knows(const std::string& verb);

 private:
  DeviceControl& m_control;
};

// The phone key for a name (camera-half, camera-full, volume-up, ..., or a code such as 0xC1).
std::optional<uint8_t> keyCodeFromName(const std::string& name);

}  // namespace host
