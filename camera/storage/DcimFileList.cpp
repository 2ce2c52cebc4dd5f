/*
 * Builds the list by scanning the numbered folders of each root into one record per folder that
 * holds matching files, then steps a cursor through it. Only the current folder has its numbers
 * and names in memory, so a step inside it is a table lookup, while crossing into another folder
 * scans that one. The position is carried along by each move instead of being counted anew, and
 * relies on m_total staying the sum of the folder counts. The disk is asked again before an entry
 * is answered, since files may vanish between calls.
 */
#include "DcimFileList.h"

#include <algorithm>

namespace {

// Writes `number` right-aligned into the four zeros at `offset`.
void writeNumber(std::u16string* text, size_t offset, uint32_t number) {
  // Fills from the last digit back, so 42 becomes 0042; digits above the fourth would be dropped.
  for (int i = 3; i >= 0; --i) {
    (*text)[offset + static_cast<size_t>(i)] = static_cast<WCHAR>(u'0' + number % 10);
    number /= 10;
  }
}

}  // namespace

void DcimFileList::clear() {
  m_folders.clear();
  m_currentFolder = 0;
  m_currentNumber = 0;
  m_currentPosition = 0;
  m_total = 0;
  std::fill(std::begin(m_presence), std::end(m_presence), false);
  for (std::u16string& name : m_names) name.clear();
}

void DcimFileList::refresh(const std::vector<DcimListRoot>& roots, uint32_t mediaFilter) {
  clear();
  m_mediaFilter = mediaFilter;
  std::vector<FolderRecord> found;
  for (const DcimListRoot& root : roots) {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((root.path + u"\\*" + kDcimFolderSuffix).c_str(), &data);
    // A root without a matching folder is passed over, so that the other roots still get listed.
    if (find == INVALID_HANDLE_VALUE) continue;
    std::vector<std::u16string> folders;
    do {
      data.cFileName[MAX_PATH - 1] = 0;
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && dcimFolderNumber(data.cFileName))
        folders.push_back(root.path + u"\\" + data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);

    for (const std::u16string& folder : folders) {
      FolderRecord record;
      record.path = folder;
      record.onCard = root.onCard;
      bool present[kDcimHighestNumber + 1] = {};
      bool any = false;
      scanDcimFolder(folder, mediaFilter, [&](const DcimFolderFile& file) {
        // A picture and a clip may share a number, as DSC_0007.jpg and MOV_0007.3gp do. They count
        // once, because the cursor stops once per number.
        if (!present[file.number]) {
          present[file.number] = true;
          ++record.count;
        }
        if (!any || file.number < record.lowest) record.lowest = file.number;
        if (!any || file.number > record.highest) record.highest = file.number;
        // Equal creation times go to the file visited later. The test of `any` lets the first file
        // set the fields, whose defaults of zero mean nothing yet.
        if (!any || CompareFileTime(&file.data->ftCreationTime, &record.newestTime) >= 0) {
          record.newestTime = file.data->ftCreationTime;
          record.newestNumber = file.number;
        }
        any = true;
      });
      if (!any) continue;
      // With the numbers 3, 5 and 9 and 5 the newest, the ordinal is 2.
      uint32_t ordinal = 0;
      for (uint32_t n = 1; n <= record.newestNumber; ++n)
        if (present[n]) ++ordinal;
      record.newestOrdinal = ordinal;
      // Oldest newest-file first; a record goes before the first one with a later time.
      auto later = std::find_if(found.begin(), found.end(), [&](const FolderRecord& other) {
        return CompareFileTime(&other.newestTime, &record.newestTime) > 0;
      });
      found.insert(later, std::move(record));
    }
  }

  m_folders = std::move(found);
  for (const FolderRecord& record : m_folders) m_total += record.count;
  if (!m_folders.empty()) {
    m_currentFolder = m_folders.size() - 1;
    const FolderRecord& newest = m_folders.back();
    m_currentNumber = newest.newestNumber;
    // With 10 files in all, 3 of them in the last folder and the newest ranked second there, the
    // position is 10 - 3 + 2 = 9. Files with higher numbers but earlier times still follow it.
    m_currentPosition = m_total - newest.count + newest.newestOrdinal;
    loadPresence(m_currentFolder);
  }
}

void DcimFileList::loadPresence(size_t folderIndex) {
  std::fill(std::begin(m_presence), std::end(m_presence), false);
  for (std::u16string& name : m_names) name.clear();
  if (folderIndex >= m_folders.size()) return;
  // A failed scan just leaves the table empty; moveNext and movePrevious then fall back on the
  // bounds in the folder's record.
  scanDcimFolder(m_folders[folderIndex].path, m_mediaFilter, [&](const DcimFolderFile& file) {
    // The first file of a number is the one a search of the number would find first.
    if (!m_presence[file.number]) m_names[file.number] = file.data->cFileName;
    m_presence[file.number] = true;
  });
}

uint32_t DcimFileList::lowestPresent() const {
  for (uint32_t n = kDcimLowestNumber; n <= kDcimHighestNumber; ++n)
    if (m_presence[n]) return n;
  return 0;
}

uint32_t DcimFileList::highestPresent() const {
  for (uint32_t n = kDcimHighestNumber; n >= kDcimLowestNumber; --n)
    if (m_presence[n]) return n;
  return 0;
}

// Tries the remembered name first and searches the folder by number only if that fails. A null
// entry still gets the check, without the copy.
bool DcimFileList::fillEntry(DcimCursorEntry* entry) {
  if (m_folders.empty() || m_total == 0 || m_currentFolder >= m_folders.size()) return false;
  const FolderRecord& record = m_folders[m_currentFolder];
  // The name the folder's scan found, while that file is still there.
  if (m_currentNumber <= kDcimHighestNumber && !m_names[m_currentNumber].empty()) {
    const std::u16string& name = m_names[m_currentNumber];
    std::u16string full = record.path + u"\\" + name;
    uint32_t kind = 0;
    uint32_t number = 0;
    DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        parseDcimMediaName(name.c_str(), m_mediaFilter, &kind, &number) && number == m_currentNumber) {
      // The entry's buffer also needs room for the terminating null, so a path of MAX_PATH
      // characters is already too long.
      if (full.size() >= MAX_PATH) return false;
      if (entry) {
        std::copy(full.begin(), full.end(), entry->path);
        entry->path[full.size()] = 0;
        entry->kind = kind;
        entry->onCard = record.onCard;
        entry->position = m_currentPosition;
        entry->total = m_total;
      }
      return true;
    }
    // The remembered name is stale; forgetting it sends later calls straight to the search.
    m_names[m_currentNumber].clear();
  }
  std::u16string pattern = record.path + u"\\????0000.???";
  writeNumber(&pattern, record.path.size() + 5, m_currentNumber);
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool matched = false;
  do {
    data.cFileName[MAX_PATH - 1] = 0;
    uint32_t kind = 0;
    uint32_t number = 0;
    // The pattern also lets foreign names through, so the parser has the last word.
    if (!parseDcimMediaName(data.cFileName, m_mediaFilter, &kind, &number)) continue;
    std::u16string full = record.path + u"\\" + data.cFileName;
    if (full.size() >= MAX_PATH) break;
    if (entry) {
      std::copy(full.begin(), full.end(), entry->path);
      entry->path[full.size()] = 0;
      entry->kind = kind;
      entry->onCard = record.onCard;
      entry->position = m_currentPosition;
      entry->total = m_total;
    }
    matched = true;
    break;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return matched;
}

DcimResult DcimFileList::current(DcimCursorEntry* entry) {
  if (entry) *entry = DcimCursorEntry{};
  if (m_folders.empty() || m_total == 0) return DCIM_NOT_FOUND;
  return fillEntry(entry) ? DCIM_OK : DCIM_NOT_FOUND;
}

void DcimFileList::moveNext() {
  for (uint32_t n = m_currentNumber + 1; n <= kDcimHighestNumber; ++n) {
    if (m_presence[n]) {
      m_currentNumber = n;
      ++m_currentPosition;
      return;
    }
  }
  // The lowest number of the next folder directly follows the highest of this one, so the position
  // grows by one here too. Past the last folder both start over.
  if (m_currentFolder + 1 < m_folders.size()) {
    ++m_currentFolder;
    ++m_currentPosition;
  } else {
    m_currentFolder = 0;
    m_currentPosition = 1;
  }
  loadPresence(m_currentFolder);
  uint32_t lowest = lowestPresent();
  m_currentNumber = lowest ? lowest : m_folders[m_currentFolder].lowest;
}

void DcimFileList::movePrevious() {
  // The test runs before the decrement: from 3 the loop looks at 2 and 1, and from 1 or 0 at
  // nothing.
  for (uint32_t n = m_currentNumber; n-- > 1;) {
    if (m_presence[n]) {
      m_currentNumber = n;
      --m_currentPosition;
      return;
    }
  }
  if (m_currentFolder > 0) {
    --m_currentFolder;
    --m_currentPosition;
  } else {
    m_currentFolder = m_folders.size() - 1;
    m_currentPosition = m_total;
  }
  loadPresence(m_currentFolder);
  uint32_t highest = highestPresent();
  m_currentNumber = highest ? highest : m_folders[m_currentFolder].highest;
}

DcimResult DcimFileList::next(DcimCursorEntry* entry) {
  if (entry) *entry = DcimCursorEntry{};
  if (m_folders.empty() || m_total == 0) return DCIM_NOT_FOUND;
  // The move stands even if the file reached has gone, so the following call carries on beyond it.
  moveNext();
  return fillEntry(entry) ? DCIM_OK : DCIM_NOT_FOUND;
}

DcimResult DcimFileList::previous(DcimCursorEntry* entry) {
  if (entry) *entry = DcimCursorEntry{};
  if (m_folders.empty() || m_total == 0) return DCIM_NOT_FOUND;
  movePrevious();
  return fillEntry(entry) ? DCIM_OK : DCIM_NOT_FOUND;
}

// Takes the deletion on trust and lowers the counts, so it must be called once per deleted file,
// while the cursor still stands on it.
DcimResult DcimFileList::afterDelete(DcimCursorEntry* entry) {
  if (entry) *entry = DcimCursorEntry{};
  if (m_folders.empty() || m_total == 0) return DCIM_NOT_FOUND;
  if (m_total == 1) {
    clear();
    return DCIM_NOT_FOUND;
  }
  FolderRecord& record = m_folders[m_currentFolder];
  m_presence[m_currentNumber] = false;
  bool wasFirst = m_currentPosition <= 1;
  --m_total;
  if (record.count > 0) --record.count;
  // Other folders remain at this point, because m_total is still above zero. The erase invalidates
  // `record`, which is not used afterwards.
  if (record.count == 0) {
    // The folder is empty now: drop it, and step to the neighbouring folder.
    m_folders.erase(m_folders.begin() + static_cast<std::ptrdiff_t>(m_currentFolder));
    // The erase has shifted the following folder into index 0, so its lowest number becomes the
    // first file.
    if (wasFirst || m_currentFolder == 0) {
      m_currentFolder = 0;
      m_currentPosition = 1;
      loadPresence(0);
      m_currentNumber = lowestPresent();
    } else {
      --m_currentFolder;
      m_currentPosition -= 1;
      loadPresence(m_currentFolder);
      if (uint32_t highest = highestPresent()) m_currentNumber = highest;
    }
    return fillEntry(entry) ? DCIM_OK : DCIM_NOT_FOUND;
  }
  if (wasFirst) {
    // The first file went: its successor is now the first.
    for (uint32_t n = m_currentNumber + 1; n <= kDcimHighestNumber; ++n)
      if (m_presence[n]) {
        m_currentNumber = n;
        break;
      }
    // The position stays 1, as the successor has moved up into the gap.
    m_currentPosition = 1;
  } else {
    bool moved = false;
    for (uint32_t n = m_currentNumber; n-- > 1;)
      if (m_presence[n]) {
        m_currentNumber = n;
        moved = true;
        break;
      }
    // If position 4 was deleted and opened the second folder, the cursor lands on position 3, the
    // end of the first.
    if (!moved) {
      // The first file of this folder went: the previous one is the last of the folder before.
      uint32_t position = m_currentPosition;
      movePrevious();
      m_currentPosition = position - 1;
    } else {
      --m_currentPosition;
    }
  }
  return fillEntry(entry) ? DCIM_OK : DCIM_NOT_FOUND;
}
