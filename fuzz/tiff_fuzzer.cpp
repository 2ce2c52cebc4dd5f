// A TIFF structure (an EXIF block after its "Exif" prefix, or a TIFF file) in memory through the IFD walk.
#include <cstddef>
#include <cstdint>

#include "GalTiffParser.h"
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  ExifSummary summary = {};
  GalTiffParser parser(data, static_cast<uint32_t>(size));
  checkSummary(summary, parser.parse(&summary));
  return 0;
}
