/*
 * Runs the panel as one thread that owns a hidden window, a SQLite index and a block of fixed-size
 * records. start() launches run(), which creates the window, shares the record block, opens the
 * database and then dispatches messages until stop() closes the window. A list request goes
 * through rescan(), which brings rows and records into line with the disk, and query(), whose row
 * order becomes the reply's order. A delete request is checked against the same index and also
 * ends in a rescan. m_database, the slots and the hash counter are touched on the panel's thread
 * alone, so they need no lock; other threads use window() and indexed().
 */
#include "MediaPanel.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/device.h"
#include "platform/journal.h"
#include "platform/programmemory.h"
#include "platform/screen.h"
#include "platform/wstring.h"

namespace mediapanel {
namespace {

constexpr const WCHAR* kClassName = u"TaveloGALWindow";
// Counts the terminating NUL, so the longest path a record can take has 259 characters.
constexpr size_t kPathChars = 260;
constexpr size_t kTypeOffset = 584;
constexpr size_t kHashOffset = 588;

// Folds ASCII letters only, which is also what SQLite's NOCASE does, so path comparisons here and
// in the table agree.
WCHAR lower(WCHAR c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c - u'A' + u'a') : c;
}

// Only the text is folded, so the suffix must be given in lower case: "A.JPG" matches ".jpg", but
// nothing matches ".JPG".
bool endsWith(const std::u16string& text, std::u16string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (lower(text[text.size() - suffix.size() + i]) != suffix[i]) return false;
  return true;
}

// A DCF folder: three digits and five more characters.
bool isDcfFolder(std::u16string_view name) {
  return name.size() == 8 && name[0] >= u'0' && name[0] <= u'9' && name[1] >= u'0' && name[1] <= u'9' &&
         name[2] >= u'0' && name[2] <= u'9';
}

// The number of a DCF file name (four letters, four digits), 0 for another name.
int fileNumber(std::u16string_view name) {
  // Twelve characters are four of prefix, four digits, a dot and a three-character extension.
  // "DSC_0002.jpg" gives 2 from positions 4 to 7; the prefix itself is not examined.
  if (name.size() < 12) return 0;
  int number = 0;
  for (size_t i = 4; i < 8; ++i) {
    if (name[i] < u'0' || name[i] > u'9') return 0;
    number = number * 10 + (name[i] - u'0');
  }
  return number;
}

// A folder that is missing or cannot be opened gives an empty list, so callers need not test for
// it first.
std::vector<std::u16string> subfolders(const std::u16string& folder) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((folder + u"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    data.cFileName[MAX_PATH - 1] = 0;
    std::u16string name(data.cFileName);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != u"." && name != u"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

// One file seen on disk. volume, folder and number are its sort keys in the table; type is
// kTypePicture or kTypeClip.
struct Found {
  std::u16string path;
  int volume = 0;
  std::u16string folder;
  int number = 0;
  uint32_t type = kTypePicture;
};

void scanDcfFolder(const std::u16string& folder, const std::u16string& name, int volume, std::vector<Found>* found) {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((folder + u"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    data.cFileName[MAX_PATH - 1] = 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::u16string file = folder + u"\\" + data.cFileName;
    // writeRecord() refuses paths of this length, so such a file is left out before it can reach
    // the index.
    if (file.size() >= kPathChars) continue;
    // The extension alone decides the type; 0 marks a file that is not indexed, such as a clip's
    // ".thm".
    uint32_t type = endsWith(file, u".jpg") ? kTypePicture : endsWith(file, u".3gp") ? kTypeClip : 0;
    if (!type) continue;
    found->push_back(Found{file, volume, name, fileNumber(data.cFileName), type});
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

// Every picture and clip of the device's DCF folders.
std::vector<Found> scanDevice() {
  std::vector<Found> found;
  // Both phone roots are scanned as volume 0 and keep only the DCF folder's name as a key.
  // Pictures and clips from equally named folders therefore interleave by file number in the list.
  for (int csidl : {CSIDL_MYPICTURES, CSIDL_MYVIDEO}) {
    WCHAR root[MAX_PATH] = {};
    if (!SHGetSpecialFolderPath(nullptr, root, csidl, FALSE)) continue;
    std::u16string base(root);
    for (const std::u16string& camera : subfolders(base))
      for (const std::u16string& folder : subfolders(base + u"\\" + camera))
        if (isDcfFolder(folder)) scanDcfFolder(base + u"\\" + camera + u"\\" + folder, folder, 0, &found);
  }
  WIN32_FIND_DATAW card{};
  // Card folders lie directly under DCIM, one level less than in phone memory. Volume 1 sorts them
  // behind everything from the phone.
  HANDLE cards = FindFirstFlashCard(&card);
  if (cards != INVALID_HANDLE_VALUE) {
    do {
      card.cFileName[MAX_PATH - 1] = 0;
      std::u16string dcim = u"\\" + std::u16string(card.cFileName) + u"\\DCIM";
      for (const std::u16string& folder : subfolders(dcim))
        if (isDcfFolder(folder)) scanDcfFolder(dcim + u"\\" + folder, folder, 1, &found);
    } while (FindNextFlashCard(cards, &card));
    FindClose(cards);
  }
  return found;
}

std::string utf8(const std::u16string& text) {
  return platform::utf16ToUtf8(text.c_str());
}

std::u16string utf16(const unsigned char* text) {
  return text ? platform::utf8ToUtf16(reinterpret_cast<const char*>(text)) : std::u16string();
}

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

// The record block gets its full size here, 592 * 8192 = 4849664 bytes, and must never be resized:
// run() shares the address of its data with other programs.
MediaPanel::MediaPanel(std::filesystem::path database)
    : m_databasePath(std::move(database)), m_records(kRecordSize * kMaxRecords, 0), m_slotUsed(kMaxRecords, false) {}

// The thread works on this object's members, and destroying a std::thread that is still joinable
// would end the process, so it has to be joined first.
MediaPanel::~MediaPanel() {
  stop();
}

bool MediaPanel::start() {
  if (m_thread.joinable()) return window() != nullptr;
  // 0 means still starting, 1 running, 2 no window. Shared ownership keeps the flag alive for
  // whichever of the two threads uses it last.
  auto started = std::make_shared<std::atomic<int>>(0);
  m_thread = std::thread([this, started] { run(started); });
  // Real time: the device's clock may be a test's manual one.
  while (started->load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return started->load() == 1;
}

void MediaPanel::stop() {
  if (!m_thread.joinable()) return;
  // Only posted: the window has to be destroyed by the thread that made it. The join then waits
  // until run() has closed the database, after which start() may be called again.
  if (HWND window = m_window.load()) PostMessageW(window, WM_CLOSE, 0, 0);
  m_thread.join();
}

void MediaPanel::run(std::shared_ptr<std::atomic<int>> started) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &MediaPanel::windowProc;
  windowClass.lpszClassName = kClassName;
  RegisterClassW(&windowClass);
  // A window's messages go to the thread that created it, so creating it here makes all requests
  // run on this thread.
  HWND window = CreateWindowExW(0, kClassName, u"Media panel", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!window) {
    started->store(2);
    return;
  }
  // windowProc() finds the panel through this value. Messages that arrive during creation find
  // null there and get the default handling.
  SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  platform::setWindowProcessId(window, kProcessId);
  m_shared = platform::shareProgramMemory(kProcessId, kRecordBase, m_records.data(), m_records.size());
  // The result is not needed here: without a database m_database stays null, the panel still
  // starts, and list requests are answered with kNoticeDatabaseError.
  openDatabase();
  // Published before the flag is set, so that window() is valid as soon as start() returns true.
  m_window = window;
  started->store(1);
  // No WM_QUIT is posted. The loop ends because GetMessageW returns -1 once WM_CLOSE has destroyed
  // the window it is asked about, and the test is for values above 0.
  MSG message;
  while (GetMessageW(&message, window, 0, 0) > 0) DispatchMessageW(&message);
  m_window = nullptr;
  if (m_shared) platform::unshareProgramMemory(kProcessId, kRecordBase);
  m_shared = false;
  if (m_database) sqlite3_close(m_database);
  m_database = nullptr;
}

LRESULT CALLBACK MediaPanel::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* panel = reinterpret_cast<MediaPanel*>(GetWindowLongPtrW(window, GWL_USERDATA));
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (!panel) return DefWindowProcW(window, message, wParam, lParam);
  return panel->handle(window, message, wParam, lParam);
}

LRESULT MediaPanel::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kRequestList:
      answerList(reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_COPYDATA: {
      const auto* request = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      // The sender gets deleteRequest()'s result as the return value of its SendMessageW; an
      // unknown tag gives 0.
      if (request && request->dwData == kDeleteRequestTag) return deleteRequest(reinterpret_cast<HWND>(wParam), request);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void MediaPanel::post(HWND target, UINT message) {
  // Posting keeps the panel from waiting on the receiver. A null or vanished target is skipped, so
  // callers pass on whatever window they have.
  if (target && IsWindow(target)) PostMessageW(target, message, reinterpret_cast<WPARAM>(m_window.load()), 0);
}

// ---- The index ----

bool MediaPanel::openDatabase() {
  if (sqlite3_open(m_databasePath.string().c_str(), &m_database) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, and it must still be closed. Every
    // failure here leaves m_database null, the state that query() and rescan() test for.
    if (m_database) sqlite3_close(m_database);
    m_database = nullptr;
    return false;
  }
  sqlite3_busy_timeout(m_database, 2000);
  // WAL lets the separate connection in indexed() read while a rescan is writing. NOCASE on the
  // key makes two spellings of a path that differ only in ASCII case the same row.
  bool ok = exec(m_database, "PRAGMA journal_mode=WAL") &&
            exec(m_database,
                 "CREATE TABLE IF NOT EXISTS media (path TEXT PRIMARY KEY COLLATE NOCASE, volume INTEGER, "
                 "folder TEXT, number INTEGER, type INTEGER, hash INTEGER)");
  if (!ok) {
    sqlite3_close(m_database);
    m_database = nullptr;
    return false;
  }
  // Hashes are never given twice, not even across runs of the panel.
  sqlite3_stmt* statement = nullptr;
  // Must run before the rows are reset below, or the maximum would be lost. A highest hash of 7
  // makes the next one 8; an empty table gives 1, because 0 is kept for "no record".
  if (sqlite3_prepare_v2(m_database, "SELECT COALESCE(MAX(hash), 0) FROM media", -1, &statement, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    m_nextHash = static_cast<uint32_t>(sqlite3_column_int64(statement, 0)) + 1;
  sqlite3_finalize(statement);
  // Records live in memory only: the rows of an earlier run get theirs at the next scan.
  exec(m_database, "UPDATE media SET hash = 0");
  return true;
}

// The ORDER BY sets the order of a list reply, and path settles ties between equal numbers. The
// result is empty without a database.
std::vector<IndexedFile> MediaPanel::query() {
  std::vector<IndexedFile> files;
  if (!m_database) return files;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(m_database, "SELECT path, type, hash FROM media ORDER BY volume, folder, number, path", -1,
                         &statement, nullptr) != SQLITE_OK)
    return files;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    IndexedFile file;
    file.path = utf16(sqlite3_column_text(statement, 0));
    file.type = static_cast<uint32_t>(sqlite3_column_int64(statement, 1));
    file.hash = static_cast<uint32_t>(sqlite3_column_int64(statement, 2));
    files.push_back(file);
  }
  sqlite3_finalize(statement);
  return files;
}

// Opens its own read-only connection, so it can be called from any thread and never touches
// m_database. hash stays 0 in these entries; a database that cannot be opened gives an empty list.
std::vector<IndexedFile> MediaPanel::indexed() {
  sqlite3* db = nullptr;
  std::vector<IndexedFile> files;
  if (sqlite3_open_v2(m_databasePath.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    if (db) sqlite3_close(db);
    return files;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT path, type FROM media ORDER BY volume, folder, number, path", -1, &statement,
                         nullptr) == SQLITE_OK)
    while (sqlite3_step(statement) == SQLITE_ROW) {
      IndexedFile file;
      file.path = utf16(sqlite3_column_text(statement, 0));
      file.type = static_cast<uint32_t>(sqlite3_column_int64(statement, 1));
      files.push_back(file);
    }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return files;
}

// Takes the lowest free slot, so a record given up earlier is reused first. UINT32_MAX means the
// block is full.
uint32_t MediaPanel::freeSlot() {
  for (uint32_t slot = 0; slot < kMaxRecords; ++slot)
    if (!m_slotUsed[slot]) return slot;
  return UINT32_MAX;
}

// Builds the whole record in a local buffer and hands it over in one update. Numbers are stored
// low byte first, so type 0x4000 becomes 00 40 00 00. The zeroed buffer supplies the path's NUL,
// which is why 260 characters are too many.
bool MediaPanel::writeRecord(uint32_t slot, const std::u16string& path, uint32_t type, uint32_t hash) {
  if (slot >= kMaxRecords || path.size() >= kPathChars) return false;
  unsigned char record[kRecordSize] = {};
  for (size_t i = 0; i < path.size(); ++i) {
    record[2 * i] = static_cast<unsigned char>(path[i] & 0xFF);
    record[2 * i + 1] = static_cast<unsigned char>(path[i] >> 8);
  }
  for (int i = 0; i < 4; ++i) {
    record[kTypeOffset + i] = static_cast<unsigned char>(type >> (8 * i));
    record[kHashOffset + i] = static_cast<unsigned char>(hash >> (8 * i));
  }
  m_slotUsed[slot] = true;
  return platform::updateProgramMemory(kProcessId, kRecordBase, slot * kRecordSize, record, kRecordSize);
}

// An all-zero record has an empty path and hash 0. No entry in a reply carries hash 0, so an old
// entry cannot match it.
void MediaPanel::clearRecord(uint32_t slot) {
  if (slot >= kMaxRecords) return;
  unsigned char record[kRecordSize] = {};
  platform::updateProgramMemory(kProcessId, kRecordBase, slot * kRecordSize, record, kRecordSize);
  m_slotUsed[slot] = false;
}

// Compares disk and table, then works in a fixed order: delete the rows of files that went, free
// their records, and give records to files that have none. Freeing first lets new files reuse
// those slots in the same pass.
bool MediaPanel::rescan(HWND notify) {
  if (!m_database) return false;
  std::vector<Found> found = scanDevice();
  std::vector<IndexedFile> known = query();
  auto folded = [](std::u16string text) {
    for (char16_t& c : text) c = lower(c);
    return text;
  };
  std::unordered_set<std::u16string> onDisk;
  for (const Found& f : found) onDisk.insert(folded(f.path));
  // Holds pointers into known, which must stay unchanged until the last loop is done.
  std::unordered_map<std::u16string, const IndexedFile*> byPath;
  for (const IndexedFile& k : known) byPath[folded(k.path)] = &k;
  if (!exec(m_database, "BEGIN")) return false;
  bool ok = true;
  int added = 0;
  int removed = 0;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(m_database, "DELETE FROM media WHERE path = ?", -1, &remove, nullptr);
  sqlite3_prepare_v2(m_database,
                     "INSERT OR REPLACE INTO media (path, volume, folder, number, type, hash) VALUES (?,?,?,?,?,?)",
                     -1, &insert, nullptr);
  for (const IndexedFile& file : known) {
    bool present = onDisk.count(folded(file.path)) != 0;
    if (present && file.hash != 0) continue;
    if (!present) {
      std::string path = utf8(file.path);
      sqlite3_bind_text(remove, 1, path.c_str(), -1, SQLITE_TRANSIENT);
      ok = sqlite3_step(remove) == SQLITE_DONE && ok;
      sqlite3_reset(remove);
      ++removed;
    }
  }
  // Records of files that went, or of rows from an earlier run, are given up.
  for (uint32_t slot = 0; slot < kMaxRecords; ++slot) {
    if (!m_slotUsed[slot]) continue;
    const unsigned char* record = m_records.data() + slot * kRecordSize;
    std::u16string path;
    // The path ends at the first zero code unit or at the field's 260 characters, whichever comes
    // first.
    for (size_t i = 0; i < kPathChars && (record[2 * i] | record[2 * i + 1]); ++i)
      path.push_back(static_cast<char16_t>(record[2 * i] | (record[2 * i + 1] << 8)));
    if (!onDisk.count(folded(path))) clearRecord(slot);
  }
  for (const Found& file : found) {
    auto row = byPath.find(folded(file.path));
    bool known = row != byPath.end();
    // A file that already has a record keeps its slot and hash, so entries from earlier replies
    // stay usable. A row with hash 0 comes from an earlier run and goes on to get a record.
    if (known && row->second->hash != 0) continue;
    uint32_t slot = freeSlot();
    // With all slots taken, the remaining files get no record and are absent from the reply.
    if (slot == UINT32_MAX) break;
    uint32_t hash = m_nextHash++;
    if (!writeRecord(slot, file.path, file.type, hash)) continue;
    std::string path = utf8(file.path);
    std::string folder = utf8(file.folder);
    sqlite3_bind_text(insert, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, file.volume);
    sqlite3_bind_text(insert, 3, folder.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 4, file.number);
    sqlite3_bind_int64(insert, 5, file.type);
    sqlite3_bind_int64(insert, 6, hash);
    ok = sqlite3_step(insert) == SQLITE_DONE && ok;
    sqlite3_reset(insert);
    // A row that merely got a new record is not a new file for the listener, so it is not counted.
    if (!known) ++added;
  }
  sqlite3_finalize(remove);
  sqlite3_finalize(insert);
  // One failed step turns the transaction into a rollback and the result into false, even when the
  // rollback itself succeeds.
  ok = exec(m_database, ok ? "COMMIT" : "ROLLBACK") && ok;
  for (int i = 0; i < added; ++i) post(notify, kNoticeAdded);
  for (int i = 0; i < removed; ++i) post(notify, kNoticeRemoved);
  return ok;
}

void MediaPanel::answerList(HWND asking) {
  if (!asking || !IsWindow(asking)) return;
  m_lastAsking = asking;
  // On failure the asking window gets the error notice alone: no reply and no kNoticeListDone.
  if (!rescan(asking)) {
    platform::journal("mediapanel", {{"event", "database-error"}});
    post(asking, kNoticeDatabaseError);
    return;
  }
  std::vector<IndexedFile> files = query();
  // Each row's record, found by its hash.
  std::unordered_map<uint32_t, uint32_t> slotOf;
  for (uint32_t slot = 0; slot < kMaxRecords; ++slot) {
    if (!m_slotUsed[slot]) continue;
    const unsigned char* record = m_records.data() + slot * kRecordSize;
    uint32_t hash = 0;
    for (int i = 0; i < 4; ++i) hash |= static_cast<uint32_t>(record[kHashOffset + i]) << (8 * i);
    slotOf[hash] = slot;
  }
  std::vector<unsigned char> reply;
  reply.reserve(files.size() * 8);
  for (const IndexedFile& file : files) {
    auto slot = slotOf.find(file.hash);
    // Rows without a record have no address to give and are left out.
    if (file.hash == 0 || slot == slotOf.end()) continue;
    // Slot 2 lies at 0x01000000 + 2 * 592 = 0x010004A0.
    uint32_t address = kRecordBase + slot->second * static_cast<uint32_t>(kRecordSize);
    for (int i = 0; i < 4; ++i) reply.push_back(static_cast<unsigned char>(file.hash >> (8 * i)));
    for (int i = 0; i < 4; ++i) reply.push_back(static_cast<unsigned char>(address >> (8 * i)));
  }
  COPYDATASTRUCT message{kListReplyTag, static_cast<DWORD>(reply.size()), reply.empty() ? nullptr : reply.data()};
  // WM_COPYDATA has to be sent, since its data is valid only during the call. The limit of 2000 ms
  // keeps a window that does not respond from holding up the panel for good.
  SendMessageTimeoutW(asking, WM_COPYDATA, reinterpret_cast<WPARAM>(m_window.load()),
                      reinterpret_cast<LPARAM>(&message), SMTO_NORMAL, 2000, nullptr);
  platform::journal("mediapanel", {{"event", "list"}, {"entries", std::to_string(reply.size() / 8)}});
  post(asking, kNoticeListDone);
}

// Refuses anything that is not a terminated path found in the index. Notices go to the window that
// asked last, so a request with no valid window of its own still reaches a listener.
LRESULT MediaPanel::deleteRequest(HWND asking, const COPYDATASTRUCT* request) {
  if (asking && IsWindow(asking)) m_lastAsking = asking;
  HWND notify = m_lastAsking;
  // The path must end with its NUL inside the data, and name a file of the index.
  size_t units = request->cbData / 2;
  const auto* text = static_cast<const char16_t*>(request->lpData);
  size_t length = 0;
  while (text && length < units && text[length]) ++length;
  if (!text || length == units || length == 0 || length >= kPathChars) {
    post(notify, kNoticeDeleteFailed);
    return 0;
  }
  std::u16string path(text, length);
  std::vector<IndexedFile> files = query();
  auto file = std::find_if(files.begin(), files.end(), [&](const IndexedFile& f) {
    if (f.path.size() != path.size()) return false;
    for (size_t i = 0; i < path.size(); ++i)
      if (lower(f.path[i]) != lower(path[i])) return false;
    return true;
  });
  if (file == files.end()) {
    platform::journal("mediapanel", {{"event", "delete-refused"}, {"path", utf8(path)}});
    post(notify, kNoticeDeleteFailed);
    return 0;
  }
  // A file that is already gone counts as deleted, so the rescan below can still drop its row.
  bool deleted = DeleteFileW(file->path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
  if (deleted && file->type == kTypeClip && endsWith(file->path, u".3gp")) {
    // "MOV_0003.3gp" loses its last three characters and becomes "MOV_0003.thm". A clip without a
    // thumbnail is normal, so the result is ignored.
    std::u16string thumbnail = file->path.substr(0, file->path.size() - 3) + u"thm";
    DeleteFileW(thumbnail.c_str());
  }
  if (!deleted) {
    post(notify, kNoticeDeleteFailed);
    return 0;
  }
  // Runs before the done notice, so the index is up to date by the time the listener hears of it.
  rescan(notify);
  platform::journal("mediapanel", {{"event", "deleted"}, {"path", utf8(file->path)}});
  post(notify, kNoticeDeleteDone);
  return 1;
}

void startForDevice() {
  if (platform::DeviceState::instance().value("mediapanel") != "on") return;
  static MediaPanel* panel = nullptr;
  if (panel) return;
  // Never deleted: the panel lives as long as the process, which is what lets the detached thread
  // use it.
  panel = new MediaPanel(platform::deviceRoot() / "mediapanel.db");
  // Started beside the caller, which may be creating the device's first window just now.
  std::thread([] { panel->start(); }).detach();
}

}  // namespace mediapanel
