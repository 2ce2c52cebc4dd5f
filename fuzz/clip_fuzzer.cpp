// A clip in memory through the box search of readClipInfo.
#include <cstddef>
#include <cstdint>

#include "ClipInfo.h"
#include "GalParserImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  GalByteSource source(data, static_cast<uint32_t>(size));
  uint32_t width = 0, height = 0, seconds = 0;
  const BOOL found = readClipInfo(source, &width, &height, &seconds);
  if (found && (width == 0 || height == 0)) __builtin_trap();
  return 0;
}
