// A whole JPEG file in memory through the segment walk and the EXIF block's TIFF walk.
#include <cstddef>
#include <cstdint>

#include "GalJPGParser.h"
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  ExifSummary summary = {};
  GalJPGParser parser(data, static_cast<uint32_t>(size));
  checkSummary(summary, parser.parse(&summary));
  return 0;
}
