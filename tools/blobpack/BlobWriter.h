// Writes the resource container: magic 0xDEADC0DE, entry count, an index of {id, size} pairs, then the payloads
// back to back in index order, all numbers little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace blobpack {

struct ManifestEntry {
  uint32_t id = 0;
  std::string path;     // as written in the manifest, relative to its folder
  bool rawArgb = false; // a block of 0xAARRGGBB words, copied as it is
  int line = 0;
};

// Reads "ID<TAB>PATH" / "ID<TAB>raw-argb:PATH" lines; blank lines and lines starting with '#' are skipped.
// False with a message naming the line for anything else, and for an id given twice.
bool parseManifest(const std::string& text, std::vector<ManifestEntry>* entries, std::string* error);

// The whole container for the given payloads. False when there are none (a container of no entries is
// invalid) or when the sizes do not fit the format's 32-bit fields.
bool buildContainer(const std::vector<std::pair<uint32_t, std::string>>& payloads, std::string* out,
                    std::string* error);

}  // namespace blobpack
