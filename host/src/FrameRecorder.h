// Keeps the presented frames as numbered PNG files, for looking at what the screen showed between two
// screenshots (a boot picture that is up for a tenth of a second, say). Set up from DEVICE_RECORD_FRAMES (the
// folder) and DEVICE_RECORD_LIMIT (how many frames at the most, default 300). A frame equal to the one kept
// before it is not kept again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

class FrameRecorder {
 public:
  FrameRecorder(std::string folder, size_t limit);
  // From the environment; a recorder that keeps nothing when DEVICE_RECORD_FRAMES is unset or empty.
  static FrameRecorder fromEnvironment();

  bool active() const { return !m_folder.empty() && m_kept < m_limit; }
  // Keeps `pixels` (width x height ARGB words) as "frame-NNNN.png" when it differs from the last frame kept.
  // Answers an empty string, or why the file could not be written.
  std::string offer(const uint32_t* pixels, int width, int height);
  size_t kept() const { return m_kept; }

 private:
  std::string m_folder;
  size_t m_limit;
  size_t m_kept = 0;
  std::vector<uint32_t> m_last;
};

}  // namespace host
