/*
 * Finds the host executable for a program's device path and splits command lines into program and
 * arguments. The path is normalised first, then the search goes from the device's own folders to
 * the image's, and the first regular file with execute permission wins. Host executables carry no
 * ".exe", so the ending is cut off before any name is compared.
 */
#include "shell/Programs.h"

#include <unistd.h>

#include <vector>

#include "files/Paths.h"
#include "platform/wstring.h"

namespace platform {
namespace {

bool isProgram(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// The entry of `folder` whose name equals `name` without case, if any.
std::optional<std::filesystem::path> findInFolder(const std::filesystem::path& folder, const std::u16string& name) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::u16string candidate = utf8ToUtf16(entry.path().filename().string());
    if (sameName(candidate, name) && isProgram(entry.path())) return entry.path();
  }
  return std::nullopt;
}

std::u16string withoutExe(std::u16string_view name) {
  // The ending is matched without case, so "tmail.EXE" gives "tmail". A name that is just ".exe"
  // is kept, as cutting it would leave nothing.
  if (name.size() > 4 && sameName(name.substr(name.size() - 4), u".exe")) return std::u16string(name.substr(0, name.size() - 4));
  return std::u16string(name);
}

}  // namespace

std::optional<std::filesystem::path> programHostPath(std::u16string_view devicePath) {
  if (devicePath.empty() || devicePath.size() > MAX_PATH) return std::nullopt;
  std::u16string path(devicePath);
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  size_t slash = path.rfind(u'\\');
  std::u16string folder = slash == std::u16string::npos ? std::u16string(u"\\Windows") : path.substr(0, slash);
  // A bare "tmail.exe" was given \Windows above. "\tmail.exe" has its only separator at 0, which
  // leaves an empty folder that stands for the root.
  if (folder.empty()) folder = u"\\";
  std::u16string name = withoutExe(slash == std::u16string::npos ? std::u16string_view(path)
                                                                  : std::u16string_view(path).substr(slash + 1));
  // Tested after the ending is cut, so "..exe", which has become ".", is refused too.
  if (name.empty() || name == u"." || name == u"..") return std::nullopt;

  // The device's own folders first (what is installed there), then the image's programs folder.
  if (auto host = hostPathFor(folder + u"\\" + name); host && isProgram(*host)) return host;
  // The exact name failed, so the folder's entries are compared without case.
  if (auto hostFolder = hostPathFor(folder)) {
    if (auto found = findInFolder(*hostFolder, name)) return found;
  }
  if (sameName(folder, u"\\Windows")) {
    if (auto found = findInFolder(imageRoot() / "Windows", name)) return found;
  }
  // The programs folder is searched by name alone, whatever folder the device path gave.
  if (auto found = findInFolder(imageRoot() / "bin", name)) return found;
  return std::nullopt;
}

void splitCommandLine(std::u16string_view line, std::u16string& program, std::u16string& arguments) {
  size_t start = 0;
  while (start < line.size() && line[start] == u' ') ++start;
  size_t end;
  if (start < line.size() && line[start] == u'"') {
    // The quotes are left out of the program: "\My App\a.exe" -x gives \My App\a.exe and -x.
    // Without a closing quote the rest of the line is the program and the arguments are empty.
    end = line.find(u'"', start + 1);
    program = std::u16string(line.substr(start + 1, end == std::u16string_view::npos ? std::u16string_view::npos : end - start - 1));
    end = end == std::u16string_view::npos ? line.size() : end + 1;
  } else {
    end = line.find(u' ', start);
    if (end == std::u16string_view::npos) end = line.size();
    program = std::u16string(line.substr(start, end - start));
  }
  while (end < line.size() && line[end] == u' ') ++end;
  // Just the spaces between program and arguments are skipped; those within or after the arguments
  // stay.
  arguments = std::u16string(line.substr(std::min(end, line.size())));
}

}  // namespace platform
