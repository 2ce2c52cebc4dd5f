// The list of captured files the camera builds of its own when the phone's media database is not there: the
// numbered folders of the given roots, ordered by their newest file (oldest first), and a cursor over their
// files that starts on the newest file and wraps at both ends.
//
// Carries no lock: callers move the cursor from one thread at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DcimResult.h"
#include "DcimScan.h"

// One file of the list, as the cursor operations answer it.
struct DcimCursorEntry {
  WCHAR path[MAX_PATH] = {};
  uint32_t position = 0;  // 1-based, in the list's order (oldest folder first)
  uint32_t total = 0;
  bool onCard = false;
  uint32_t kind = DCIM_KIND_PICTURE;
};

// A folder of the list.
struct FolderRecord {
  std::u16string path;
  uint32_t count = 0;  // our files in it (distinct numbers)
  uint32_t lowest = 0;
  uint32_t highest = 0;
  bool onCard = false;
  uint32_t newestNumber = 0;
  uint32_t newestOrdinal = 0;  // 1-based rank of the newest file's number among the folder's numbers
  FILETIME newestTime = {};
};

// A folder whose numbered subfolders the list takes.
struct DcimListRoot {
  std::u16string path;
  bool onCard = false;
};

class DcimFileList {
 public:
  // Lists the files of the media filter (0 pictures, 1 clips, 2 both) in the roots' numbered folders.
  void refresh(const std::vector<DcimListRoot>& roots, uint32_t mediaFilter);
  void clear();
  uint32_t total() const { return m_total; }

  // Each answers DCIM_NOT_FOUND for an empty list or a current file that has gone from the disk.
  DcimResult current(DcimCursorEntry* entry);
  DcimResult next(DcimCursorEntry* entry);
  DcimResult previous(DcimCursorEntry* entry);
  // After the current file was deleted: the neighbour (the previous one, or the next when the first went).
  DcimResult afterDelete(DcimCursorEntry* entry);

  const std::vector<FolderRecord>& folders() const { return m_folders; }

 private:
  void loadPresence(size_t folderIndex);
  bool fillEntry(DcimCursorEntry* entry);
  uint32_t lowestPresent() const;
  uint32_t highestPresent() const;
  void moveNext();
  void movePrevious();

  uint32_t m_mediaFilter = kDcimFilterBoth;
  uint32_t m_currentNumber = 0;
  uint32_t m_total = 0;
  std::vector<FolderRecord> m_folders;
  size_t m_currentFolder = 0;
  uint32_t m_currentPosition = 0;
  bool m_presence[kDcimHighestNumber + 1] = {};
  // The current folder's file name of each present number, as its scan found it, so that a step names its file
  // without searching the folder again.
  std::vector<std::u16string> m_names = std::vector<std::u16string>(kDcimHighestNumber + 1);
};
