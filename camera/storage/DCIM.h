// Where every picture and clip is written and under which name: the DCF folders NNNTAVLO (100 to 999) with
// DSC_nnnn.jpg and MOV_nnnn.3gp (1 to 1000, one number space per folder), on phone memory or on the storage card.
// Also free space and capacity, the card's comings and goings, deletion, file information and, when the phone's
// media database is not there, a list of the captured files of its own with a cursor.
//
// The counters are the next number to try; every name is probed on the disk before it is handed out, so a
// counter that lags behind the disk (after a crash, say) never gives out the name of an existing file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DcimFileList.h"
#include "DcimResult.h"
#include "StorageListener.h"
#include "runtime/EventManager.h"
#include "runtime/Mutex.h"

// What getFileInfo tells about a file. A date or time text that could not be formatted is null.
struct DcimFileInfo {
  DWORD sizeKB = 0;
  const WCHAR* dateText = nullptr;  // points into dateBuffer, or null
  const WCHAR* timeText = nullptr;  // points into timeBuffer, or null
  uint32_t kind = DCIM_KIND_OTHER;
  bool onCard = false;
  WCHAR dateBuffer[256] = {};
  WCHAR timeBuffer[256] = {};
};

class DCIM : public EventListener {
 public:
  static constexpr int32_t kFirstFile = 1;
  static constexpr int32_t kLastFile = 1000;
  static constexpr int32_t kFirstFolder = 100;
  static constexpr int32_t kLastFolder = 999;
  static constexpr int32_t kDefaultReserveKB = 500;
  static constexpr int32_t kBootReserveKB = 3000;

  static void create();
  static DCIM* instance();
  static void destroy();

  void onEvent(HANDLE handle) override;

  // Ignored unless positive.
  void setReserve(int32_t kilobytes);
  // Null, empty, "." or "..", or a name with a path separator, a drive colon or a wildcard restores "Camera".
  void setCameraFolderName(const WCHAR* name);
  const WCHAR* cameraFolderName() const { return m_cameraFolder.c_str(); }

  // The events the application object sets when the platform reports a card arriving or going.
  HANDLE cardInsertedEvent() const { return m_cardInsertedEvent; }
  HANDLE cardRemovedEvent() const { return m_cardRemovedEvent; }

  DcimResult setFileNumber(int32_t value, uint32_t storage, uint32_t kind);
  DcimResult setFolderNumber(int32_t value, uint32_t storage, uint32_t kind);
  int32_t getFileNumber(uint32_t storage, uint32_t kind) const;
  int32_t getFolderNumber(uint32_t storage, uint32_t kind) const;
  void resetNumbers();

  // The counters as the settings keep them: file counter in the low 16 bits, folder counter in the high ones.
  // Restored at boot from PROPERTY_INTERNAL_DCIM_NUM_PHOTOS, ..._VIDEOS and PROPERTY_EXTERNAL_DCIM_NUM; written
  // back at shutdown. A stored value out of range leaves that counter as it was.
  void restoreCounters();
  void saveCounters();

  DcimResult setStorage(uint32_t storage);
  uint32_t getStorage() const { return m_storage; }
  DcimResult isCardPresent(uint32_t storage);
  // The first mounted card whose name begins with the configured card folder name (case-sensitive prefix).
  DcimResult findCard(std::u16string* name);

  // Storage 0: the camera folder name, or with `full` the picture (kind 0) or clip root followed by it.
  // Storage 1: "DCIM", or with `full` "\<card>\DCIM" for the mounted card.
  DcimResult getDirectory(uint32_t storage, uint32_t kind, bool full, std::u16string* path);

  // The full path of the next picture (kind 0) or clip (kind 1); `path` holds MAX_PATH characters. A path that
  // would not fit answers DCIM_OUT_OF_MEMORY.
  DcimResult getNextFileName(uint32_t kind, WCHAR* path, size_t capacity);

  // While a capture request of another program names a directory and a file name, getNextFileName answers
  // that directory and name, and touches no counter. Null for either clears it. A file name that is empty,
  // "." or "..", or holds a separator, a colon, a wildcard, a quotation mark, '<', '>', '|' or a control
  // character is refused: getNextFileName then answers DCIM_INVALID_ARGUMENT.
  void setCaptureRequestName(const WCHAR* directory, const WCHAR* fileName);

  DcimResult getFreeKB(uint32_t storage, uint32_t* kilobytes);
  DcimResult getUsedPercent(uint32_t storage, uint32_t* percent);
  // Mode 0: pictures left at `kilobytesPerItem` each. Mode 1: seconds of recording left at `kilobytesPerItem`
  // per second (below 6 answers 0).
  DcimResult getCapacity(uint32_t mode, uint32_t storage, int32_t kilobytesPerItem, uint32_t* count);
  DcimResult getCapacity(uint32_t mode, int32_t kilobytesPerItem, uint32_t* count);
  // Pictures that still fit with the current picture settings.
  bool estimatePhotosLeft(uint32_t* count);
  // The estimated size of one picture in kilobytes (0 for an index outside the table).
  static int32_t estimatedPictureKB(uint32_t sizeIndex, uint32_t quality, bool widescreen);

  // Deletes a picture or a clip with its ".thm" thumbnail. A file already gone counts as deleted.
  bool deleteMediaFile(const WCHAR* path);
  bool getFileInfo(const WCHAR* path, DcimFileInfo* info);

  void addStorageListener(StorageListener* listener);
  void removeStorageListener(StorageListener* listener);

  // The fallback list: media 0 pictures, 1 clips, 2 both; storage 0 phone, 1 card, 2 both.
  DcimResult refreshFileList(uint32_t mediaFilter, uint32_t storageFilter, uint32_t* total);
  DcimResult getCurrentFile(DcimCursorEntry* entry) { return m_fileList.current(entry); }
  DcimResult nextFile(DcimCursorEntry* entry) { return m_fileList.next(entry); }
  DcimResult previousFile(DcimCursorEntry* entry) { return m_fileList.previous(entry); }
  // After the current file was deleted: the neighbour (the previous one, or the next when the first went).
  DcimResult afterDelete(DcimCursorEntry* entry) { return m_fileList.afterDelete(entry); }
  const std::vector<FolderRecord>& folderRecords() const { return m_fileList.folders(); }

  // A name is one of ours: 12 characters, "DSC_nnnn.jpg" or "MOV_nnnn.3gp" (case-insensitive); the filter takes
  // pictures (0), clips (1) or both (2).
  static bool parseMediaName(const WCHAR* name, uint32_t filter, uint32_t* kind, uint32_t* number);

  // Pictures are written first into a hidden folder of the camera on the same volume as their final name, and
  // renamed into place when complete. These give that folder for a final path, and clear it of leftovers.
  DcimResult getSaveFolder(const WCHAR* finalPath, std::u16string* folder);
  void cleanSaveFolders();
  // Removes the files of one hidden save folder.
  void cleanSaveFolder(const std::u16string& folder);
  static constexpr const WCHAR* kSaveFolderName = u".incoming";

 private:
  DCIM();
  ~DCIM() override;

  struct Counters {
    int32_t* file;
    int32_t* folder;
  };
  bool countersFor(uint32_t storage, uint32_t kind, Counters* counters);
  DcimResult parentFolder(uint32_t storage, uint32_t kind, std::u16string* parent);
  DcimResult ensureDirectory(const std::u16string& parent, const std::u16string& child);
  DcimResult probeNumber(const std::u16string& folder, int32_t number);
  DcimResult findFreeInFolder(const std::u16string& folder, int32_t* counter);
  DcimResult spaceOn(uint32_t storage, bool onDcimFolder, uint64_t* freeKB, uint64_t* totalKB);
  void readCardFolderName();
  void notifyListeners(BOOL inserted);


  static DCIM* s_instance;

  Mutex m_listenerLock;
  int32_t m_reserveKB = kDefaultReserveKB;
  HANDLE m_cardInsertedEvent = nullptr;
  HANDLE m_cardRemovedEvent = nullptr;
  std::vector<StorageListener*> m_listeners;
  // The phone memory folder the last name was given in, known to be there then; empty when none.
  std::u16string m_lastNameFolder;
  std::u16string m_phonePictureRoot;  // ends with '\'
  std::u16string m_phoneClipRoot;
  std::u16string m_cameraFolder;
  uint32_t m_storage = DCIM_STORAGE_PHONE;
  int32_t m_phonePictureFile = kFirstFile;
  int32_t m_phoneClipFile = kFirstFile;
  int32_t m_cardFile = kFirstFile;
  int32_t m_phonePictureFolder = kFirstFolder;
  int32_t m_phoneClipFolder = kFirstFolder;
  int32_t m_cardFolder = kFirstFolder;

  DcimFileList m_fileList;

  std::u16string m_cardFolderName;

  std::u16string m_requestDirectory;
  std::u16string m_requestFileName;
  bool m_requestNameRefused = false;
};
