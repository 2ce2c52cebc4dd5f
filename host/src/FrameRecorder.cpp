/*
 * Compares an offered frame with the one before it and writes it to a numbered PNG file if it
 * changed, until the limit is reached. `m_kept` serves both as the count for the limit and as the
 * source of the next number.
 */
#include "FrameRecorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "PngFile.h"

namespace host {

FrameRecorder::FrameRecorder(std::string folder, size_t limit) : m_folder(std::move(folder)), m_limit(limit) {
  // The result is not checked: an existing folder is fine, and otherwise the first write reports
  // the trouble.
  if (!m_folder.empty()) ::mkdir(m_folder.c_str(), 0755);
}

FrameRecorder FrameRecorder::fromEnvironment() {
  const char* folder = std::getenv("DEVICE_RECORD_FRAMES");
  size_t limit = 300;
  if (const char* text = std::getenv("DEVICE_RECORD_LIMIT")) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // The whole text must be a number: "50" gives 50, while "50x" or an empty text keeps 300.
    if (end != text && *end == '\0') limit = static_cast<size_t>(value);
  }
  return FrameRecorder(folder ? folder : "", limit);
}

std::string FrameRecorder::offer(const uint32_t* pixels, int width, int height) {
  if (!active() || !pixels || width <= 0 || height <= 0) return {};
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (m_last.size() == count && std::equal(pixels, pixels + count, m_last.begin())) return {};
  m_last.assign(pixels, pixels + count);
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%04zu.png", m_kept + 1);
  // Under its name only once whole: a reader may look at the folder while frames are still coming.
  const std::string path = m_folder + name;
  std::string failure = writePng(path + ".part", pixels, width, height);
  if (failure.empty() && std::rename((path + ".part").c_str(), path.c_str()) != 0) failure = "cannot rename " + path;
  // A failed write does not use up its number.
  if (failure.empty()) ++m_kept;
  return failure;
}

}  // namespace host
