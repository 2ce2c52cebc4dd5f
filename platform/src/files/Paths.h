// Internal: how device paths map onto the host, for this area and for others (the module loader, the camera
// emulation, the host).
//
//   "\..."                          <device>/root/...            phone memory
//   "\<card folder>\..."            <device>/card/...            the storage card, only while inserted
//   "\Program Files\TaveloCamera"   <image>/Program Files/TaveloCamera   installed software, read-only
//   "\Windows\..."                  <device>/root/Windows/..., and for reading <image>/Windows/... behind it
//
// Every component is looked up case-insensitively; ".." above the root and links that lead out of their
// volume are refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform {

enum class VolumeKind { PhoneMemory, StorageCard, Image };

struct ResolvedPath {
  std::filesystem::path host;        // the target on the host; it may not exist yet
  std::filesystem::path volumeRoot;  // the host folder of the target's volume
  VolumeKind volume = VolumeKind::PhoneMemory;
  bool readOnly = false;      // part of the installed software
  bool exists = false;        // the target exists
  bool parentExists = false;  // the folder that would hold the target exists
  bool isRoot = false;        // "\" itself
  bool isCardRoot = false;    // the storage card's folder
  std::u16string devicePath;  // normalised: "\A\B", "\" for the root
  std::u16string name;        // last component as stored (or as given when missing)
  uint64_t cardGeneration = 0;
};

// ERROR_SUCCESS, or ERROR_ACCESS_DENIED (the path leaves the device), ERROR_INVALID_NAME (a character that names
// cannot hold), ERROR_FILENAME_EXCED_RANGE (longer than MAX_PATH) or ERROR_PATH_NOT_FOUND (empty path).
DWORD resolveDevicePath(std::u16string_view path, ResolvedPath* out);

// The host path for a device path, or nullopt when the path is refused. The target need not exist.
std::optional<std::filesystem::path> hostPathFor(std::u16string_view devicePath);

// The installed image: $TAVELO_IMAGE_ROOT, else the folder above the one that holds the platform library.
const std::filesystem::path& imageRoot();

// The storage card's folder name (HKLM "System\StorageManager\Profiles\SDMemory" "Folder", else "Storage Card").
std::u16string cardFolderName();
// Whether a card is inserted, after picking up a change another process made to the device state.
bool cardPresent();
uint64_t currentCardGeneration();

// The host folder of a writable volume.
std::filesystem::path volumeHostRoot(VolumeKind volume);

// Case-insensitive comparison of names (the file system's rule).
bool sameName(std::u16string_view a, std::u16string_view b);

DWORD win32ErrorFromErrno(int error);

}  // namespace platform
