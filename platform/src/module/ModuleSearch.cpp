/*
 * Translates between the module names and device paths that programs use and the files on the
 * host. A lookup first drops hidden modules, then checks each path component, turns a code
 * module's name into that of a shared library, and searches candidate folders in order without
 * regard to case. The reverse direction strips the host root from a file and restores the .dll
 * name. Device paths use backslashes and begin with one; where the roots lie depends on the device
 * folder, the environment and the place of this library.
 */
#include "ModuleSearch.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "internal/Device.h"
#include "platform/device.h"
#include "platform/wstring.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

bool iequals(const std::u16string& a, const std::u16string& b) { return w16icmp(a.c_str(), b.c_str()) == 0; }

bool endsWithDll(const std::u16string& name) {
  // The length must exceed 4, so a bare ".dll" keeps its name instead of becoming empty.
  return name.size() > 4 && w16icmp(name.c_str() + name.size() - 4, u".dll") == 0;
}

std::u16string stripDll(const std::u16string& name) { return endsWithDll(name) ? name.substr(0, name.size() - 4) : name; }

// Accepts a part only if it names one entry in a folder: separators and ".." could otherwise step
// to another level of the host's file system.
bool isSafeComponent(const std::u16string& part) {
  if (part.empty() || part == u"." || part == u"..") return false;
  for (char16_t c : part) {
    if (c < 0x20 || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
        c == u'|' || c == u'\\')
      return false;
  }
  return true;
}

// Looks a relative path up below `root` the way the phone's file system does: case-insensitively, keeping the
// case on disk. Refuses a result that leaves the root through a link.
std::optional<fs::path> resolveCaseless(const fs::path& root, const std::vector<std::u16string>& parts) {
  std::error_code error;
  fs::path current = root;
  if (!fs::is_directory(current, error)) return std::nullopt;
  for (const std::u16string& part : parts) {
    // The exact spelling wins, which saves a directory scan and settles the choice when two
    // entries differ only in case.
    fs::path exact = current / utf16ToUtf8(part);
    if (fs::exists(exact, error)) {
      current = exact;
      continue;
    }
    std::optional<fs::path> match;
    // Without an exact match, the first entry equal but for case is taken, in whatever order the
    // directory lists them. An error ends the scan.
    for (fs::directory_iterator it(current, error), end; !error && it != end; it.increment(error)) {
      if (iequals(utf8ToUtf16(it->path().filename().string()), part)) {
        match = it->path();
        break;
      }
    }
    if (!match) return std::nullopt;
    current = *match;
  }
  fs::path canonicalRoot = fs::weakly_canonical(root, error);
  if (error) return std::nullopt;
  fs::path canonical = fs::weakly_canonical(current, error);
  if (error) return std::nullopt;
  // Paths are compared component by component, not as text, so /data/root2/x does not count as
  // lying below /data/root.
  auto [rootEnd, unused] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), canonical.begin(), canonical.end());
  if (rootEnd != canonicalRoot.end()) return std::nullopt;
  return current;
}

std::vector<std::u16string> splitDevicePath(const std::u16string& path) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    // Empty pieces are dropped, so the leading backslash and doubled ones leave no part:
    // "\Windows\\a.dll" gives "Windows" and "a.dll".
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::u16string fileNameFor(const std::u16string& name, ModuleFileKind kind) {
  // For code, "Foo.dll" and "Foo" both become "libFoo.so"; a data file keeps its name, extension
  // included.
  return kind == ModuleFileKind::Code ? u"lib" + stripDll(name) + u".so" : name;
}

// Which host folders a device path's first component lives in, most specific first.
std::vector<fs::path> rootsFor(const std::u16string& firstComponent) {
  fs::path deviceFiles = deviceRoot() / "root";
  if (iequals(firstComponent, u"Windows")) return {deviceFiles, ModuleSearch::imageRoot()};
  if (iequals(firstComponent, u"Program Files")) return {ModuleSearch::imageRoot(), deviceFiles};
  return {deviceFiles};
}

std::optional<std::u16string> relativeDevicePath(const fs::path& file, const fs::path& root) {
  std::error_code error;
  fs::path canonicalRoot = fs::weakly_canonical(root, error);
  if (error) return std::nullopt;
  fs::path canonical = fs::weakly_canonical(file, error);
  if (error) return std::nullopt;
  auto [rootEnd, fileAt] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), canonical.begin(), canonical.end());
  if (rootEnd != canonicalRoot.end()) return std::nullopt;
  std::u16string out;
  // The mismatch left fileAt at the first component after the root, so /d/root/Windows/a below
  // /d/root becomes "\Windows\a". A file equal to the root gives an empty string.
  for (; fileAt != canonical.end(); ++fileAt) out += u"\\" + utf8ToUtf16(fileAt->string());
  return out;
}

// The host changes the device's values from another process; the state file is read again when it changed
// since the last look.
void refreshDeviceValues() {
  static std::mutex s_mutex;
  static fs::file_time_type s_written;
  static uintmax_t s_size = 0;
  std::error_code error;
  fs::path file = deviceRoot() / "device.conf";
  fs::file_time_type written = fs::last_write_time(file, error);
  // If the state file can't be examined, the values already held stay in use.
  if (error) return;
  uintmax_t size = fs::file_size(file, error);
  {
    std::lock_guard<std::mutex> guard(s_mutex);
    // Size is compared as well as time, since two writes in quick succession can carry the same
    // timestamp.
    if (error || (written == s_written && size == s_size)) return;
    s_written = written;
    s_size = size;
  }
  // Runs after the guard's block has ended, so the mutex is not held during the reload.
  DeviceState::instance().reload();
}

}  // namespace

fs::path ModuleSearch::imageRoot() {
  // A non-empty variable decides. Otherwise the root is two levels above the library holding this
  // function, so /x/lib/libp.so gives /x, and the current folder is the last resort.
  if (const char* image = std::getenv("TAVELO_IMAGE_ROOT"); image && *image) return image;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleSearch::imageRoot), &info) && info.dli_fname) {
    std::error_code error;
    fs::path library = fs::weakly_canonical(info.dli_fname, error);
    if (!error) return library.parent_path().parent_path();
  }
  return fs::current_path();
}

std::vector<fs::path> ModuleSearch::moduleFolders() {
  fs::path image = imageRoot();
  // The order is the search order for bare names: a file in the device's own Windows folder hides
  // one of the same name in the image.
  return {deviceRoot() / "root" / "Windows", image / "Windows", image / "Program Files" / "TaveloCamera"};
}

std::u16string ModuleSearch::baseName(const std::u16string& name) {
  size_t slash = name.rfind(u'\\');
  return stripDll(slash == std::u16string::npos ? name : name.substr(slash + 1));
}

// Reads the device's current list, separated by commas with blanks around entries ignored. Folder,
// case and a .dll ending don't matter: "a.dll, B" hides "\Windows\A.dll" as well as "b". Empty
// entries match nothing.
bool ModuleSearch::isHidden(const std::u16string& name) {
  refreshDeviceValues();
  std::u16string base = baseName(name);
  std::u16string hidden = utf8ToUtf16(DeviceState::instance().value("modules.hidden"));
  size_t start = 0;
  while (start <= hidden.size()) {
    size_t end = hidden.find(u',', start);
    if (end == std::u16string::npos) end = hidden.size();
    std::u16string entry = hidden.substr(start, end - start);
    size_t first = entry.find_first_not_of(u' ');
    size_t last = entry.find_last_not_of(u' ');
    if (first != std::u16string::npos && iequals(stripDll(entry.substr(first, last - first + 1)), base)) return true;
    start = end + 1;
  }
  return false;
}

std::optional<fs::path> ModuleSearch::find(const std::u16string& name, ModuleFileKind kind) {
  // Hiding is applied before any folder is searched, so a hidden module looks the same to callers
  // as one that doesn't exist.
  if (name.empty() || isHidden(name)) return std::nullopt;
  if (name.find(u'\\') == std::u16string::npos) {
    if (!isSafeComponent(name)) return std::nullopt;
    for (const fs::path& folder : moduleFolders()) {
      if (auto file = resolveCaseless(folder, {fileNameFor(name, kind)})) return file;
    }
    return std::nullopt;
  }
  // A device path: only absolute paths name a file.
  if (name.front() != u'\\') return std::nullopt;
  std::vector<std::u16string> parts = splitDevicePath(name);
  if (parts.empty()) return std::nullopt;
  for (const std::u16string& part : parts) {
    if (!isSafeComponent(part)) return std::nullopt;
  }
  // Only the last part is a file name; the folders before it are looked up as given.
  parts.back() = fileNameFor(parts.back(), kind);
  for (const fs::path& root : rootsFor(parts.front())) {
    if (auto file = resolveCaseless(root, parts)) return file;
  }
  return std::nullopt;
}

// Undoes the translation made by find: libFoo.so below the device root in Windows becomes
// "\Windows\Foo.dll". The device root is tried before the image, and a file under neither is
// reported as if it were in \Windows.
std::u16string ModuleSearch::devicePath(const fs::path& hostFile, ModuleFileKind kind) {
  std::u16string path;
  if (auto onDevice = relativeDevicePath(hostFile, deviceRoot() / "root")) {
    path = *onDevice;
  } else if (auto inImage = relativeDevicePath(hostFile, imageRoot())) {
    path = *inImage;
  } else {
    path = u"\\Windows\\" + utf8ToUtf16(hostFile.filename().string());
  }
  if (kind == ModuleFileKind::Code) {
    size_t slash = path.rfind(u'\\');
    std::u16string file = path.substr(slash + 1);
    // "lib" and ".so" take 6 characters, so a longer name is needed for anything to remain between
    // them.
    if (file.size() > 6 && file.compare(0, 3, u"lib") == 0 && file.compare(file.size() - 3, 3, u".so") == 0) {
      file = file.substr(3, file.size() - 6) + u".dll";
    }
    path = path.substr(0, slash + 1) + file;
  }
  return path;
}

std::u16string ModuleSearch::programDevicePath() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return u"\\Windows\\program.exe";
  // Passed as data so that the program's file name is not rewritten as a library's would be.
  std::u16string path = devicePath(program, ModuleFileKind::Data);
  // Host programs usually have no extension; one that has keeps it, and the others gain .exe.
  if (fs::path(utf16ToUtf8(path.substr(path.rfind(u'\\') + 1))).extension().empty()) path += u".exe";
  return path;
}

}  // namespace platform
