// The phone's media panel: another program of the device that keeps an index of the pictures and clips in the
// DCF folders of phone memory and memory card, and answers the camera's requests for it.
//
// It runs on a thread of its own with a hidden window of class "TaveloGALWindow" and a process id of its own,
// and keeps its index in SQLite in the device folder ("<device>/mediapanel.db").
//
// Protocol (window messages to the panel's window):
//   1301 WM_GAL_DB_REQUEST_MIXED, wParam = the asking window: the panel brings its index up to date with the
//        folders and sends that window WM_COPYDATA with dwData 0x43CA and N entries of 8 bytes, {u32 hash,
//        u32 address of the file's record}, wParam = the panel's window. The entries follow the volumes (phone
//        memory, then the card), then the folders, then the file numbers. A database that cannot be used is
//        reported with 1315 instead of a reply.
//   WM_COPYDATA with dwData 0x4366 and a full path with its NUL: deletes that file (with a clip's ".thm"), if it
//        is one the index holds; answers 1 when it was deleted.
// Notifications, posted (never sent) to the window that asked last, wParam = the panel's window: 1295 a file
// came, 1298 a file went, 1296 a list request is done, 1305 a delete request is done, 1318 a file could not be
// deleted, 1315 the database failed.
//
// Records and how the camera reads them. Each indexed file has a 592-byte record in one block of the panel's
// memory: the full path (UTF-16, NUL-terminated, fewer than 260 characters) at 0, the media type at 584 (4
// picture, 0x4000 clip) and the record's hash at 588. An entry's address is the panel's 32-bit address of its
// record: the block is shared with platform::shareProgramMemory at kRecordBase, so another program reads it with
// OpenProcess(the panel's process id) and ReadProcessMemory, which copies only from inside the block and fails
// cleanly for any other address or length. The panel changes records only through updateProgramMemory, so a
// reader sees a record whole. A record that is given up has its hash cleared and its path emptied, and every new
// record gets a hash never used before, so an entry from an older reply no longer matches its record: the reader
// compares the entry's hash with the record's and, for a match, reads a path that is whole.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

namespace mediapanel {

constexpr DWORD kProcessId = 0x6A11;
constexpr uint32_t kRecordBase = 0x01000000;
constexpr size_t kRecordSize = 592;
constexpr size_t kMaxRecords = 8192;
constexpr UINT kRequestList = 1301;
constexpr UINT kNoticeAdded = 1295;
constexpr UINT kNoticeRemoved = 1298;
constexpr UINT kNoticeListDone = 1296;
constexpr UINT kNoticeDeleteDone = 1305;
constexpr UINT kNoticeDeleteFailed = 1318;
constexpr UINT kNoticeDatabaseError = 1315;
constexpr ULONG_PTR kListReplyTag = 0x43CA;
constexpr ULONG_PTR kDeleteRequestTag = 0x4366;
constexpr uint32_t kTypePicture = 4;
constexpr uint32_t kTypeClip = 0x4000;

struct IndexedFile {
  std::u16string path;
  uint32_t type = kTypePicture;
  uint32_t slot = 0;
  uint32_t hash = 0;
};

class MediaPanel {
 public:
  // `database`: the SQLite file of the index.
  explicit MediaPanel(std::filesystem::path database);
  ~MediaPanel();
  MediaPanel(const MediaPanel&) = delete;
  MediaPanel& operator=(const MediaPanel&) = delete;

  // Opens the window on the panel's thread; false when it could not be made.
  bool start();
  void stop();
  HWND window() const { return m_window.load(); }

  // The index in the order of a reply (the panel's thread keeps it; this reads the database).
  std::vector<IndexedFile> indexed();

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void run(std::shared_ptr<std::atomic<int>> started);
  bool openDatabase();
  bool rescan(HWND notify);
  void answerList(HWND asking);
  LRESULT deleteRequest(HWND asking, const COPYDATASTRUCT* request);
  bool writeRecord(uint32_t slot, const std::u16string& path, uint32_t type, uint32_t hash);
  void clearRecord(uint32_t slot);
  uint32_t freeSlot();
  void post(HWND target, UINT message);
  std::vector<IndexedFile> query();

  std::filesystem::path m_databasePath;
  sqlite3* m_database = nullptr;
  std::vector<unsigned char> m_records;
  std::vector<bool> m_slotUsed;
  uint32_t m_nextHash = 1;
  bool m_shared = false;
  std::atomic<HWND> m_window{nullptr};
  HWND m_lastAsking = nullptr;
  std::thread m_thread;
};

// The panel of the running device, started by the host when the device value "mediapanel" is "on".
void startForDevice();

}  // namespace mediapanel
