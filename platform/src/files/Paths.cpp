/*
 * Turns the paths a device program uses into paths on the host and decides which volume each
 * belongs to: phone memory, storage card or installed image. resolveDevicePath() does the main
 * work: it cleans the path, picks the volume from the first folders, lets walk() match names
 * without regard to case, and refuses results that links lead out of a writable volume. The card's
 * presence comes from a state file and its folder name from the registry; both are cached under
 * locks and read again after a change. The rest are the error mapping and the volume roots that
 * other code shares.
 */
#include "files/Paths.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "internal/Device.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/wstring.h"
#include "registry/Registry.h"

namespace platform {
namespace {

constexpr std::u16string_view kProgramFiles = u"Program Files";
constexpr std::u16string_view kApplicationFolder = u"TaveloCamera";
constexpr std::u16string_view kWindows = u"Windows";

// Slashes are not listed, as the resolver has already split on them. Control characters include
// the null, which would cut a host name short.
bool isForbiddenCharacter(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'*' || c == u'?';
}

// Whether `inner` is `outer` or lies below it (both canonical).
bool isWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  // Compares whole components: "/d/cardinal" is not within "/d/card", though a comparison of the
  // strings' beginnings would say so.
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

std::u16string hostNameToDevice(const std::string& name) { return utf8ToUtf16(name); }

// Finds `name` in `folder`: the entry itself when its spelling matches, else the first entry whose name matches
// without regard to case.
std::optional<std::string> findEntry(const std::filesystem::path& folder, std::u16string_view name) {
  std::string exact = utf16ToUtf8(name);
  struct stat info;
  // An exact match comes first, so "a.txt" finds itself even beside "A.txt", and the folder need
  // not be read. lstat() looks at the entry itself, so a link with no target still counts as
  // present.
  if (::lstat((folder / exact).c_str(), &info) == 0) return exact;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be read looks the same as one without the name.
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = ::readdir(dir)) {
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (sameName(hostNameToDevice(candidate), name)) {
      found = candidate;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Follows links, so a link to a folder counts as a folder; any failure means no.
bool isDirectory(const std::filesystem::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A failure is not reported here; it shows later, when the path is found not to exist.
void ensureFolder(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
}

// The phone's own folders exist from the start; made once per device folder.
void ensurePhoneFolders(const std::filesystem::path& phoneRoot) {
  static std::mutex s_mutex;
  static std::filesystem::path s_done;
  std::lock_guard<std::mutex> guard(s_mutex);
  // Only the last root is remembered. Coming back to an earlier one just repeats the calls, which
  // accept folders that are already there.
  if (s_done == phoneRoot) return;
  ensureFolder(phoneRoot / utf16ToUtf8(kWindows));
  ensureFolder(phoneRoot / utf16ToUtf8(kProgramFiles));
  s_done = phoneRoot;
}

// Walks `components` below `base`, matching case-insensitively. Fills the host path, whether it exists, whether
// its parent exists, and the stored spelling of the last component.
void walk(const std::filesystem::path& base, const std::vector<std::u16string>& components, ResolvedPath* out) {
  std::filesystem::path current = base;
  out->exists = true;
  out->parentExists = true;
  for (size_t i = 0; i < components.size(); ++i) {
    bool last = i + 1 == components.size();
    // Below a missing component nothing can be looked up, so the rest is added as the caller
    // spelled it. With only "a" present, "a\b\c" gives host a/b/c and neither the file nor its
    // parent exists.
    if (!out->exists) {
      current /= utf16ToUtf8(components[i]);
      out->parentExists = false;
      out->name = components[i];
      continue;
    }
    // For the first component this tests the base itself, later on whether the path runs through a
    // file. Either way the parent cannot hold the name.
    if (!isDirectory(current)) {
      out->exists = false;
      out->parentExists = false;
      current /= utf16ToUtf8(components[i]);
      out->name = components[i];
      continue;
    }
    std::optional<std::string> found = findEntry(current, components[i]);
    if (found) {
      current /= *found;
      // The spelling stored on the host replaces the caller's, both in the path and in the
      // reported name.
      out->name = hostNameToDevice(*found);
    } else {
      current /= utf16ToUtf8(components[i]);
      out->name = components[i];
      out->exists = false;
      // If only the last component is missing, its folder is there and the file could be created.
      out->parentExists = last;
    }
  }
  out->host = current;
}

// Resolves links in the part that exists and tidies the rest, so it also works for a file not yet
// made. An empty path means failure, which the resolver turns into a refusal.
std::filesystem::path canonicalOf(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::path() : canonical;
}

// What the state file looked like when last seen. The size starts at -1, which no file has, so the
// first look always counts as a change.
struct CardCheck {
  std::mutex mutex;
  std::filesystem::path file;
  struct timespec modified {};
  ino_t inode = 0;
  off_t size = -1;
};

// Another process (the host) changes the card state; the device state file is looked at (one stat) before each
// answer and read again only when it changed.
void refreshDeviceState() {
  static CardCheck s_check;
  {
    std::lock_guard<std::mutex> guard(s_check.mutex);
    std::filesystem::path file = deviceRoot() / "device.conf";
    struct stat info;
    bool present = ::stat(file.c_str(), &info) == 0;
    // A missing file compares as all zeros, so its removal causes one reload and not one on every
    // call.
    if (!present) info = {};
    // The inode shows a file replaced by renaming another over it; size and time show one
    // rewritten in place.
    bool changed = file != s_check.file || info.st_ino != s_check.inode || info.st_size != s_check.size ||
                   info.st_mtim.tv_sec != s_check.modified.tv_sec ||
                   info.st_mtim.tv_nsec != s_check.modified.tv_nsec;
    if (!changed) return;
    // Recorded before the reload, so a listener that resolves a path during it finds nothing
    // changed and does not start a second one.
    s_check.file = file;
    s_check.inode = info.st_ino;
    s_check.size = info.st_size;
    s_check.modified = info.st_mtim;
  }
  // Outside the lock: the state's listeners may use files themselves.
  DeviceState::instance().reload();
}

}  // namespace

// Compares one UTF-16 unit at a time, so names of different length never match.
bool sameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (w16lower(a[i]) != w16lower(b[i])) return false;
  return true;
}

// ENOENT does not say whether the file or a folder above it is missing; it becomes
// ERROR_FILE_NOT_FOUND in both cases. Codes not listed become ERROR_GEN_FAILURE.
DWORD win32ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENODEV:
    case ENXIO: return ERROR_DEVICE_REMOVED;
    default: return ERROR_GEN_FAILURE;
  }
}

// Worked out once and kept, so a later change to the environment variable or the current folder
// has no effect.
const std::filesystem::path& imageRoot() {
  static const std::filesystem::path s_root = [] {
    if (const char* env = std::getenv("TAVELO_IMAGE_ROOT"); env && *env) return std::filesystem::path(env);
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&imageRoot), &info) && info.dli_fname) {
      std::error_code ignored;
      std::filesystem::path library = std::filesystem::canonical(info.dli_fname, ignored);
      // Two levels up from the library that holds this function: /opt/app/lib/x.so gives /opt/app.
      if (!library.empty()) return library.parent_path().parent_path();
    }
    return std::filesystem::current_path();
  }();
  return s_root;
}

namespace {

std::u16string readCardFolderName() {
  std::optional<std::u16string> configured =
      registryReadString(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", u"Folder");
  // A configured name that could not be a single folder name is not used.
  if (configured && !configured->empty() && configured->size() < MAX_PATH && *configured != u"." &&
      *configured != u"..") {
    bool valid = true;
    for (char16_t c : *configured)
      if (isForbiddenCharacter(c) || c == u'\\' || c == u'/') valid = false;
    if (valid) return *configured;
  }
  return u"Storage Card";
}

}  // namespace

std::u16string cardFolderName() {
  // Every file call asks; the registry is read again only once its change count says it may have changed.
  static std::mutex s_mutex;
  static bool s_known = false;
  static uint64_t s_count = 0;
  static std::u16string s_name;
  uint64_t count = 0;
  // The count is taken before the name is read. If the registry changes in between, the new name
  // is kept under the old count, and the next call reads it again; the other order could hold a
  // stale name for good.
  const bool countKnown = RegistryStore::forProcess().changeCount(&count) == ERROR_SUCCESS;
  if (countKnown) {
    std::lock_guard<std::mutex> guard(s_mutex);
    if (s_known && s_count == count) return s_name;
  }
  // Read outside the lock, so two threads may both read it; each then stores a name with its own
  // count. Without a count nothing is cached.
  std::u16string name = readCardFolderName();
  if (countKnown) {
    std::lock_guard<std::mutex> guard(s_mutex);
    s_known = true;
    s_count = count;
    s_name = name;
  }
  return name;
}

bool cardPresent() {
  refreshDeviceState();
  return DeviceState::instance().cardInserted();
}

// Lets an open file be told from one on a card inserted later, which cardPresent() alone cannot
// do.
uint64_t currentCardGeneration() {
  refreshDeviceState();
  return DeviceState::instance().cardGeneration();
}

std::filesystem::path volumeHostRoot(VolumeKind volume) {
  switch (volume) {
    case VolumeKind::StorageCard: return deviceRoot() / "card";
    case VolumeKind::Image: return imageRoot();
    case VolumeKind::PhoneMemory: break;
  }
  return deviceRoot() / "root";
}

// Success does not mean that the file is there: a missing target still resolves, with `exists`
// false and the host path where it would be made. After an error `out` may be partly filled and
// should not be used.
DWORD resolveDevicePath(std::u16string_view path, ResolvedPath* out) {
  *out = ResolvedPath{};
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  if (path.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;

  std::vector<std::u16string> components;
  size_t start = 0;
  // The `<=` lets the pass after a trailing separator run; it yields an empty part, which is
  // skipped. Leading and doubled separators drop out the same way.
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == u".") continue;
    // Removed from the text before any lookup, so "\a\..\b" is "\b" even when "a" does not exist.
    // Climbing above the root is an error, not a stop at the root.
    if (part == u"..") {
      if (components.empty()) return ERROR_ACCESS_DENIED;
      components.pop_back();
      continue;
    }
    for (char16_t c : part)
      if (isForbiddenCharacter(c)) return ERROR_INVALID_NAME;
    components.emplace_back(part);
  }
  out->devicePath.clear();
  // One form for every spelling: "/Windows//x/." becomes "\Windows\x". Case stays as the caller
  // wrote it.
  for (const std::u16string& part : components) out->devicePath += u"\\" + part;
  if (out->devicePath.empty()) out->devicePath = u"\\";

  std::filesystem::path phoneRoot = volumeHostRoot(VolumeKind::PhoneMemory);
  ensurePhoneFolders(phoneRoot);

  if (components.empty()) {
    out->host = phoneRoot;
    out->volumeRoot = phoneRoot;
    out->isRoot = out->exists = out->parentExists = true;
    return ERROR_SUCCESS;
  }

  std::vector<std::u16string> rest;
  std::filesystem::path base;
  const std::u16string cardName = cardFolderName();
  // Only the first component can name the card; the same name deeper down is an ordinary folder.
  bool cardFolder = sameName(components[0], cardName);
  // Without a card its folder is not there, and nothing may be made in its place on the phone memory.
  if (cardFolder && !cardPresent()) return ERROR_PATH_NOT_FOUND;
  if (cardFolder) {
    out->volume = VolumeKind::StorageCard;
    out->cardGeneration = DeviceState::instance().cardGeneration();  // as cardPresent() just refreshed it
    base = volumeHostRoot(VolumeKind::StorageCard);
    ensureFolder(base);
    rest.assign(components.begin() + 1, components.end());
    out->isCardRoot = rest.empty();
    // The configured spelling, not the caller's; it stays the name when the path is the card's
    // root itself.
    out->name = cardName;
  } else if (components.size() >= 2 && sameName(components[0], kProgramFiles) &&
             sameName(components[1], kApplicationFolder)) {
    // Both components are needed: "\Program Files" alone, or another folder in it, belongs to
    // phone memory.
    out->volume = VolumeKind::Image;
    out->readOnly = true;
    base = imageRoot() / utf16ToUtf8(kProgramFiles) / utf16ToUtf8(kApplicationFolder);
    rest.assign(components.begin() + 2, components.end());
    out->name = std::u16string(kApplicationFolder);
  } else if (sameName(components[0], kWindows) && components.size() >= 2) {
    // The phone's own folder: what the device wrote wins; what only the image has is read from the image.
    std::vector<std::u16string> inside(components.begin() + 1, components.end());
    // Each attempt works on a copy, which keeps the device path already set and leaves `out`
    // untouched if the attempt fails.
    ResolvedPath own = *out;
    walk(phoneRoot / utf16ToUtf8(kWindows), inside, &own);
    if (!own.exists) {
      ResolvedPath fromImage = *out;
      std::filesystem::path imageWindows = imageRoot() / utf16ToUtf8(kWindows);
      walk(imageWindows, inside, &fromImage);
      if (fromImage.exists) {
        fromImage.volume = VolumeKind::Image;
        fromImage.volumeRoot = imageWindows;
        fromImage.readOnly = true;
        *out = fromImage;
        return ERROR_SUCCESS;
      }
    }
    // Reached when the device has its own copy or neither place has the file, so a new file is
    // created in phone memory and from then on hides one of that name in the image.
    base = phoneRoot / utf16ToUtf8(kWindows);
    rest = std::move(inside);
  } else {
    base = phoneRoot;
    rest = components;
  }

  // For the image the bound is the application's folder, not the whole image root.
  out->volumeRoot = out->volume == VolumeKind::Image ? base : volumeHostRoot(out->volume);
  if (rest.empty()) {
    out->host = base;
    out->exists = isDirectory(base);
    out->parentExists = true;
  } else {
    std::u16string keepName = out->name;
    walk(base, rest, out);
    if (rest.empty()) out->name = keepName;
  }

  // The installed software is trusted; anything the device can write must not lead out of its volume.
  if (out->volume != VolumeKind::Image) {
    // Both sides are resolved, since the volume's root may itself lie behind a link. A link on the
    // card that points to /etc resolves outside the card's folder and is refused, and so is a path
    // that cannot be resolved.
    std::filesystem::path bound = canonicalOf(out->volumeRoot);
    std::filesystem::path target = canonicalOf(out->host);
    if (bound.empty() || target.empty() || !isWithin(target, bound)) return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

// Gives a path for a missing file too; nullopt means that the resolver refused the path, and the
// reason is dropped.
std::optional<std::filesystem::path> hostPathFor(std::u16string_view devicePath) {
  ResolvedPath resolved;
  if (resolveDevicePath(devicePath, &resolved) != ERROR_SUCCESS) return std::nullopt;
  return resolved.host;
}

}  // namespace platform
