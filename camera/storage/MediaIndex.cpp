/*
 * Keeps the list of pictures and clips the camera browses, taken from the media panel's database
 * or, when that fails, from the DCIM folders. RefreshFileList posts a request to the panel; the
 * reply reaches acceptReply as a window message, while a timer on the event thread limits the
 * wait. Reply, notification and timeout compete for m_pending, and the one that clears it acts on
 * the request. Afterwards describing, moving and deleting use m_entries if a panel list is held,
 * and otherwise the cursor of DCIM once m_useDcim is set. m_lock guards the list, but the event
 * thread works without it.
 */
#include "MediaIndex.h"

#include <algorithm>

#include "DCIM.h"
#include "runtime/Log.h"
#include "runtime/MutexLock.h"
#include "ui/UI_Manager.h"

namespace {

enum : int32_t { WHICH_CURRENT = 0, WHICH_NEXT = 1, WHICH_PREVIOUS = -1 };

// A window handle can be given to another window once its owner is gone, so a live handle is not
// enough and the class name is compared too.
bool isPanelWindow(HWND window) {
  if (!window || !IsWindow(window)) return false;
  WCHAR name[64] = {};
  int length = GetClassNameW(window, name, 64);
  return length > 0 && std::u16string_view(name, static_cast<size_t>(length)) == kGalWindowClass;
}

void clearDescription(MediaIndex::Description* description) {
  if (description) *description = MediaIndex::Description{};
}
}  // namespace

// ---- Reading the panel's records ----

MediaIndex::PanelReader::~PanelReader() {
  close();
}

void MediaIndex::PanelReader::open(HWND panel) {
  close();
  DWORD processId = 0;
  GetWindowThreadProcessId(panel, &processId);
  // If the process is gone or cannot be opened, m_process stays null and each readRecord answers
  // false until the next open.
  if (processId) m_process = OpenProcess(PROCESS_VM_READ, FALSE, processId);
}

void MediaIndex::PanelReader::close() {
  if (m_process) CloseHandle(m_process);
  m_process = nullptr;
}

bool MediaIndex::PanelReader::readRecord(uint32_t address, uint8_t* bytes) {
  if (!m_process) return false;
  DWORD read = 0;
  // A partial copy counts as a failure, so a true answer means the whole record is in bytes.
  return ReadProcessMemory(m_process, reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(address)), bytes,
                           kGalRecordSize, &read) &&
         read == kGalRecordSize;
}

// ---- Life ----

MediaIndex::MediaIndex() {
  EventManager* events = EventManager::instance();
  if (events) m_requestEvent = events->registerListener(this);
  if (!events || !m_requestEvent || !events->addWindowListener(this)) {
    Trace(__FILE__, __LINE__, LOG_WARNING, "MediaIndex: no window listener slot, the DCIM listing is used");
    // Without a listener no reply could arrive, so the panel is not asked at all.
    m_useDcim = true;
  }
}

MediaIndex::~MediaIndex() {
  // Not under our lock: a removal waits for a window message in progress, which may be waiting for the lock.
  if (EventManager* events = EventManager::instance()) {
    events->removeWindowListener(this);
    events->unregisterAll(this);
  }
}

HWND MediaIndex::cameraWindow() const {
  UI_Manager* ui = UI_Manager::instance();
  // Null while there is no user interface; callers test for it before they post or send.
  return ui ? ui->window() : nullptr;
}

// Leaves m_useDcim, the panel window and the open reader alone, so a new list can be filled in
// straight after it.
void MediaIndex::freeList() {
  m_entries.clear();
  m_haveList = false;
  m_current = 0;
  m_count = 0;
}

// ---- Building the list ----

int32_t MediaIndex::RefreshFileList(HANDLE filesReady) {
  Trace(__FILE__, __LINE__, LOG_INFO, "MediaIndex::RefreshFileList");
  MutexLock lock(m_lock);
  m_filesReady = filesReady;
  HWND panel = FindWindowW(kGalWindowClass, nullptr);
  // DCIMRefreshFileList takes m_lock again while it is held here, so the lock must let the same
  // thread enter twice. Once m_useDcim is set, none of the methods here clears it, and later
  // refreshes go this way too.
  if (!panel || m_useDcim) return DCIMRefreshFileList();
  HWND camera = cameraWindow();
  if (!camera) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Unable to get camera window");
    return MEDIA_FAILURE;
  }
  // Remembered for fromPanel, which accepts a reply only from this window; the reader must be open
  // by then to check the records.
  m_panel = panel;
  m_reader.open(panel);
  if (!m_requestEvent) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Unable to create time out timer");
    return MEDIA_FAILURE;
  }
  // Zero stands for no request in m_pending, so the numbering goes from UINT32_MAX to 1.
  m_lastRequest = m_lastRequest == UINT32_MAX ? 1 : m_lastRequest + 1;
  // Set before the event is signalled: the event thread reads m_pending in armTimer and would find
  // nothing to time if it woke first.
  m_pending = m_lastRequest;
  SetEvent(m_requestEvent);
  if (!PostMessageW(panel, WM_GAL_DB_REQUEST_MIXED, reinterpret_cast<WPARAM>(camera), 0)) {
    // The timer stays: without an answer the list falls back to the DCIM listing.
    Trace(__FILE__, __LINE__, LOG_ERROR, "Unable to send post WM_GAL_DB_REQUEST_MIXED to Gal");
    return MEDIA_FAILURE;
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "WM_GAL_DB_REQUEST_MIXED message sent");
  return MEDIA_OK;
}

int32_t MediaIndex::DCIMRefreshFileList() {
  Trace(__FILE__, __LINE__, LOG_INFO, "DCIMRefreshFileList, use DCIM to get the list");
  MutexLock lock(m_lock);
  m_useDcim = true;
  // Dropping a panel list also clears m_haveList, which together with m_useDcim sends describing,
  // moving and deleting to DCIM's cursor.
  freeList();
  DCIM* dcim = DCIM::instance();
  uint32_t total = 0;
  bool listed = dcim && dcim->refreshFileList(kDcimFilterBoth, kDcimFilterBoth, &total) == DCIM_OK;
  // Limited to INT32_MAX, because a larger total would turn negative in the signed count.
  m_count = listed ? static_cast<int32_t>(std::min<uint32_t>(total, INT32_MAX)) : 0;
  // An empty list is a list too: whoever waits for it learns that there is nothing.
  if (m_filesReady) SetEvent(m_filesReady);
  return m_count > 0 ? MEDIA_OK : MEDIA_EMPTY;
}

void MediaIndex::onEvent(HANDLE handle) {
  // The event thread runs this inside the event manager's lock: no lock of ours here.
  if (!handle) return;
  // The same event announces a new request and the end of one; armTimer tells them apart by
  // whether m_pending is 0.
  if (handle == m_requestEvent) {
    armTimer();
    return;
  }
  if (handle != m_timeoutTimer) return;
  // Forgotten at once, so that a later armTimer does not cancel a timer that has already fired.
  m_timeoutTimer = nullptr;
  uint32_t request = m_timedRequest;
  // Clears the request only if it is still the one this timer was set for. If request 7 was timed
  // and m_pending is now 0 (answered) or 8 (a newer request), the timeout is ignored.
  if (!request || !m_pending.compare_exchange_strong(request, 0)) return;
  Trace(__FILE__, __LINE__, LOG_ERROR, "TimeOut Event!!! - fallback to DCIM");
  m_useDcim = true;
  // The listing is left to the window thread: it needs m_lock, which must not be taken here. By
  // the time the message is handled, m_useDcim leads RefreshFileList to the folders.
  if (HWND camera = cameraWindow()) PostMessageW(camera, WM_APP_REFRESH_MEDIA_LIST, 0, 0);
}

// Brings the timer into line with m_pending. It touches m_timeoutTimer and m_timedRequest without
// a lock, which holds as long as only the event thread calls it, as onEvent does.
void MediaIndex::armTimer() {
  EventManager* events = EventManager::instance();
  uint32_t pending = m_pending.load();
  // The event may be signalled more than once for one request; keeping the running timer stops the
  // wait from being extended.
  if (m_timeoutTimer && m_timedRequest == pending) return;
  if (m_timeoutTimer && events) events->cancelTimer(this, m_timeoutTimer);
  m_timeoutTimer = nullptr;
  m_timedRequest = 0;
  // The request was answered, so cancelling the old timer was all there was to do.
  if (!pending) return;
  m_timeoutTimer = events ? events->registerTimer(this, kReplyTimeoutMs, FALSE) : nullptr;
  if (m_timeoutTimer) {
    m_timedRequest = pending;
    return;
  }
  // Without a timer the request could wait for ever: the DCIM listing takes over at once.
  Trace(__FILE__, __LINE__, LOG_ERROR, "Unable to create time out timer");
  // The reply may have come in since m_pending was read; then the exchange fails and the panel's
  // list is kept.
  if (!m_pending.compare_exchange_strong(pending, 0)) return;
  m_useDcim = true;
  if (HWND camera = cameraWindow()) PostMessageW(camera, WM_APP_REFRESH_MEDIA_LIST, 0, 0);
}

// The exchange lets just one caller see a nonzero value, so a reply and a notification cannot both
// finish the same request, nor can either do so after the timeout has.
bool MediaIndex::takePending() {
  if (m_pending.exchange(0) == 0) return false;
  if (m_requestEvent) SetEvent(m_requestEvent);  // the event thread cancels the timer
  return true;
}

bool MediaIndex::fromPanel(WPARAM sender) const {
  HWND window = reinterpret_cast<HWND>(sender);
  return m_panel && window == m_panel && isPanelWindow(window);
}

// Both outcomes end in a refresh message. After a success RefreshFileList asks the panel again;
// after a failure m_useDcim turns that refresh into a folder listing.
void MediaIndex::finishPending(bool failed, UINT message) {
  if (!takePending()) return;
  if (failed) {
    Log(__FILE__, __LINE__, LOG_ERROR, "Camera: Gal DB ERROR= %d", static_cast<int>(message));
    m_useDcim = true;
  }
  if (HWND camera = cameraWindow()) PostMessageW(camera, WM_APP_REFRESH_MEDIA_LIST, 0, 0);
}

void MediaIndex::acceptReply(WPARAM sender, const COPYDATASTRUCT* reply) {
  Trace(__FILE__, __LINE__, LOG_INFO, "WM_COPYDATA message received");
  // Comes before takePending, so that a message from another window does not use up the request
  // and leave the real reply ignored.
  if (!fromPanel(sender)) {
    Trace(__FILE__, __LINE__, LOG_WARNING, "MediaIndex: a list from another window is ignored");
    return;
  }
  if (!takePending()) {
    Trace(__FILE__, __LINE__, LOG_INFO, "DCIM has been used, no need Gal DB");
    return;
  }
  // Only now is the old list dropped: a reply that comes too late returns above and leaves the
  // list in use untouched.
  freeList();
  std::vector<GalListEntry> entries;
  if (!reply || reply->dwData != kGalListReplyTag) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "lParam sent from Gal is Null, no data");
  } else if (!parseGalListReply(reply, &entries)) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "copy copydatastruct fails");
  } else {
    uint8_t bytes[kGalRecordSize];
    for (const GalListEntry& entry : entries) {
      if (!m_reader.readRecord(entry.address, bytes)) continue;
      // Checks without keeping the path. Only hash and address are stored, and the record is read
      // again on each use, when the panel may have changed it.
      if (decodeGalRecord(bytes, entry.hash, nullptr) != GalRecordCheck::Ok) continue;
      m_entries.push_back(entry);
    }
    if (m_entries.size() != entries.size())
      Log(__FILE__, __LINE__, LOG_WARNING, "MediaIndex: %zu of %zu entries refused", entries.size() - m_entries.size(),
          entries.size());
    // Set even when no entry was accepted: the list then counts as held and empty, and the folders
    // are not consulted in its place.
    m_haveList = true;
    m_count = static_cast<int32_t>(m_entries.size());
  }
  // Signalled for a refused reply too, with a count of 0, so that whoever waits for the list is
  // released.
  if (m_filesReady) SetEvent(m_filesReady);
}

LRESULT MediaIndex::onWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case 1295: case 1298: case 1300: case 1302: case 1304: case 1307:
      return 1;
    case 1296: case 1305: case 1308:
      Trace(__FILE__, __LINE__, LOG_INFO, "Camera: Gal DB request is done");
      return 1;
    case 1314: case 1315: case 1316: case 1317: case 1320: case 1321: {
      MutexLock lock(m_lock);
      // Of this group only 1314 counts as success; the others switch to the folder listing. A
      // notification from another window changes nothing.
      if (fromPanel(wParam)) finishPending(message != 1314, message);
      return 1;
    }
    case 1318: case 1319:
      Trace(__FILE__, __LINE__, LOG_ERROR, "Camera: Gal DB Add/Remove ERROR!!!");
      return 1;
    case WM_APP_REFRESH_MEDIA_LIST: {
      HANDLE filesReady = nullptr;
      {
        MutexLock lock(m_lock);
        // RefreshFileList overwrites m_filesReady with its argument, so the stored event is handed
        // back to it; passing null would leave a waiter without its signal.
        filesReady = m_filesReady;
      }
      RefreshFileList(filesReady);
      return 1;
    }
    case WM_COPYDATA: {
      MutexLock lock(m_lock);
      acceptReply(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      return 0;
    }
    default:
      return 0;
  }
}

// ---- Describing entries ----

int32_t MediaIndex::getCount() {
  // Read atomically and without m_lock, so asking for the count does not wait for a listing in
  // progress.
  return m_count.load();
}

int32_t MediaIndex::getCurrent(Description* description) {
  return describe(WHICH_CURRENT, description);
}
int32_t MediaIndex::getNext(Description* description) {
  return describe(WHICH_NEXT, description);
}
int32_t MediaIndex::getPrevious(Description* description) {
  return describe(WHICH_PREVIOUS, description);
}

int32_t MediaIndex::describe(int32_t which, Description* description) {
  clearDescription(description);
  if (!description) return MEDIA_BAD_ARGUMENT;
  MutexLock lock(m_lock);
  int32_t result = MEDIA_OK;
  // A panel list already held goes on serving after m_useDcim is set, for example by a timeout,
  // until freeList drops it.
  if (m_useDcim && !m_haveList) {
    result = describeDcim(which, description);
  } else {
    int32_t count = static_cast<int32_t>(m_entries.size());
    if (count < 1) {
      result = MEDIA_EMPTY;
    } else {
      // Wraps at both ends: with 5 entries the next after 4 is 0 and the previous before 0 is 4.
      // m_current itself does not move.
      int32_t position = which == WHICH_NEXT       ? (m_current + 1) % count
                         : which == WHICH_PREVIOUS ? (m_current == 0 ? count : m_current) - 1
                                                   : m_current;
      result = describeDatabase(position, description);
    }
  }
  if (result != MEDIA_OK) description->path[0] = 0;
  // A missing or outdated entry keeps its index and count, so the caller still learns its place in
  // the list; other failures reset them.
  if (result != MEDIA_OK && result != MEDIA_MISSING && result != MEDIA_OUTDATED) {
    description->index = 0;
    description->count = 0;
    description->type = TYPE_OTHER;
    description->storage = 2;
  }
  return result;
}

int32_t MediaIndex::describeDatabase(int32_t position, Description* description) {
  const GalListEntry& entry = m_entries[static_cast<size_t>(position)];
  // Positions are shown from 1, while m_current counts from 0.
  description->index = position + 1;
  description->count = static_cast<int32_t>(m_entries.size());
  uint8_t bytes[kGalRecordSize];
  // Read afresh from the panel's memory, because the record may have been changed or released
  // since the list was accepted.
  if (!m_reader.readRecord(entry.address, bytes)) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Wrong path or file doesn't exist");
    return MEDIA_MISSING;
  }
  GalRecord record;
  GalRecordCheck check = decodeGalRecord(bytes, entry.hash, &record);
  if (check == GalRecordCheck::Outdated) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Hash values are different, information outdated");
    return MEDIA_OUTDATED;
  }
  if (check != GalRecordCheck::Ok) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Wrong path or file doesn't exist");
    return MEDIA_MISSING;
  }
  description->type = record.type == kGalTypeClip ? TYPE_CLIP : TYPE_PICTURE;
  description->storage = 0;
  std::u16string card;
  DCIM* dcim = DCIM::instance();
  if (dcim && dcim->findCard(&card) == DCIM_OK && !card.empty()) {
    std::u16string_view path(record.path);
    // The path has to start with a backslash and the card's name: with a card named Card,
    // \Card\a.jpg compares the four characters after the backslash. The length test comes first
    // and keeps the index and the substring within the path.
    if (path.size() > card.size() && path[0] == u'\\' && path.substr(1, card.size()) == card) description->storage = 1;
  } else {
    Trace(__FILE__, __LINE__, LOG_WARNING, "Storage card is not available");
  }
  // Opened only to find out whether the file is there and can be read, since a matching record may
  // outlive its file.
  HANDLE file = CreateFileW(record.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Wrong path or file doesn't exist");
    return MEDIA_MISSING;
  }
  CloseHandle(file);
  // decodeGalRecord lets at most 259 characters through, so the path and its terminator take no
  // more than 260.
  std::copy(record.path.begin(), record.path.end(), description->path);
  description->path[record.path.size()] = 0;
  return MEDIA_OK;
}

int32_t MediaIndex::describeDcim(int32_t which, Description* description) {
  DCIM* dcim = DCIM::instance();
  if (!dcim) return MEDIA_FAILURE;
  // Tested before the cursor is used, so an empty listing answers MEDIA_EMPTY rather than a
  // failure.
  if (m_count.load() < 1) return MEDIA_EMPTY;
  DcimCursorEntry entry;
  DcimResult found = which == WHICH_NEXT       ? dcim->nextFile(&entry)
                     : which == WHICH_PREVIOUS ? dcim->previousFile(&entry)
                                               : dcim->getCurrentFile(&entry);
  // A description of a neighbour leaves the cursor where it was.
  if (which == WHICH_NEXT) dcim->previousFile(nullptr);
  if (which == WHICH_PREVIOUS) dcim->nextFile(nullptr);
  if (found != DCIM_OK) return MEDIA_FAILURE;
  if (!entry.path[0]) return MEDIA_NO_PATH;
  std::copy(std::begin(entry.path), std::end(entry.path), description->path);
  description->path[MAX_PATH - 1] = 0;
  description->index = static_cast<int32_t>(entry.position);
  description->count = static_cast<int32_t>(entry.total);
  description->type = entry.kind == DCIM_KIND_CLIP ? TYPE_CLIP : TYPE_PICTURE;
  description->storage = entry.onCard ? 1 : 0;
  return MEDIA_OK;
}

// ---- Moving ----

int32_t MediaIndex::moveNext() {
  return moveForward(1);
}

int32_t MediaIndex::movePrevious() {
  return moveBack(1);
}

int32_t MediaIndex::moveForward(int32_t steps) {
  if (steps < 0) steps = 1;
  MutexLock lock(m_lock);
  if (m_useDcim && !m_haveList) {
    DCIM* dcim = DCIM::instance();
    if (!dcim || m_count.load() < 1) return MEDIA_EMPTY;
    int32_t count = m_count.load();
    // The cursor moves one file at a time, and full rounds are left out: 12 steps over 5 files are
    // 2 moves. The count was tested above, so the remainder is not taken by zero.
    for (int32_t i = 0; i < steps % count; ++i) dcim->nextFile(nullptr);
    return MEDIA_OK;
  }
  int32_t count = static_cast<int32_t>(m_entries.size());
  if (count < 1) return MEDIA_EMPTY;
  // Added in 64 bits, because a step count near INT32_MAX would overflow the sum before the
  // remainder is taken.
  m_current = static_cast<int32_t>((static_cast<int64_t>(m_current) + steps) % count);
  return MEDIA_OK;
}

int32_t MediaIndex::moveBack(int32_t steps) {
  // A negative count is taken as a single step and does not reverse the direction.
  if (steps < 0) steps = 1;
  MutexLock lock(m_lock);
  if (m_useDcim && !m_haveList) {
    DCIM* dcim = DCIM::instance();
    if (!dcim || m_count.load() < 1) return MEDIA_EMPTY;
    int32_t count = m_count.load();
    for (int32_t i = 0; i < steps % count; ++i) dcim->previousFile(nullptr);
    return MEDIA_OK;
  }
  int32_t count = static_cast<int32_t>(m_entries.size());
  if (count < 1) return MEDIA_EMPTY;
  if (steps >= count) steps %= count;
  // From position 1 of 5, 8 steps back become 3, which gives -2 and then 3. Since steps is below
  // count by now, one addition is enough.
  m_current -= steps;
  if (m_current < 0) m_current += count;
  return MEDIA_OK;
}

// ---- Deleting ----

int32_t MediaIndex::DeleteFile(int32_t* newCount) {
  Trace(__FILE__, __LINE__, LOG_INFO, "DeleteFile");
  std::u16string path;
  HWND panel = nullptr;
  {
    MutexLock lock(m_lock);
    if (m_useDcim && !m_haveList) {
      DCIM* dcim = DCIM::instance();
      DcimCursorEntry entry;
      if (!dcim || m_count.load() < 1 || dcim->getCurrentFile(&entry) != DCIM_OK) {
        if (newCount) *newCount = m_count.load();
        return MEDIA_FAILURE;
      }
      // In a folder listing the file is deleted through DCIM directly; for a panel list the panel
      // is asked to delete it further down.
      if (!dcim->deleteMediaFile(entry.path)) {
        if (newCount) *newCount = m_count.load();
        return MEDIA_FAILURE;
      }
      dcim->afterDelete(&entry);
      // The new count is the total that entry holds after afterDelete, not the old count less one.
      m_count = static_cast<int32_t>(entry.total);
      if (newCount) *newCount = m_count.load();
      return MEDIA_OK;
    }
    int32_t count = static_cast<int32_t>(m_entries.size());
    if (count < 1) {
      freeList();
      if (newCount) *newCount = 0;
      return MEDIA_OK;
    }
    // Only a record that still matches its entry names the file to delete.
    uint8_t bytes[kGalRecordSize];
    GalRecord record;
    const GalListEntry& entry = m_entries[static_cast<size_t>(m_current)];
    // If this fails the path stays empty: the entry still leaves the list, but no delete request
    // is sent.
    if (m_reader.readRecord(entry.address, bytes) &&
        decodeGalRecord(bytes, entry.hash, &record) == GalRecordCheck::Ok)
      path = record.path;
    else
      Trace(__FILE__, __LINE__, LOG_ERROR, "Hash values are different, information outdated");
    panel = m_panel;
    // Erased only after the record has been read, because entry refers into m_entries and is
    // invalid from here on.
    m_entries.erase(m_entries.begin() + m_current);
    m_count = count - 1;
    // Removing the last entry would leave m_current past the end: with 3 entries and position 2,
    // the count becomes 2 and the position 1. A sole entry leaves it at 0.
    if (m_current == m_count.load() && m_current != 0) --m_current;
    if (newCount) *newCount = m_count.load();
  }
  // Sent without our lock: the panel may answer with notifications the window thread hands to us.
  if (path.empty()) return MEDIA_OK;
  HWND camera = cameraWindow();
  if (!panel || !isPanelWindow(panel)) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "***Gal window is missing, unable to send delete request***");
  } else if (!camera) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Unable to get camera window");
  } else {
    // The size is in bytes and includes the terminator: a path of 30 characters makes 62 bytes.
    // The text belongs to path, which lives until the call below has returned.
    COPYDATASTRUCT request{kGalDeleteRequestTag, static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR)),
                           const_cast<char16_t*>(path.c_str())};
    DWORD_PTR answer = 0;
    // The timeout keeps a panel that does not respond from blocking the camera for good.
    // SMTO_NORMAL lets this thread handle messages sent to it while it waits, which is how the
    // panel's notifications can arrive during the call.
    SendMessageTimeoutW(panel, WM_COPYDATA, reinterpret_cast<WPARAM>(camera), reinterpret_cast<LPARAM>(&request),
                        SMTO_NORMAL, kDeleteTimeoutMs, &answer);
    Trace(__FILE__, __LINE__, LOG_INFO, "Delete file request sent to Gal");
  }
  return MEDIA_OK;
}
