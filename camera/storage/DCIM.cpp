/*
 * Picks the path for each new picture or clip on the phone memory or the card, keeps the running
 * file and folder numbers behind those names, and reports space, lists and deletes media files.
 * One shared object lives between create() and destroy(). setStorage chooses the storage
 * getNextFileName numbers for, and restoreCounters and saveCounters carry the numbers from and to
 * the settings. Card paths come from findCard, which asks the platform anew, so those calls fail
 * while the card is out. Card events reach onEvent and go on to the registered listeners.
 */
#include "DCIM.h"

#include <algorithm>
#include <new>

#include "DcimScan.h"

#include "runtime/Log.h"
#include "runtime/MutexLock.h"
#include "settings/PropertyIds.h"
#include "settings/Settings.h"

DCIM* DCIM::s_instance = nullptr;

namespace {

constexpr const WCHAR* kDefaultCameraFolder = u"Camera";
constexpr const WCHAR* kDefaultCardFolder = u"Storage Card";
constexpr const WCHAR* kCardProfileKey = u"System\\StorageManager\\Profiles\\SDMemory";
constexpr const WCHAR* kDcimFolder = u"DCIM";
constexpr const WCHAR* kPictureTemplate = u"DSC_0000.jpg";
constexpr const WCHAR* kClipTemplate = u"MOV_0000.3gp";
// Both templates are 12 characters long; the path length check in getNextFileName relies on that.
constexpr size_t kMediaNameLength = 12;
// The digits follow "DSC_" or "MOV_", so a new template needs a prefix of four characters too.
constexpr size_t kNumberOffset = 4;

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  return dcimEqualsIgnoreCase(a, b);
}

// The size is compared first, or the subtraction would wrap for a text shorter than the suffix.
bool endsWithIgnoreCase(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && equalsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

// Writes `number` right-aligned into the four zeros at `offset`.
void writeNumber(std::u16string* text, size_t offset, int32_t number) {
  // Fills from the last digit to the first and always writes four, so 42 becomes "0042". Digits
  // above the thousands would be dropped.
  for (int i = 3; i >= 0; --i) {
    (*text)[offset + static_cast<size_t>(i)] = static_cast<WCHAR>(u'0' + number % 10);
    number /= 10;
  }
}

// Unlike writeNumber it pads nothing: 100 gives "100" and 7 gives "7".
std::u16string decimal(int32_t value) {
  std::u16string text;
  if (value == 0) return u"0";
  bool negative = value < 0;
  // Widened to 64 bits because the negated INT32_MIN does not fit in 32.
  int64_t v = negative ? -static_cast<int64_t>(value) : value;
  while (v > 0) {
    text.insert(text.begin(), static_cast<WCHAR>(u'0' + v % 10));
    v /= 10;
  }
  if (negative) text.insert(text.begin(), u'-');
  return text;
}

bool isDirectory(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // The failure value has all bits set, the directory bit among them, so it must be ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Free space answers fit in 32 bits, whatever the host's volumes hold.
uint32_t saturate(uint64_t value) {
  // The cap is the largest signed value, so 3,000,000,000 becomes 2,147,483,647 and stays positive
  // in a signed variable.
  return value > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(value);
}

// Tells whether a name can be joined to a path as one component. Separators, the drive colon,
// wildcards, control characters and the two dot names are refused, as they would lead to another
// folder or match several files.
bool isSafeComponent(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (WCHAR c : name) {
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
        c == u'>' || c == u'|')
      return false;
  }
  return true;
}

}  // namespace

// A second call keeps the existing object. When the allocation fails, instance() goes on answering
// null.
void DCIM::create() {
  if (s_instance) return;
  s_instance = new (std::nothrow) DCIM();
  if (!s_instance) Trace(__FILE__, __LINE__, LOG_ERROR, "DCIM: unable to create the storage object");
}

DCIM* DCIM::instance() {
  return s_instance;
}

// The object is unregistered from the event manager before it is deleted, so that no card event is
// delivered to a dead listener. A second call finds null and does nothing.
void DCIM::destroy() {
  DCIM* dcim = s_instance;
  if (!dcim) return;
  if (EventManager* events = EventManager::instance()) events->unregisterAll(dcim);
  s_instance = nullptr;
  delete dcim;
}

// Card events arrive only if the event manager exists by now, since the registration is tried
// nowhere else.
DCIM::DCIM() : m_cameraFolder(kDefaultCameraFolder) {
  if (EventManager* events = EventManager::instance()) {
    // The same listener is registered twice to get two handles; onEvent tells insertion from
    // removal by comparing them.
    m_cardInsertedEvent = events->registerListener(this);
    m_cardRemovedEvent = events->registerListener(this);
  }
  // A null entry is a free slot, which addStorageListener fills before it grows the list.
  m_listeners.assign(5, nullptr);
  WCHAR path[MAX_PATH] = {};
  // TRUE asks for the folder to be created when missing. If the platform gives no folder, the root
  // stands in. The loop below makes both roots end in a backslash, and later code appends folder
  // names to them directly.
  m_phonePictureRoot = SHGetSpecialFolderPath(nullptr, path, CSIDL_MYPICTURES, TRUE) ? path : u"\\";
  path[0] = 0;
  m_phoneClipRoot = SHGetSpecialFolderPath(nullptr, path, CSIDL_MYVIDEO, TRUE) ? path : u"\\";
  for (std::u16string* root : {&m_phonePictureRoot, &m_phoneClipRoot})
    if (root->empty() || root->back() != u'\\') root->push_back(u'\\');
  readCardFolderName();
}

DCIM::~DCIM() = default;

void DCIM::readCardFolderName() {
  HKEY key = nullptr;
  WCHAR name[MAX_PATH + 1] = {};
  DWORD type = 0;
  // The size is in bytes and leaves out the last element of the zeroed buffer.
  DWORD size = MAX_PATH * sizeof(WCHAR);
  bool found = false;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCardProfileKey, 0, 0, &key) == ERROR_SUCCESS) {
    found = RegQueryValueExW(key, u"Folder", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
            type == REG_SZ;
    RegCloseKey(key);
  }
  // The value may come without its terminator: take only the characters the registry answered.
  if (found) {
    // The registry answers in bytes too: a size of 26 is 13 characters, the terminator included if
    // it was stored.
    size_t length = std::min<size_t>(size / sizeof(WCHAR), MAX_PATH);
    m_cardFolderName.assign(name, length);
    while (!m_cardFolderName.empty() && m_cardFolderName.back() == 0) m_cardFolderName.pop_back();
    // Whatever follows an embedded zero is cut off, so the name compared in findCard is the same
    // one a C string would show.
    size_t zero = m_cardFolderName.find(u'\0');
    if (zero != std::u16string::npos) m_cardFolderName.resize(zero);
  }
  // The card's folder is one name under the root; anything else ("..\\Windows") is not a card's name.
  if (found && !m_cardFolderName.empty() && !isSafeComponent(m_cardFolderName)) {
    Trace(__FILE__, __LINE__, LOG_WARNING, "DCIM: Storage Card name refused, using default");
    found = false;
  }
  // A refused name ends here as well and logs both warnings. After this the name is never empty,
  // which findCard needs: an empty prefix would match any card.
  if (!found || m_cardFolderName.empty()) {
    Trace(__FILE__, __LINE__, LOG_WARNING, "DCIM: Storage Card name not found in registry, using default");
    m_cardFolderName = kDefaultCardFolder;
  }
}

void DCIM::onEvent(HANDLE handle) {
  if (handle == m_cardInsertedEvent) {
    // A picture being written when the card was pulled left its remains on the card; no save to this card can be
    // running yet.
    std::u16string card;
    if (findCard(&card) == DCIM_OK) cleanSaveFolder(u"\\" + card + u"\\" + kDcimFolder + u"\\" + kSaveFolderName);
    // Listeners hear of the card after the clean-up, so a save that one of them starts cannot lose
    // its unfinished file to it.
    notifyListeners(TRUE);
  } else if (handle == m_cardRemovedEvent) {
    notifyListeners(FALSE);
  }
}

// The lock is held while the listeners run, so a slow listener holds up the others and any thread
// that adds or removes one.
void DCIM::notifyListeners(BOOL inserted) {
  MutexLock lock(m_listenerLock);
  for (StorageListener* listener : m_listeners)
    if (listener) listener->onStorageChanged(inserted);
}

void DCIM::addStorageListener(StorageListener* listener) {
  if (!listener) return;
  MutexLock lock(m_listenerLock);
  // Adding a listener twice has no effect, so it gets one call per event.
  if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) return;
  auto empty = std::find(m_listeners.begin(), m_listeners.end(), nullptr);
  if (empty != m_listeners.end()) {
    *empty = listener;
    return;
  }
  // The old size is the index of the first new slot: with 5 slots full the list grows to 10 and
  // the listener goes to index 5.
  size_t used = m_listeners.size();
  m_listeners.resize(used ? used * 2 : 5, nullptr);
  m_listeners[used] = listener;
}

// Empties the slot instead of erasing it, so the other entries keep their places. As
// notifyListeners holds the same lock, a removal from another thread waits for a running round,
// and the listener is not called after it returns.
void DCIM::removeStorageListener(StorageListener* listener) {
  if (!listener) return;
  MutexLock lock(m_listenerLock);
  for (StorageListener*& slot : m_listeners)
    if (slot == listener) slot = nullptr;
}

void DCIM::setReserve(int32_t kilobytes) {
  // Zero and negative values are ignored and the former reserve stays.
  if (kilobytes > 0) m_reserveKB = kilobytes;
}

// Null quietly restores the default; a name that is not a single path component does so with a
// warning.
void DCIM::setCameraFolderName(const WCHAR* name) {
  if (name && isSafeComponent(name)) {
    m_cameraFolder = name;
  } else {
    if (name) Trace(__FILE__, __LINE__, LOG_WARNING, "DCIM: camera folder name refused, using default");
    m_cameraFolder = kDefaultCameraFolder;
  }
}

// ---- Counters ----

bool DCIM::countersFor(uint32_t storage, uint32_t kind, Counters* counters) {
  if (storage == DCIM_STORAGE_PHONE) {
    if (kind == DCIM_KIND_PICTURE) {
      *counters = {&m_phonePictureFile, &m_phonePictureFolder};
      return true;
    }
    if (kind == DCIM_KIND_CLIP) {
      *counters = {&m_phoneClipFile, &m_phoneClipFolder};
      return true;
    }
    return false;
  }
  // The card has one pair of counters for both kinds and the kind is not looked at, so a clip
  // saved after DSC_0007.jpg may become MOV_0008.3gp.
  if (storage == DCIM_STORAGE_CARD) {
    *counters = {&m_cardFile, &m_cardFolder};
    return true;
  }
  return false;
}

// A value out of range is refused before the storage is looked at, and the counter keeps its old
// value.
DcimResult DCIM::setFileNumber(int32_t value, uint32_t storage, uint32_t kind) {
  if (value < kFirstFile || value > kLastFile) return DCIM_INVALID_ARGUMENT;
  Counters counters{};
  if (!countersFor(storage, kind, &counters)) return DCIM_FILE_ERROR;
  *counters.file = value;
  return DCIM_OK;
}

DcimResult DCIM::setFolderNumber(int32_t value, uint32_t storage, uint32_t kind) {
  if (value < kFirstFolder || value > kLastFolder) return DCIM_INVALID_ARGUMENT;
  Counters counters{};
  if (!countersFor(storage, kind, &counters)) return DCIM_FILE_ERROR;
  *counters.folder = value;
  return DCIM_OK;
}

int32_t DCIM::getFileNumber(uint32_t storage, uint32_t kind) const {
  Counters counters{};
  // The cast is needed because countersFor hands out writable pointers; the counter is only read
  // here. An unknown storage or kind answers 0.
  return const_cast<DCIM*>(this)->countersFor(storage, kind, &counters) ? *counters.file : 0;
}

int32_t DCIM::getFolderNumber(uint32_t storage, uint32_t kind) const {
  Counters counters{};
  return const_cast<DCIM*>(this)->countersFor(storage, kind, &counters) ? *counters.folder : 0;
}

void DCIM::resetNumbers() {
  m_phonePictureFile = m_phoneClipFile = m_cardFile = kFirstFile;
  m_phonePictureFolder = m_phoneClipFolder = m_cardFolder = kFirstFolder;
}

namespace {
struct CounterProperty {
  uint32_t id;
  uint32_t storage;
  uint32_t kind;
};
// One row per pair of counters. The kind in the card's row has no effect, as countersFor ignores
// it for the card.
constexpr CounterProperty kCounterProperties[] = {
    {PROPERTY_INTERNAL_DCIM_NUM_PHOTOS, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE},
    {PROPERTY_INTERNAL_DCIM_NUM_VIDEOS, DCIM_STORAGE_PHONE, DCIM_KIND_CLIP},
    {PROPERTY_EXTERNAL_DCIM_NUM, DCIM_STORAGE_CARD, DCIM_KIND_PICTURE},
};
}  // namespace

// Each property packs two numbers, the folder in the high 16 bits and the file in the low 16:
// 0x0064002A is folder 100, file 42. The halves are checked apart, so one out of range leaves its
// own counter alone while the other is still taken.
void DCIM::restoreCounters() {
  Settings* settings = Settings_Instance();
  if (!settings) return;
  for (const CounterProperty& property : kCounterProperties) {
    uint32_t packed = 0;
    if (!settings->getValue(property.id, &packed, PropertyScope::Persistent)) continue;
    setFileNumber(static_cast<int32_t>(packed & 0xFFFF), property.storage, property.kind);
    setFolderNumber(static_cast<int32_t>(packed >> 16), property.storage, property.kind);
  }
}

void DCIM::saveCounters() {
  Settings* settings = Settings_Instance();
  if (!settings) return;
  for (const CounterProperty& property : kCounterProperties) {
    // Masked to 16 bits so that the file number cannot spill into the folder's half of the word.
    uint32_t file = static_cast<uint32_t>(getFileNumber(property.storage, property.kind)) & 0xFFFF;
    uint32_t folder = static_cast<uint32_t>(getFolderNumber(property.storage, property.kind)) & 0xFFFF;
    settings->setValue(property.id, (folder << 16) | file, PropertyScope::Persistent);
  }
}

// ---- The card ----

DcimResult DCIM::setStorage(uint32_t storage) {
  if (storage == DCIM_STORAGE_CARD) {
    DcimResult present = isCardPresent(storage);
    if (present != DCIM_OK) return present;
  }
  m_storage = storage == DCIM_STORAGE_CARD ? DCIM_STORAGE_CARD : DCIM_STORAGE_PHONE;
  return DCIM_OK;
}

DcimResult DCIM::isCardPresent(uint32_t storage) {
  if (storage != DCIM_STORAGE_CARD) return DCIM_OK;
  std::u16string name;
  return findCard(&name);
}

// Takes the first mounted card whose name starts with the configured one, case included: "Storage
// Card2" matches "Storage Card". DCIM_FILE_ERROR means the search could not start, DCIM_NOT_FOUND
// that no name matched; the output is then left as it was.
DcimResult DCIM::findCard(std::u16string* name) {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFlashCard(&data);
  if (find == INVALID_HANDLE_VALUE) return DCIM_FILE_ERROR;
  DcimResult result = DCIM_NOT_FOUND;
  do {
    // Ends the name inside the buffer before the string view measures it.
    data.cFileName[MAX_PATH - 1] = 0;
    std::u16string_view card(data.cFileName);
    if (!card.empty() && card.substr(0, std::min(card.size(), m_cardFolderName.size())) == m_cardFolderName &&
        card.size() >= m_cardFolderName.size()) {
      if (name) *name = card;
      result = DCIM_OK;
      break;
    }
  } while (FindNextFlashCard(find, &data));
  // The break above lands here too, so the search handle is closed on a match as well.
  FindClose(find);
  return result;
}

// Only names the folder and creates nothing, unlike parentFolder. Without `full` the answer is the
// bare folder name and needs no card; with it the path has no trailing backslash.
DcimResult DCIM::getDirectory(uint32_t storage, uint32_t kind, bool full, std::u16string* path) {
  if (!path) return DCIM_INVALID_ARGUMENT;
  if (storage == DCIM_STORAGE_PHONE) {
    if (!full) {
      *path = m_cameraFolder;
    } else {
      *path = (kind == DCIM_KIND_CLIP ? m_phoneClipRoot : m_phonePictureRoot) + m_cameraFolder;
    }
    return DCIM_OK;
  }
  if (storage == DCIM_STORAGE_CARD) {
    if (!full) {
      *path = kDcimFolder;
      return DCIM_OK;
    }
    // The folder of the card actually mounted, which may carry a suffix after the configured name: only a name
    // the platform reports for a card makes a path.
    std::u16string card;
    DcimResult found = findCard(&card);
    if (found != DCIM_OK) return found;
    *path = u"\\" + card + u"\\" + kDcimFolder;
    return DCIM_OK;
  }
  return DCIM_INVALID_ARGUMENT;
}

// ---- Numbering ----

void DCIM::setCaptureRequestName(const WCHAR* directory, const WCHAR* fileName) {
  m_requestDirectory.clear();
  m_requestFileName.clear();
  m_requestNameRefused = false;
  if (!directory || !fileName) return;
  m_requestDirectory = directory;
  m_requestFileName = fileName;
  // A refused name is remembered rather than dropped, so getNextFileName fails instead of quietly
  // answering a numbered name the requester did not ask for.
  m_requestNameRefused = !isSafeComponent(fileName);
}

// Makes one level only, and `parent` must already end in a backslash. A missing parent answers
// DCIM_NOT_FOUND.
DcimResult DCIM::ensureDirectory(const std::u16string& parent, const std::u16string& child) {
  std::u16string path = parent + child;
  if (isDirectory(path)) return DCIM_OK;
  if (CreateDirectoryW(path.c_str(), nullptr)) return DCIM_OK;
  DWORD error = GetLastError();
  // The folder may have appeared since the first check, which is fine; a plain file of that name
  // is not.
  if (error == ERROR_ALREADY_EXISTS && isDirectory(path)) return DCIM_OK;
  return error == ERROR_PATH_NOT_FOUND ? DCIM_NOT_FOUND : DCIM_FILE_ERROR;
}

// Finds and, if needed, makes the folder that holds the numbered folders: DCIM on the card, the
// camera folder on the phone. The answer has no trailing backslash, so the caller adds it.
DcimResult DCIM::parentFolder(uint32_t storage, uint32_t kind, std::u16string* parent) {
  if (storage == DCIM_STORAGE_CARD) {
    std::u16string card;
    DcimResult found = findCard(&card);
    if (found != DCIM_OK) return found;
    std::u16string cardRoot = u"\\" + card + u"\\";
    DcimResult made = ensureDirectory(cardRoot, kDcimFolder);
    if (made != DCIM_OK) return made;
    *parent = cardRoot + kDcimFolder;
    return DCIM_OK;
  }
  const std::u16string& root = kind == DCIM_KIND_CLIP ? m_phoneClipRoot : m_phonePictureRoot;
  DcimResult made = ensureDirectory(root, m_cameraFolder);
  if (made != DCIM_OK) return made;
  *parent = root + m_cameraFolder;
  return DCIM_OK;
}

DcimResult DCIM::probeNumber(const std::u16string& folder, int32_t number) {
  std::u16string pattern = folder + u"\\????0000.???";
  writeNumber(&pattern, folder.size() + 5, number);
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    return DCIM_NUMBER_TAKEN;
  }
  DWORD error = GetLastError();
  // An empty search means the number is free. A missing folder gives a different error and so
  // DCIM_FILE_ERROR, which getNextFileName takes as the sign to make the folders again.
  return (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND) ? DCIM_OK : DCIM_FILE_ERROR;
}

// The lowest free number at or above *counter: one scan of the folder into the presence table, then a probe of
// the candidate, since a file whose name is not one of ours may still hold the number.
DcimResult DCIM::findFreeInFolder(const std::u16string& folder, int32_t* counter) {
  // Indexed by file number, so the scan must not report one above kLastFile.
  bool used[kLastFile + 1] = {};
  DcimResult scanned =
      scanDcimFolder(folder, kDcimFilterBoth, [&](const DcimFolderFile& file) { used[file.number] = true; });
  if (scanned != DCIM_OK) return scanned;
  for (int32_t number = std::max(*counter, kFirstFile); number <= kLastFile; ++number) {
    // Numbers seen in the scan are skipped without a search of their own, which matters in a
    // nearly full folder.
    if (used[number]) continue;
    DcimResult probe = probeNumber(folder, number);
    if (probe == DCIM_NUMBER_TAKEN) continue;
    if (probe != DCIM_OK) return probe;
    *counter = number;
    return DCIM_OK;
  }
  // No number is free from *counter up, and *counter is unchanged; lower gaps are not looked at.
  return DCIM_NOT_FOUND;
}

// Answers the path for the next file but does not create it. The stored number is tried first, and
// the folder is scanned only when that one is taken. On success the counter already points past
// the number handed out.
DcimResult DCIM::getNextFileName(uint32_t kind, WCHAR* path, size_t capacity) {
  if (kind != DCIM_KIND_PICTURE && kind != DCIM_KIND_CLIP) return DCIM_INVALID_ARGUMENT;
  if (!path || capacity == 0) return DCIM_INVALID_ARGUMENT;
  // The limit counts the terminator, so a path of exactly `limit` characters is refused and
  // nothing is written.
  size_t limit = std::min<size_t>(capacity, MAX_PATH);
  auto answer = [&](const std::u16string& full) {
    if (full.size() >= limit) {
      Trace(__FILE__, __LINE__, LOG_ERROR, "DCIM: the path is too long");
      return DCIM_OUT_OF_MEMORY;
    }
    std::copy(full.begin(), full.end(), path);
    path[full.size()] = 0;
    return DCIM_OK;
  };

  // A requested name bypasses the counters, and no check is made whether the file exists.
  if (!m_requestDirectory.empty() && !m_requestFileName.empty()) {
    if (m_requestNameRefused) return DCIM_INVALID_ARGUMENT;
    std::u16string full = m_requestDirectory;
    if (full.back() != u'\\') full.push_back(u'\\');
    return answer(full + m_requestFileName);
  }

  Counters counters{};
  if (!countersFor(m_storage, kind, &counters)) return DCIM_INVALID_ARGUMENT;
  // These refer to the members themselves, so the moves made below stay in the counters even if a
  // later step fails.
  int32_t& file = *counters.file;
  int32_t& folder = *counters.folder;
  // After kLastFile was handed out the counter stands one past it; here that turns into the first
  // number of the next folder.
  if (file > kLastFile) {
    file = kFirstFile;
    ++folder;
  }
  if (file < kFirstFile) file = kFirstFile;
  if (folder > kLastFolder) return DCIM_EXHAUSTED;
  if (folder < kFirstFolder) folder = kFirstFolder;

  // On the phone memory the folder of the last name is taken to be there still: the probe in it finds out when it
  // is not, and the folders are then looked for (and made) as for a first name.
  std::u16string parent;
  bool known = false;
  if (m_storage == DCIM_STORAGE_PHONE && !m_lastNameFolder.empty()) {
    parent = (kind == DCIM_KIND_CLIP ? m_phoneClipRoot : m_phonePictureRoot) + m_cameraFolder + u"\\";
    // Compares the whole path, so a new camera folder name, another folder number, or a kind with
    // a different root makes the folder count as unknown.
    known = parent + decimal(folder) + kDcimFolderSuffix == m_lastNameFolder;
  }
  // Cleared until a name is handed out, so after a failure the next call checks the folders again.
  m_lastNameFolder.clear();
  auto folderPath = [&]() { return parent + decimal(folder) + kDcimFolderSuffix; };
  // The folder, a backslash and the file name take 8 + 1 + 12 = 21 characters. With a limit of 260
  // the parent may have 238, its backslash included: 259 characters and the terminator.
  auto makeFolders = [&]() {
    parent.clear();
    DcimResult made = parentFolder(m_storage, kind, &parent);
    if (made != DCIM_OK) return made;
    parent.push_back(u'\\');
    // "NNNTAVLO\DSC_nnnn.jpg" follows the parent: refuse before making folders that could hold no name.
    if (parent.size() + 8 + 1 + kMediaNameLength >= limit) {
      Trace(__FILE__, __LINE__, LOG_ERROR, "DCIM: the path is too long");
      return DCIM_OUT_OF_MEMORY;
    }
    return ensureDirectory(parent, decimal(folder) + kDcimFolderSuffix);
  };
  DcimResult result = DCIM_OK;
  if (!known && (result = makeFolders()) != DCIM_OK) return result;

  result = probeNumber(folderPath(), file);
  // The remembered folder may have been deleted since: make the folders and probe once more. When
  // they were made just now, the error is real and goes to the caller.
  if (result == DCIM_FILE_ERROR && known) {
    if ((result = makeFolders()) != DCIM_OK) return result;
    result = probeNumber(folderPath(), file);
  }
  if (result == DCIM_FILE_ERROR) return result;
  bool wrapped = false;
  // Each round moves to the next free number. In a full folder `file` is set to kLastFile and the
  // result stays "taken", so the next increment overflows and opens the next folder.
  while (result == DCIM_NUMBER_TAKEN) {
    ++file;
    if (file > kLastFile) {
      if (folder < kLastFolder) {
        ++folder;
      } else if (!wrapped) {
        // After the last folder the search starts again at the first one, once, to find gaps
        // there. Reaching the end a second time means no number is free, and without this flag the
        // loop would not end.
        wrapped = true;
        folder = kFirstFolder;
      } else {
        return DCIM_EXHAUSTED;
      }
      file = kFirstFile;
      DcimResult made = ensureDirectory(parent, decimal(folder) + kDcimFolderSuffix);
      if (made != DCIM_OK) return made;
    }
    DcimResult found = findFreeInFolder(folderPath(), &file);
    if (found == DCIM_OK) {
      result = DCIM_OK;
    } else if (found == DCIM_NOT_FOUND) {
      file = kLastFile;  // the next round moves on to the next folder
    } else {
      return found;
    }
  }

  std::u16string name = kind == DCIM_KIND_CLIP ? kClipTemplate : kPictureTemplate;
  writeNumber(&name, kNumberOffset, file);
  DcimResult copied = answer(folderPath() + u"\\" + name);
  if (copied != DCIM_OK) return copied;
  // Moves on only after the path was delivered, so a path that is too long uses up no number.
  ++file;
  // For the card nothing is remembered, and each call looks for the card and its folders anew.
  if (m_storage == DCIM_STORAGE_PHONE) m_lastNameFolder = folderPath();
  return DCIM_OK;
}

bool DCIM::parseMediaName(const WCHAR* name, uint32_t filter, uint32_t* kind, uint32_t* number) {
  return parseDcimMediaName(name, filter, kind, number);
}

// ---- Space ----

DcimResult DCIM::spaceOn(uint32_t storage, bool onDcimFolder, uint64_t* freeKB, uint64_t* totalKB) {
  std::u16string path = u"\\";
  if (storage == DCIM_STORAGE_CARD) {
    std::u16string card;
    if (findCard(&card) != DCIM_OK) return DCIM_FILE_ERROR;
    path = u"\\" + card + u"\\";
    // For the card the question may be put to its DCIM folder, which is made first because the
    // query needs an existing path. The phone is asked at its root either way.
    if (onDcimFolder) {
      if (ensureDirectory(path, kDcimFolder) != DCIM_OK) return DCIM_FILE_ERROR;
      path += kDcimFolder;
    }
  }
  ULARGE_INTEGER freeToCaller{};
  ULARGE_INTEGER total{};
  ULARGE_INTEGER totalFree{};
  if (!GetDiskFreeSpaceExW(path.c_str(), &freeToCaller, &total, &totalFree)) return DCIM_FILE_ERROR;
  *freeKB = freeToCaller.QuadPart / 1024;
  if (totalKB) *totalKB = total.QuadPart / 1024;
  return DCIM_OK;
}

DcimResult DCIM::getFreeKB(uint32_t storage, uint32_t* kilobytes) {
  if (kilobytes) *kilobytes = 0;
  uint64_t freeKB = 0;
  DcimResult result = spaceOn(storage, false, &freeKB, nullptr);
  if (result != DCIM_OK) return result;
  uint64_t reserve = static_cast<uint64_t>(m_reserveKB);
  // Compared before subtracting, as the values are unsigned: 5000 KB free with a reserve of 2000
  // gives 3000, while 1500 free gives 0 and not a huge number.
  if (kilobytes) *kilobytes = freeKB > reserve ? saturate(freeKB - reserve) : 0;
  return DCIM_OK;
}

DcimResult DCIM::getUsedPercent(uint32_t storage, uint32_t* percent) {
  if (percent) *percent = 0;
  uint64_t freeKB = 0;
  uint64_t totalKB = 0;
  if (spaceOn(storage, true, &freeKB, &totalKB) != DCIM_OK) return DCIM_FILE_ERROR;
  // Counts in units of 100 KB with the reserve taken off the total. With 1,000,000 KB in all,
  // 10,000 reserved and 495,000 free, total is 9900, free is 4950 and the result is 50 percent.
  int64_t total = (static_cast<int64_t>(totalKB) - m_reserveKB) / 100;
  int64_t free = static_cast<int64_t>(freeKB) / 100;
  // A storage no larger than the reserve has no meaningful percentage, and zero would divide by
  // zero below.
  if (total <= 0) return DCIM_FILE_ERROR;
  int64_t used = (total - free) * 100 / total;
  // The reserve is not taken off the free space, so an empty storage comes out below zero: (9900 -
  // 10000) * 100 / 9900 is -1, shown as 0.
  if (percent) *percent = static_cast<uint32_t>(std::clamp<int64_t>(used, 0, 100));
  return DCIM_OK;
}

DcimResult DCIM::getCapacity(uint32_t mode, uint32_t storage, int32_t kilobytesPerItem, uint32_t* count) {
  // Also covers the 0 that estimatedPictureKB answers for unknown indexes, which would otherwise
  // divide by zero.
  if (kilobytesPerItem <= 0) kilobytesPerItem = 1;
  uint64_t freeKB = 0;
  if (spaceOn(storage, true, &freeKB, nullptr) != DCIM_OK) return DCIM_FILE_ERROR;
  // Signed, so free space below the reserve gives a negative room and then 0 items. The cap keeps
  // the conversion from overflowing.
  int64_t room = static_cast<int64_t>(std::min<uint64_t>(freeKB, INT64_MAX / 2)) - m_reserveKB;
  uint64_t items = room > 0 ? static_cast<uint64_t>(room) / static_cast<uint64_t>(kilobytesPerItem) : 0;
  // In mode 1 fewer than six items count as none: 2000 KB of room at 400 KB each gives 5, reported
  // as 0; in mode 0 it stays 5.
  if (mode == 1 && items < 6) items = 0;
  if (count) *count = saturate(items);
  return DCIM_OK;
}

DcimResult DCIM::getCapacity(uint32_t mode, int32_t kilobytesPerItem, uint32_t* count) {
  return getCapacity(mode, m_storage, kilobytesPerItem, count);
}

// Looks up a rough size in KB by size index (row) and quality index (column); within a row a
// higher quality index means a smaller file. Size 1 with quality 2 is 129 KB, or 126 in
// widescreen. Unknown indexes give 0.
int32_t DCIM::estimatedPictureKB(uint32_t sizeIndex, uint32_t quality, bool widescreen) {
  static constexpr int32_t kWide[5][3] = {{546, 290, 166}, {299, 177, 126}, {140, 62, 61}, {67, 63, 38}, {15, 10, 9}};
  static constexpr int32_t kStandard[5][3] = {
      {713, 363, 310}, {451, 216, 129}, {217, 95, 73}, {94, 85, 40}, {20, 13, 8}};
  if (sizeIndex > 4 || quality > 2) return 0;
  return widescreen ? kWide[sizeIndex][quality] : kStandard[sizeIndex][quality];
}

bool DCIM::estimatePhotosLeft(uint32_t* count) {
  if (count) *count = 0;
  Settings* settings = Settings_Instance();
  if (!settings) return false;
  uint32_t source = 0;
  uint32_t size = 0;
  uint32_t quality = 0;
  uint32_t aspect = 0;
  uint32_t saveTo = 0;
  // Read first, because the camera in use decides which picture size property applies.
  settings->getValue(PROPERTY_SOURCE_CAMERA, &source, PropertyScope::Persistent);
  settings->getValue(source == 0 ? PROPERTY_PHOTO_PICTURE_SIZE : PROPERTY_PHOTO_FRONT_CAMERA_PICTURE_SIZE, &size,
                     PropertyScope::Persistent);
  settings->getValue(PROPERTY_PHOTO_QUALITY, &quality, PropertyScope::Persistent);
  settings->getValue(PROPERTY_PHOTO_ASPECT_RATIO, &aspect, PropertyScope::Persistent);
  settings->getValue(PROPERTY_GEN_SAVE_TO, &saveTo, PropertyScope::Persistent);
  // With 129 KB per picture and 129,000 KB free above the reserve, the answer is 1000.
  int32_t perPicture = estimatedPictureKB(size, quality, aspect == 1);
  uint32_t left = 0;
  // One reading of the value everywhere: 1 is the card, anything else the phone.
  if (getCapacity(0, saveTo == 1 ? DCIM_STORAGE_CARD : DCIM_STORAGE_PHONE, perPicture, &left) != DCIM_OK) return false;
  if (count) *count = left;
  return true;
}

// ---- Files ----

bool DCIM::deleteMediaFile(const WCHAR* path) {
  if (!path || !*path) return false;
  auto remove = [](const std::u16string& name) {
    if (DeleteFileW(name.c_str())) return true;
    DWORD error = GetLastError();
    // A file that is already gone counts as deleted, so repeating a deletion succeeds and a clip
    // without a thumbnail is no failure.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  };
  std::u16string name(path);
  bool ok = remove(name);
  // The thumbnail only of a real clip name: "x.3gp" gives "x.thm"; a name merely ending in "3gp" has none.
  size_t slash = name.find_last_of(u'\\');
  std::u16string_view base = std::u16string_view(name).substr(slash == std::u16string::npos ? 0 : slash + 1);
  if (endsWithIgnoreCase(name, u".3gp") && base.size() > 4) {
    std::u16string thumbnail = name.substr(0, name.size() - 3) + u"thm";
    // The deletion stands before `ok` so that the thumbnail is tried even when the clip itself
    // could not be deleted.
    ok = remove(thumbnail) && ok;
  }
  return ok;
}

// The kind and the card flag come from the path alone and are filled in even when the file cannot
// be opened and the answer is false.
bool DCIM::getFileInfo(const WCHAR* path, DcimFileInfo* info) {
  if (!path || !info) return false;
  std::u16string_view name(path);
  info->kind = endsWithIgnoreCase(name, u"jpg")   ? DCIM_KIND_PICTURE
               : endsWithIgnoreCase(name, u"3gp") ? DCIM_KIND_CLIP
                                                  : DCIM_KIND_OTHER;
  info->onCard = name.find(m_cardFolderName) != std::u16string_view::npos;
  info->dateText = nullptr;
  info->timeText = nullptr;
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  uint64_t size = (static_cast<uint64_t>(high) << 32) | low;
  info->sizeKB = saturate(size / 1024);
  FILETIME created{};
  FILETIME local{};
  SYSTEMTIME when{};
  bool haveTime = GetFileTime(file, &created, nullptr, nullptr) && FileTimeToLocalFileTime(&created, &local) &&
                  FileTimeToSystemTime(&local, &when);
  CloseHandle(file);
  if (haveTime) {
    // The text pointers lead into buffers reached through `info`, so they are no use once it is
    // gone. A time that cannot be read or formatted leaves its pointer null and is not a failure.
    if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &when, nullptr, info->dateBuffer, 256) > 0)
      info->dateText = info->dateBuffer;
    if (GetTimeFormatW(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &when, nullptr, info->timeBuffer, 256) > 0)
      info->timeText = info->timeBuffer;
  }
  return true;
}

// ---- The hidden save folder ----

DcimResult DCIM::getSaveFolder(const WCHAR* finalPath, std::u16string* folder) {
  if (!finalPath || !folder) return DCIM_INVALID_ARGUMENT;
  std::u16string card;
  std::u16string_view path(finalPath);
  std::u16string parent;
  if (findCard(&card) == DCIM_OK) {
    std::u16string cardRoot = u"\\" + card + u"\\";
    // Letter case is ignored, and the path must go on after the card's root, as the root alone
    // names no file.
    if (path.size() > cardRoot.size() && equalsIgnoreCase(path.substr(0, cardRoot.size()), cardRoot)) {
      DcimResult made = ensureDirectory(cardRoot, kDcimFolder);
      if (made != DCIM_OK) return made;
      parent = cardRoot + kDcimFolder + u"\\";
    }
  }
  if (parent.empty()) {
    DcimResult made = ensureDirectory(m_phonePictureRoot, m_cameraFolder);
    if (made != DCIM_OK) return made;
    parent = m_phonePictureRoot + m_cameraFolder + u"\\";
  }
  DcimResult made = ensureDirectory(parent, kSaveFolderName);
  if (made != DCIM_OK) return made;
  *folder = parent + kSaveFolderName;
  return DCIM_OK;
}

// Deletes whatever files the save folders hold, so it must not run while a picture is being
// written there.
void DCIM::cleanSaveFolders() {
  cleanSaveFolder(m_phonePictureRoot + m_cameraFolder + u"\\" + kSaveFolderName);
  std::u16string card;
  if (findCard(&card) == DCIM_OK) cleanSaveFolder(u"\\" + card + u"\\" + kDcimFolder + u"\\" + kSaveFolderName);
}

void DCIM::cleanSaveFolder(const std::u16string& folder) {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((folder + u"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  // The names are collected first and deleted after the search is closed, so the deletions do not
  // disturb the enumeration.
  std::vector<std::u16string> leftovers;
  do {
    data.cFileName[MAX_PATH - 1] = 0;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) leftovers.push_back(folder + u"\\" + data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  for (const std::u16string& leftover : leftovers) {
    Log(__FILE__, __LINE__, LOG_WARNING, u"DCIM: removing an unfinished picture %s\n", leftover.c_str());
    DeleteFileW(leftover.c_str());
  }
}

// ---- The fallback list ----

DcimResult DCIM::refreshFileList(uint32_t mediaFilter, uint32_t storageFilter, uint32_t* total) {
  // Cleared before the filters are checked, so a refused call leaves an empty list and not the
  // former one.
  m_fileList.clear();
  if (total) *total = 0;
  if (mediaFilter > kDcimFilterBoth || storageFilter > kDcimFilterBoth) return DCIM_INVALID_ARGUMENT;
  std::vector<DcimListRoot> roots;
  bool phone = storageFilter == DCIM_STORAGE_PHONE || storageFilter == kDcimFilterBoth;
  bool cardWanted = storageFilter == DCIM_STORAGE_CARD || storageFilter == kDcimFilterBoth;
  if (phone && mediaFilter != DCIM_KIND_CLIP) roots.push_back({m_phonePictureRoot + m_cameraFolder, false});
  if (phone && mediaFilter != DCIM_KIND_PICTURE) {
    std::u16string clips = m_phoneClipRoot + m_cameraFolder;
    // Both roots may be one folder; its files are listed once.
    if (roots.empty() || !equalsIgnoreCase(roots.back().path, clips)) roots.push_back({clips, false});
  }
  std::u16string card;
  // A missing card is no error: its folder is left out and the phone's files are still listed.
  if (cardWanted && findCard(&card) == DCIM_OK) roots.push_back({u"\\" + card + u"\\" + kDcimFolder, true});
  m_fileList.refresh(roots, mediaFilter);
  if (total) *total = m_fileList.total();
  return DCIM_OK;
}
