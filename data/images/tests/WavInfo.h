// What a WAV file image says about itself: the PCM format and the length of its sample data, checked so that a
// player reading it from memory stays inside the bytes given.
#pragma once

#include <cstdint>
#include <string>

class WavInfo {
 public:
  // False with a message when the bytes are not a RIFF/WAVE image with a "fmt " chunk before a "data" chunk,
  // or when a chunk runs past the end.
  bool parse(const std::string& bytes, std::string* error);

  uint16_t formatTag() const { return m_formatTag; }
  uint16_t channels() const { return m_channels; }
  uint32_t sampleRate() const { return m_sampleRate; }
  uint16_t bitsPerSample() const { return m_bitsPerSample; }
  uint16_t blockAlign() const { return m_blockAlign; }
  uint32_t byteRate() const { return m_byteRate; }
  uint32_t dataBytes() const { return m_dataBytes; }
  size_t dataOffset() const { return m_dataOffset; }
  uint32_t durationMs() const;

 private:
  uint16_t m_formatTag = 0;
  uint16_t m_channels = 0;
  uint32_t m_sampleRate = 0;
  uint32_t m_byteRate = 0;
  uint16_t m_blockAlign = 0;
  uint16_t m_bitsPerSample = 0;
  uint32_t m_dataBytes = 0;
  size_t m_dataOffset = 0;
};
