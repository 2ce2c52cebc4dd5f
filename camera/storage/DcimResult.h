// The small result code of the DCIM storage operations.
#pragma once

#include <cstdint>

enum DcimResult : uint32_t {
  DCIM_OK = 0,
  DCIM_INVALID_ARGUMENT = 1,  // a storage, kind or value outside the accepted set
  DCIM_NOT_FOUND = 2,         // the configured card is not mounted, or no number is free in a folder
  DCIM_OUT_OF_MEMORY = 3,     // a path could not be built (also: the path would not fit in MAX_PATH)
  DCIM_FILE_ERROR = 4,        // a search or a folder creation failed otherwise, or there is no card at all
  DCIM_NUMBER_TAKEN = 5,      // a file with that number exists (numbering only)
  DCIM_EXHAUSTED = 6,         // no free folder number is left
};

// Where captured files go.
enum DcimStorage : uint32_t {
  DCIM_STORAGE_PHONE = 0,
  DCIM_STORAGE_CARD = 1,
};

// What a file holds.
enum DcimKind : uint32_t {
  DCIM_KIND_PICTURE = 0,
  DCIM_KIND_CLIP = 1,
  DCIM_KIND_OTHER = 2,  // getFileInfo only
};

// Which files a listing takes: pictures, clips or both (also the storage filter: phone, card or both).
constexpr uint32_t kDcimFilterBoth = 2;
