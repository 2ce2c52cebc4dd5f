/*
 * Implements file searches as snapshots. findFirst resolves the folder, gathers its host entries
 * and those merged in from elsewhere, sorts them, filters them by the pattern and keeps the
 * finished records in a FindObject behind a handle. The opening call hands out the first record
 * itself, and findNext steps through the rest, so later changes on disk do not show in a running
 * search. The flash card search uses the same object and the same findNext.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "files/FileInfo.h"
#include "files/Paths.h"
#include "files/Wildcard.h"
#include "internal/KernelObject.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/wstring.h"

namespace platform {
namespace {

// A search's results, taken when it starts and handed out one by one.
class FindObject : public KernelObject {
 public:
  explicit FindObject(std::vector<WIN32_FIND_DATAW> entries) : m_entries(std::move(entries)) {}
  const char* kindName() const override { return "find"; }

  // The lock lets threads share a search without getting the same record twice. At the end *data
  // is left as it was, and further calls keep returning false.
  bool next(WIN32_FIND_DATAW* data) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_next >= m_entries.size()) return false;
    *data = m_entries[m_next++];
    return true;
  }

 private:
  std::mutex m_mutex;
  std::vector<WIN32_FIND_DATAW> m_entries;
  size_t m_next = 0;
};

// One candidate before filtering: the name shown to the device and the host path its data comes
// from. The two need not match, as with the card folder in the root.
struct Entry {
  std::u16string name;
  std::filesystem::path host;
  bool readOnly;
  DWORD extraAttributes;
};

// Keeps a name from being listed twice. The entry added first wins, so the order in which sources
// are added sets their priority.
bool listed(const std::vector<Entry>& entries, std::u16string_view name) {
  return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return sameName(e.name, name); });
}

// Entries of a host folder; links that lead out of `bound` are left out, so a search shows nothing the
// device could not open.
void addFolder(const std::filesystem::path& folder, const std::filesystem::path& bound, bool readOnly,
               std::vector<Entry>* entries) {
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened adds nothing; it does not make the search fail with an error of
  // its own.
  if (!dir) return;
  std::error_code error;
  std::filesystem::path canonicalBound = std::filesystem::weakly_canonical(bound, error);
  while (dirent* item = ::readdir(dir)) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    std::filesystem::path host = folder / name;
    if (!readOnly && item->d_type == DT_LNK) {
      std::filesystem::path target = std::filesystem::weakly_canonical(host, error);
      if (error) continue;
      // Compares whole path components: the target is inside only if all of canonicalBound was
      // matched. For a bound of /a/card, /a/card/x is kept and /a/card2 is left out, which a plain
      // string prefix test would let through.
      auto [boundEnd, unused] = std::mismatch(canonicalBound.begin(), canonicalBound.end(), target.begin(), target.end());
      if (boundEnd != canonicalBound.end()) continue;
    }
    std::u16string deviceName = utf8ToUtf16(name);
    // Names of MAX_PATH units or more would leave no room for the terminator in the find record.
    if (deviceName.size() >= MAX_PATH || listed(*entries, deviceName)) continue;
    entries->push_back({deviceName, host, readOnly, 0});
  }
  ::closedir(dir);
}

DWORD findFirst(LPCWSTR fileName, WIN32_FIND_DATAW* data, HANDLE* handle) {
  if (!fileName || !data) return ERROR_INVALID_PARAMETER;
  std::u16string_view text(fileName);
  // Only the last component is a pattern: \Windows\*.exe searches \Windows for *.exe. Without a
  // separator, or with only a leading one, the folder part is empty and the root is searched. A
  // trailing separator leaves no pattern and is an error.
  size_t slash = text.find_last_of(u"\\/");
  std::u16string_view folderPart = slash == std::u16string_view::npos ? std::u16string_view() : text.substr(0, slash);
  std::u16string_view pattern = slash == std::u16string_view::npos ? text : text.substr(slash + 1);
  if (pattern.empty()) return ERROR_INVALID_NAME;
  // The wildcards * and ? are not refused here, because this is a pattern and not a plain name.
  for (char16_t c : pattern)
    if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|') return ERROR_INVALID_NAME;

  ResolvedPath folder;
  if (DWORD error = resolveDevicePath(folderPart.empty() ? std::u16string_view(u"\\") : folderPart, &folder))
    return error;
  struct stat info;
  if (!folder.exists || ::stat(folder.host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return ERROR_PATH_NOT_FOUND;

  std::vector<Entry> entries;
  addFolder(folder.host, folder.volumeRoot, folder.readOnly, &entries);
  if (folder.isRoot) {
    // The card's host folder lies under its own volume root, so it is added to the root listing by
    // hand, marked with FILE_ATTRIBUTE_TEMPORARY.
    if (cardPresent()) {
      std::u16string card = cardFolderName();
      if (!listed(entries, card))
        entries.push_back({card, volumeHostRoot(VolumeKind::StorageCard), false, FILE_ATTRIBUTE_TEMPORARY});
    }
  } else if (folder.volume == VolumeKind::PhoneMemory && sameName(folder.devicePath, u"\\Program Files")) {
    // Folders of the read-only image are merged into the phone's own here and for \Windows. Host
    // entries were added first, so they hide image entries of the same name.
    std::filesystem::path installed = imageRoot() / "Program Files" / "TaveloCamera";
    if (std::filesystem::is_directory(installed) && !listed(entries, u"TaveloCamera"))
      entries.push_back({u"TaveloCamera", installed, true, 0});
  } else if (folder.volume == VolumeKind::PhoneMemory && sameName(folder.devicePath, u"\\Windows")) {
    addFolder(imageRoot() / "Windows", imageRoot() / "Windows", true, &entries);
  }

  std::vector<WIN32_FIND_DATAW> results;
  // readdir promises no order, so sorting on lowercased copies makes results repeatable and
  // independent of case.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    std::u16string x = a.name, y = b.name;
    for (char16_t& c : x) c = w16lower(c);
    for (char16_t& c : y) c = w16lower(c);
    return x < y;
  });
  for (const Entry& entry : entries) {
    if (!matchesWildcard(pattern, entry.name)) continue;
    WIN32_FIND_DATAW found;
    // An entry that cannot be described is dropped and the search goes on.
    if (!fillFindData(entry.host, entry.name, entry.readOnly, &found)) continue;
    found.dwFileAttributes |= entry.extraAttributes;
    results.push_back(found);
  }
  // Past this point there is at least one record, so the next call below cannot fail and its
  // result is not checked.
  if (results.empty()) return ERROR_NO_MORE_FILES;
  auto find = std::make_shared<FindObject>(std::move(results));
  find->next(data);
  *handle = insertHandle(find);
  return ERROR_SUCCESS;
}

DWORD findFirstFlashCard(WIN32_FIND_DATAW* data, HANDLE* handle) {
  if (!data) return ERROR_INVALID_PARAMETER;
  if (!cardPresent()) return ERROR_NO_MORE_FILES;
  std::filesystem::path root = volumeHostRoot(VolumeKind::StorageCard);
  std::error_code ignored;
  // The folder is created so that there is something to describe; if that fails, fillFindData
  // decides the outcome.
  std::filesystem::create_directories(root, ignored);
  WIN32_FIND_DATAW card;
  if (!fillFindData(root, cardFolderName(), false, &card)) return ERROR_NO_MORE_FILES;
  card.dwFileAttributes |= FILE_ATTRIBUTE_TEMPORARY;
  *data = card;
  // The phone has one card slot: the search holds no further card.
  *handle = insertHandle(std::make_shared<FindObject>(std::vector<WIN32_FIND_DATAW>{}));
  return ERROR_SUCCESS;
}

DWORD findNext(HANDLE handle, WIN32_FIND_DATAW* data) {
  std::shared_ptr<FindObject> find = lookupHandleAs<FindObject>(handle);
  if (!find) return ERROR_INVALID_HANDLE;
  if (!data) return ERROR_INVALID_PARAMETER;
  return find->next(data) ? ERROR_SUCCESS : ERROR_NO_MORE_FILES;
}

}  // namespace
}  // namespace platform

using namespace platform;

PLATFORM_API HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = findFirst(fileName, findData, &handle);
  if (error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

PLATFORM_API BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW findData) {
  DWORD error = findNext(find, findData);
  if (error) SetLastError(error);
  return error == ERROR_SUCCESS;
}

PLATFORM_API BOOL FindClose(HANDLE find) {
  // The type check comes first, so a handle of another kind passed here is refused and stays open.
  // Handles from FindFirstFlashCard are FindObjects too and are closed here.
  if (!lookupHandleAs<FindObject>(find) || !removeHandle(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

PLATFORM_API HANDLE FindFirstFlashCard(LPWIN32_FIND_DATAW findData) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = findFirstFlashCard(findData, &handle);
  if (error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

PLATFORM_API BOOL FindNextFlashCard(HANDLE find, LPWIN32_FIND_DATAW findData) {
  // A handle from FindFirstFlashCard holds an empty list, so the first call already ends with
  // ERROR_NO_MORE_FILES.
  DWORD error = findNext(find, findData);
  if (error) SetLastError(error);
  return error == ERROR_SUCCESS;
}
