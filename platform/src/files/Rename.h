// Internal: moving a host entry onto a name only while that name is free, in one step that no other process of
// the device can come between (a check of the name followed by a plain rename could replace a file another
// process put there in the meantime).
#pragma once

#include <filesystem>

namespace platform {

// 0, or the errno of the failure: EEXIST when the name is taken (nothing is changed then), EXDEV across
// volumes. Uses the kernel's no-replace rename; where the file system refuses that flag, falls back to
// renameByLink for files and to renameIntoReservedFolder for folders.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// The fallback for anything but a folder: a hard link under the new name (which fails while the name is taken),
// then the old name removed. Between the two steps the entry has both names.
int renameByLink(const std::filesystem::path& from, const std::filesystem::path& to);

// The fallback for a folder: an empty folder made under the new name reserves it, and the rename then replaces
// that empty folder, which only a folder may do. Should anything appear in the reserved folder first, the
// rename fails (ENOTEMPTY) and the reservation is left to whoever filled it.
int renameIntoReservedFolder(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform
