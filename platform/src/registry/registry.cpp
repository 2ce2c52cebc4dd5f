/*
 * Implements the registry functions of the platform API, and helpers for the platform's own code,
 * on top of RegistryStore. registryKeyId turns an HKEY into a key id, from a fixed root or from
 * KeyTable; the id and the names then go to the store of the process, and value bytes return to
 * the caller through copyOut. For notifications, a condition becomes a filter and the caller's
 * function is wrapped, both go to RegistryNotifier as a watch, and NotifyTable links the returned
 * handle to that watch until it is closed. Handles mean something only within the process, while
 * key ids live in the shared file.
 */
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/wstring.h"
#include "registry/Registry.h"
#include "registry/RegistryNotifier.h"

namespace platform {
namespace {

// Largest size in bytes of one value accepted by RegSetValueExW and RegSetValuesW; exactly 1048576
// bytes still pass. The limit also keeps sizes well inside the int that the store hands to SQLite.
constexpr DWORD kMaxValueSize = 1024 * 1024;

// Open keys: a handle is a small number that names a key id. The predefined roots are not in the table.
class KeyTable {
 public:
  // The table is never destroyed, so registry calls made by other static objects during process
  // exit still find it.
  static KeyTable& instance() {
    static KeyTable* s_table = new KeyTable();
    return *s_table;
  }

  // Opening one key twice gives two handles, and each has to be closed on its own.
  HKEY insert(RegistryKeyId id) {
    std::lock_guard<std::mutex> guard(m_mutex);
    uintptr_t handle = m_next;
    // Numbers run 0x1000, 0x1004, 0x1008 and are not given out again after a close, so a stale
    // handle fails its lookup instead of naming another key.
    m_next += 4;
    m_keys.emplace(handle, id);
    return reinterpret_cast<HKEY>(handle);
  }

  // Tells only that the handle is open. The key behind it may have been deleted meanwhile, which
  // shows when the store is asked. *id is untouched for an unknown handle.
  bool lookup(HKEY key, RegistryKeyId* id) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_keys.find(reinterpret_cast<uintptr_t>(key));
    if (found == m_keys.end()) return false;
    *id = found->second;
    return true;
  }

  // Answers false for a handle that is unknown or already closed, which RegCloseKey reports as
  // ERROR_INVALID_HANDLE.
  bool remove(HKEY key) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_keys.erase(reinterpret_cast<uintptr_t>(key)) != 0;
  }

 private:
  std::mutex m_mutex;
  std::map<uintptr_t, RegistryKeyId> m_keys;
  uintptr_t m_next = 0x1000;
};

// Null counts as empty: as a sub-key path it means the key itself, as a value name the value
// without a name. The view borrows the caller's string.
std::u16string_view view(LPCWSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

bool isStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Copies a value into a caller's buffer with the registry's size rules (see RegQueryValueExW).
LONG copyOut(const RegistryValue& value, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  // Set before the size checks, so the caller learns the type even when the data does not fit.
  if (type) *type = value.type;
  DWORD size = static_cast<DWORD>(value.data.size());
  // Without a buffer this is a question for the size, and it succeeds.
  if (!data) {
    if (dataSize) *dataSize = size;
    return ERROR_SUCCESS;
  }
  if (!dataSize) return ERROR_INVALID_PARAMETER;
  DWORD room = *dataSize;
  *dataSize = size;
  // The needed size is already in *dataSize here, and no byte of the buffer has been touched.
  if (room < size) return ERROR_MORE_DATA;
  if (size) std::memcpy(data, value.data.data(), size);
  bool terminated = size >= 2 && value.data[size - 1] == 0 && value.data[size - 2] == 0;
  // Text stored without a terminator gets one if there is room, but *dataSize still counts only
  // the stored bytes. "ab" stored as 4 bytes is terminated in a buffer of 6; with a buffer of 4 it
  // is copied as it is and the call succeeds. The subtraction cannot wrap, since room is at least
  // size by now.
  if (isStringType(value.type) && !terminated && room - size >= 2) {
    data[size] = 0;
    data[size + 1] = 0;
  }
  return ERROR_SUCCESS;
}

// Wraps a Win32 code as a failure HRESULT: ERROR_FILE_NOT_FOUND (2) becomes 0x80070002.
HRESULT hresultFrom(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

bool valueAsString(const RegistryValue* value, std::u16string* text) {
  if (!value || !isStringType(value->type)) return false;
  // An odd last byte is dropped: 5 bytes give 2 characters. The bytes are copied, not cast,
  // because the byte vector promises no alignment for 16-bit units.
  text->assign(value->data.size() / 2, u'\0');
  if (!text->empty()) std::memcpy(text->data(), value->data.data(), text->size() * 2);
  // Cuts at the first null character, which removes the terminator and leaves only the first
  // string of a REG_MULTI_SZ.
  size_t end = text->find(u'\0');
  if (end != std::u16string::npos) text->resize(end);
  return true;
}

// Whether a value meets a notification condition. A value that is missing, or of the wrong kind for the
// comparison, does not meet any condition but "any change".
bool meets(const NOTIFICATIONCONDITION& condition, const std::u16string& target, const RegistryValue* value) {
  REG_COMPARISONTYPE kind = condition.ctComparisonType;
  // Comes before the null check so that the removal of a value is reported too.
  if (kind == REG_CT_ANYCHANGE) return true;
  if (!value) return false;
  if (value->type == REG_DWORD && value->data.size() == 4) {
    DWORD number = 0;
    std::memcpy(&number, value->data.data(), 4);
    // The mask applies to the stored number and not to the target. A value of 0x12 with mask 0x0F
    // becomes 2 and equals a target of 2; a target with bits outside the mask can never be equal.
    number &= condition.dwMask;
    DWORD wanted = condition.TargetValue.dw;
    switch (kind) {
      case REG_CT_EQUAL: return number == wanted;
      case REG_CT_NOT_EQUAL: return number != wanted;
      case REG_CT_GREATER: return number > wanted;
      case REG_CT_GREATER_OR_EQUAL: return number >= wanted;
      case REG_CT_LESS: return number < wanted;
      case REG_CT_LESS_OR_EQUAL: return number <= wanted;
      // The text comparisons do not apply to numbers.
      default: return false;
    }
  }
  std::u16string text;
  // Also turns away a REG_DWORD whose data is not 4 bytes long, since it skipped the branch above
  // and is not text.
  if (!valueAsString(value, &text)) return false;
  // Both sides are folded, so text is compared without regard to case, as names are.
  std::u16string folded = registryFold(text), wanted = registryFold(target);
  switch (kind) {
    case REG_CT_EQUAL: return folded == wanted;
    case REG_CT_NOT_EQUAL: return folded != wanted;
    case REG_CT_CONTAINS: return folded.find(wanted) != std::u16string::npos;
    case REG_CT_STARTS_WITH: return folded.starts_with(wanted);
    case REG_CT_ENDS_WITH: return folded.ends_with(wanted);
    // Greater and less have no meaning for text here, so they are never met.
    default: return false;
  }
}

// Notification handles name watches of the notifier; they are not kernel handles.
class NotifyTable {
 public:
  static NotifyTable& instance() {
    static NotifyTable* s_table = new NotifyTable();
    return *s_table;
  }
  // Only draws a number. Until bind is called, take does not know the handle.
  HREGNOTIFY reserve() {
    std::lock_guard<std::mutex> guard(m_mutex);
    uintptr_t handle = m_next;
    m_next += 4;
    return reinterpret_cast<HREGNOTIFY>(handle);
  }
  void bind(HREGNOTIFY notify, int watchId) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_watches[reinterpret_cast<uintptr_t>(notify)] = watchId;
  }
  // Lookup and removal happen under one lock, so when two threads close the same handle, only one
  // receives the watch id.
  bool take(HREGNOTIFY notify, int* watchId) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_watches.find(reinterpret_cast<uintptr_t>(notify));
    if (found == m_watches.end()) return false;
    *watchId = found->second;
    m_watches.erase(found);
    return true;
  }

 private:
  std::mutex m_mutex;
  std::map<uintptr_t, int> m_watches;
  // After 1024 opened keys, KeyTable reaches this number too. That is harmless, because a
  // notification handle is looked up only here and an HKEY only there.
  uintptr_t m_next = 0x2000;
};

}  // namespace

// Does not touch the store, so success does not mean that the key still exists. *id is left alone
// for an unknown handle.
LONG registryKeyId(HKEY key, RegistryKeyId* id) {
  if (key == HKEY_CLASSES_ROOT) {
    *id = kClassesRootId;
  } else if (key == HKEY_CURRENT_USER) {
    *id = kCurrentUserId;
  } else if (key == HKEY_LOCAL_MACHINE) {
    *id = kLocalMachineId;
  } else if (!KeyTable::instance().lookup(key, id)) {
    return ERROR_INVALID_HANDLE;
  }
  return ERROR_SUCCESS;
}

LONG registryRead(HKEY key, std::u16string_view subKey, std::u16string_view name, RegistryValue* value) {
  RegistryKeyId id = 0;
  if (LONG error = registryKeyId(key, &id)) return error;
  RegistryStore& store = RegistryStore::forProcess();
  // `id` is both start and result, which works because findKey takes the parent by value. If
  // another process deletes the key before the next call, getValue answers ERROR_FILE_NOT_FOUND,
  // just as for a missing value.
  if (LONG error = store.findKey(id, subKey, &id)) return error;
  return store.getValue(id, name, value);
}

LONG registryWrite(HKEY key, std::u16string_view subKey, std::u16string_view name, const RegistryValue& value) {
  RegistryKeyId id = 0;
  if (LONG error = registryKeyId(key, &id)) return error;
  RegistryStore& store = RegistryStore::forProcess();
  bool created = false;
  // The keys are committed before the value is written: they remain if setValue fails, and a key
  // deleted in between makes it answer ERROR_KEY_DELETED.
  if (LONG error = store.createKey(id, subKey, &id, &created)) return error;
  return store.setValue(id, name, value);
}

// A missing value, a value that is not text and a store error all answer nullopt; a value that
// holds empty text answers an empty string.
std::optional<std::u16string> registryReadString(HKEY key, std::u16string_view subKey, std::u16string_view name) {
  RegistryValue value;
  if (registryRead(key, subKey, name, &value) != ERROR_SUCCESS) return std::nullopt;
  std::u16string text;
  if (!valueAsString(&value, &text)) return std::nullopt;
  return text;
}

// Adds only what is absent, so it can run at each start without undoing settings changed since.
LONG seedPhoneRegistry() {
  // `number` is used only when `text` is null.
  struct Seed {
    HKEY root;
    const char16_t* key;
    const char16_t* name;
    DWORD number;
    const char16_t* text;  // a REG_SZ when set
  };
  static const Seed kSeeds[] = {
      {HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", u"SlideKey", 0, nullptr},
      {HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", u"Folder", 0, u"Storage Card"},
      {HKEY_LOCAL_MACHINE, u"System\\Pictures\\Camera\\OEM\\DisablingConditions", u"CSPValue", 0, nullptr},
      {HKEY_LOCAL_MACHINE, u"Software\\Drivers\\OJ", u"DisableFunction", 0, nullptr},
      {HKEY_CURRENT_USER, u"ControlPanel\\Volume", u"Volume", 0xFFFFFFFF, nullptr},
      {HKEY_CURRENT_USER, u"ControlPanel\\BackLight", u"LightDetectOn", 1, nullptr},
      {HKEY_CURRENT_USER, u"ControlPanel\\BackLight", u"ACBrightness", 10, nullptr},
      {HKEY_CURRENT_USER, u"ControlPanel\\BackLight", u"Brightness", 7, nullptr},
      // The messaging client: a clip may fill 95 percent of a message; the active connection profile "Operator"
      // sends over WAP 2.0 with messages of at most 300 KB (100 KB over WAP 1.x).
      {HKEY_LOCAL_MACHINE, u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\Capture", u"VideoFileRatio", 95, nullptr},
      {HKEY_LOCAL_MACHINE, u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1", u"DefaultSetting", 0, u"Operator"},
      {HKEY_LOCAL_MACHINE, u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1\\MMSCSetting\\Operator", u"WapType", 1,
       nullptr},
      {HKEY_LOCAL_MACHINE, u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1\\MMSCSetting\\Operator",
       u"WAP1SendDefaultSize", 102400, nullptr},
      {HKEY_LOCAL_MACHINE, u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1\\MMSCSetting\\Operator",
       u"WAP2SendDefaultSize", 307200, nullptr},
  };
  // One transaction for all of them: a fresh device is seeded with one flush to the disk, not one per value.
  std::vector<RegistryStore::MissingValue> missing;
  for (const Seed& seed : kSeeds) {
    RegistryValue value;
    if (seed.text) {
      std::u16string_view text(seed.text);
      value.type = REG_SZ;
      // The stored text includes its terminator, left over from the zero fill: "Operator" has 8
      // characters, so 18 bytes are made and 16 copied.
      value.data.resize((text.size() + 1) * 2, 0);
      std::memcpy(value.data.data(), text.data(), text.size() * 2);
    } else {
      value.type = REG_DWORD;
      value.data.resize(4);
      std::memcpy(value.data.data(), &seed.number, 4);
    }
    RegistryKeyId root = 0;
    if (LONG error = registryKeyId(seed.root, &root)) return error;
    // Path and name are kept as views; they stay valid until addMissing because they point at
    // string literals.
    missing.push_back({root, seed.key, seed.name, std::move(value)});
  }
  return RegistryStore::forProcess().addMissing(missing);
}

// The watch keeps the key id and not the handle, so closing `key` later does not end it. An
// unknown handle answers -1, which cannot be a watch id if ids count up from the notifier's first,
// 1. No filter is passed, so every change is reported.
int registryWatch(HKEY key, std::u16string_view subKey, std::u16string_view name, RegistryNotifier::Callback callback) {
  RegistryKeyId id = 0;
  if (registryKeyId(key, &id) != ERROR_SUCCESS) return -1;
  return RegistryNotifier::instance().watch(id, std::u16string(subKey), std::u16string(name), std::move(callback));
}

void registryUnwatch(int id) { RegistryNotifier::instance().unwatch(id); }

}  // namespace platform

using namespace platform;

// Never creates a key. `options` and `access` are not looked at, so a handle can be used for
// reading and writing alike. *result is written only on success.
PLATFORM_API LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  RegistryKeyId id = 0;
  if (LONG error = registryKeyId(key, &id)) return error;
  if (LONG error = RegistryStore::forProcess().findKey(id, view(subKey), &id)) return error;
  *result = KeyTable::instance().insert(id);
  return ERROR_SUCCESS;
}

// Opens the key if it exists, else makes it with its missing parents. `keyClass`, `options`,
// `access` and `security` have no effect.
PLATFORM_API LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                  REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  RegistryKeyId id = 0;
  if (LONG error = registryKeyId(key, &id)) return error;
  bool created = false;
  if (LONG error = RegistryStore::forProcess().createKey(id, view(subKey), &id, &created)) return error;
  *result = KeyTable::instance().insert(id);
  // Reported as new as soon as one component of the path had to be made.
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

PLATFORM_API LONG RegCloseKey(HKEY key) {
  // The roots have no entry in the table, so closing one succeeds without effect and it stays
  // usable.
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  return KeyTable::instance().remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Only checks the handle. Nothing waits to be flushed, because a write is committed with full
// synchronisation before its call returns.
PLATFORM_API LONG RegFlushKey(HKEY key) {
  RegistryKeyId id = 0;
  return registryKeyId(key, &id);
}

PLATFORM_API LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                   LPDWORD dataSize) {
  // Checked before the store is read. Without `data`, `dataSize` may be null as well, which asks
  // only for the type or for whether the value exists.
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  RegistryKeyId id = 0;
  if (LONG error = registryKeyId(key, &id)) return error;
  RegistryValue value;
  if (LONG error = RegistryStore::forProcess().getValue(id, view(valueName), &value)) return error;
  return copyOut(value, type, data, dataSize);
}

PLATFORM_API LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                 DWORD dataSize) {
  // Null data with size 0 is allowed and stores an empty value. The type is not checked against
  // the data, so a REG_DWORD of 3 bytes is stored as given, and readers have to check the size
  // themselves.
  if (dataSize > kMaxValueSize || (dataSize && !data)) return ERROR_INVALID_PARAMETER;
  RegistryKeyId id = 0;
  if (LONG error = registryKeyId(key, &id)) return error;
  RegistryValue value;
  value.type = type;
  if (dataSize) value.data.assign(data, data + dataSize);
  return RegistryStore::forProcess().setValue(id, view(valueName), value);
}

PLATFORM_API LONG RegSetValuesW(HKEY key, const REGVALUEENTRYW* values, DWORD count) {
  if (count && !values) return ERROR_INVALID_PARAMETER;
  // Names are held as views of the caller's strings, while the data is copied.
  std::vector<std::pair<std::u16string_view, RegistryValue>> batch;
  batch.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    const REGVALUEENTRYW& entry = values[i];
    // All entries are checked before the store is touched, so a bad third entry leaves the first
    // two unwritten.
    if (entry.dataSize > kMaxValueSize || (entry.dataSize && !entry.data)) return ERROR_INVALID_PARAMETER;
    RegistryValue value;
    value.type = entry.type;
    if (entry.dataSize) value.data.assign(entry.data, entry.data + entry.dataSize);
    batch.emplace_back(view(entry.valueName), std::move(value));
  }
  RegistryKeyId id = 0;
  if (LONG error = registryKeyId(key, &id)) return error;
  return RegistryStore::forProcess().setValues(id, batch);
}

// Two equal answers tell a caller that values it read in between are still current. A higher one
// does not prove a difference, since rewriting the same data counts too.
PLATFORM_API LONG RegQueryChangeCount(DWORD64* count) {
  if (!count) return ERROR_INVALID_PARAMETER;
  return RegistryStore::forProcess().changeCount(count);
}

PLATFORM_API LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  RegistryKeyId id = 0;
  if (LONG error = registryKeyId(key, &id)) return error;
  return RegistryStore::forProcess().deleteValue(id, view(valueName));
}

// Removes the key with everything below it, and with a null `subKey` the key of the handle itself.
// Handles to deleted keys stay in the table until they are closed.
PLATFORM_API LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  RegistryKeyId id = 0;
  if (LONG error = registryKeyId(key, &id)) return error;
  return RegistryStore::forProcess().deleteKey(id, view(subKey));
}

PLATFORM_API LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD reserved,
                                LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (!valueName || !valueNameLength || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  RegistryKeyId id = 0;
  if (LONG error = registryKeyId(key, &id)) return error;
  std::u16string name;
  RegistryValue value;
  if (LONG error = RegistryStore::forProcess().enumValue(id, index, &name, &value)) return error;
  // On input the length counts the terminator, on success the answer does not. "Volume" needs 7: a
  // length of 6 answers ERROR_MORE_DATA and 7, while a length of 7 succeeds and answers 6.
  if (*valueNameLength <= name.size()) {
    *valueNameLength = static_cast<DWORD>(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(valueName, name.data(), name.size() * 2);
  valueName[name.size()] = 0;
  *valueNameLength = static_cast<DWORD>(name.size());
  // The name is already delivered at this point, even if the data turns out not to fit and
  // ERROR_MORE_DATA is answered.
  return copyOut(value, type, data, dataSize);
}

PLATFORM_API LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                                LPWSTR keyClass, LPDWORD classLength, FILETIME* lastWriteTime) {
  if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
  RegistryKeyId id = 0;
  if (LONG error = registryKeyId(key, &id)) return error;
  std::u16string found;
  if (LONG error = RegistryStore::forProcess().enumKey(id, index, &found)) return error;
  // Same rule as in RegEnumValueW: room for the terminator is required, but it is not counted in
  // the answer.
  if (*nameLength <= found.size()) {
    *nameLength = static_cast<DWORD>(found.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, found.data(), found.size() * 2);
  name[found.size()] = 0;
  *nameLength = static_cast<DWORD>(found.size());
  // The store keeps neither classes nor write times of keys, so the caller gets an empty class and
  // a zero time.
  if (keyClass && classLength && *classLength > 0) keyClass[0] = 0;
  if (classLength) *classLength = 0;
  if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

PLATFORM_API HRESULT RegistryNotifyCallback(HKEY key, LPCWSTR subKey, LPCWSTR valueName,
                                            REGISTRYNOTIFYCALLBACK callback, DWORD userData,
                                            NOTIFICATIONCONDITION* condition, HREGNOTIFY* notify) {
  if (!callback || !notify) return E_INVALIDARG;
  RegistryKeyId id = 0;
  if (LONG error = registryKeyId(key, &id)) return hresultFrom(error);
  RegistryNotifier::Filter filter;
  if (condition) {
    // Kinds outside the known range are refused here, before a watch exists.
    if (condition->ctComparisonType < REG_CT_ANYCHANGE || condition->ctComparisonType > REG_CT_ENDS_WITH)
      return E_INVALIDARG;
    NOTIFICATIONCONDITION copy = *condition;
    std::u16string target;
    // Relies on the text comparisons being the last kinds of the enumeration. Only for these is
    // the target read as a string pointer.
    bool isTextComparison = copy.ctComparisonType >= REG_CT_CONTAINS;
    if (isTextComparison) {
      if (!copy.TargetValue.psz) return E_INVALIDARG;
      target = copy.TargetValue.psz;
    }
    // The condition's text is copied now: the caller need not keep it.
    filter = [copy, target](const RegistryValue* value) { return meets(copy, target, value); };
  }
  // The handle is made before the watch starts, so the callback always gets the handle the caller receives.
  HREGNOTIFY handle = NotifyTable::instance().reserve();
  RegistryNotifier::Callback call = [callback, userData, handle](const RegistryValue* value) {
    // A value that is gone and one that is present but empty both reach the callback as null with
    // size 0, so it cannot tell them apart.
    const BYTE* bytes = value && !value->data.empty() ? value->data.data() : nullptr;
    UINT size = value ? static_cast<UINT>(value->data.size()) : 0;
    callback(handle, userData, bytes, size);
  };
  int watchId = RegistryNotifier::instance().watch(id, std::u16string(view(subKey)), std::u16string(view(valueName)),
                                                   std::move(call), std::move(filter));
  NotifyTable::instance().bind(handle, watchId);
  *notify = handle;
  return S_OK;
}

PLATFORM_API HRESULT RegistryCloseNotification(HREGNOTIFY notify) {
  int watchId = 0;
  // Taking the handle out first makes a second close answer E_INVALIDARG.
  if (!NotifyTable::instance().take(notify, &watchId)) return E_INVALIDARG;
  // Waits for a running callback unless called from it, so the caller must not hold a lock that
  // the callback needs.
  RegistryNotifier::instance().unwatch(watchId);
  return S_OK;
}

PLATFORM_API HRESULT RegistryGetDWORD(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD* data) {
  if (!data) return E_INVALIDARG;
  RegistryValue value;
  if (LONG error = registryRead(key, view(subKey), view(valueName), &value)) return hresultFrom(error);
  // A value of another type or size is refused and *data stays as it was; a missing value has
  // already answered 0x80070002 above.
  if (value.type != REG_DWORD || value.data.size() != 4) return E_INVALIDARG;
  std::memcpy(data, value.data.data(), 4);
  return S_OK;
}

// Makes missing keys on the way and replaces an existing value whatever its type was.
PLATFORM_API HRESULT RegistrySetDWORD(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD data) {
  RegistryValue value;
  value.type = REG_DWORD;
  value.data.resize(4);
  std::memcpy(value.data.data(), &data, 4);
  return hresultFrom(registryWrite(key, view(subKey), view(valueName), value));
}
