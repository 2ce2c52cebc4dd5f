// Internal: one connection to the device's registry file.
//
// The registry is a SQLite database in "<device>/registry.db" (write-ahead log, full synchronisation), so several
// processes of the device read and write it at once and every committed change survives a crash. Keys form a
// tree of ids; the three predefined roots have fixed ids. Names are kept as given and matched through their
// lower-case form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

using RegistryKeyId = int64_t;
constexpr RegistryKeyId kClassesRootId = 1;
constexpr RegistryKeyId kCurrentUserId = 2;
constexpr RegistryKeyId kLocalMachineId = 3;

struct RegistryValue {
  DWORD type = 0;
  std::vector<uint8_t> data;
  bool operator==(const RegistryValue&) const = default;
};

// Every operation answers a Win32 error code (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_BADDB ...).
// Thread-safe: calls on one store are serialised.
class RegistryStore {
 public:
  explicit RegistryStore(std::filesystem::path file);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // The store of this process for the current device folder. It is opened again after a fork (a connection must
  // not be shared with the parent) and when a test points the process at another device folder.
  static RegistryStore& forProcess();

  const std::filesystem::path& file() const { return m_file; }

  // Walks `path` (components separated by backslashes; empty components are skipped) from `parent`.
  LONG findKey(RegistryKeyId parent, std::u16string_view path, RegistryKeyId* id);
  LONG createKey(RegistryKeyId parent, std::u16string_view path, RegistryKeyId* id, bool* created);
  LONG deleteKey(RegistryKeyId parent, std::u16string_view path);

  // A value to be there: under root + path (keys made as needed), written only when no value of its name is.
  struct MissingValue {
    RegistryKeyId root;
    std::u16string_view path;
    std::u16string_view name;
    RegistryValue value;
  };
  // Adds every missing one of the values in one transaction; values already there are left alone.
  LONG addMissing(const std::vector<MissingValue>& values);
  bool keyExists(RegistryKeyId id);

  LONG getValue(RegistryKeyId key, std::u16string_view name, RegistryValue* value);
  LONG setValue(RegistryKeyId key, std::u16string_view name, const RegistryValue& value);
  // All of the values in one transaction, or none of them.
  LONG setValues(RegistryKeyId key, const std::vector<std::pair<std::u16string_view, RegistryValue>>& values);
  LONG deleteValue(RegistryKeyId key, std::u16string_view name);

  // The index-th value or sub-key in name order; ERROR_NO_MORE_ITEMS past the end.
  LONG enumValue(RegistryKeyId key, DWORD index, std::u16string* name, RegistryValue* value);
  LONG enumKey(RegistryKeyId key, DWORD index, std::u16string* name);

  // A number that changes whenever another connection (of this or another process) commits a change.
  LONG dataVersion(int64_t* version);
  // A number that changes whenever anything may have changed in the store: a change committed by another
  // connection, or any row this one wrote. Numbers are never reused within the process, also across stores.
  LONG changeCount(uint64_t* count);

 private:
  LONG open();
  sqlite3_stmt* statement(const char* sql);
  LONG childOf(RegistryKeyId parent, const std::string& lowerName, RegistryKeyId* id);
  bool keyExistsLocked(RegistryKeyId id);
  // createKey inside a transaction already begun.
  LONG createKeyLocked(RegistryKeyId parent, std::u16string_view path, RegistryKeyId* id, bool* created);
  // Commits when `result` is success, else rolls back; answers the outcome.
  LONG endTransaction(LONG result);
  LONG dataVersionLocked(int64_t* version);
  // The upsert of one value, which commits on its own outside a transaction; ERROR_KEY_DELETED when the key is gone.
  LONG upsertValue(RegistryKeyId key, std::u16string_view name, const RegistryValue& value);

  std::mutex m_mutex;
  std::filesystem::path m_file;
  sqlite3* m_db = nullptr;
  bool m_ready = false;
  std::map<const char*, sqlite3_stmt*> m_statements;
  // What changeCount last saw, and the number it answered for that.
  int64_t m_seenVersion = -1;
  int64_t m_seenChanges = -1;
  uint64_t m_changeCount = 0;
};

// Lower-case form used for matching names.
std::u16string registryFold(std::u16string_view name);

}  // namespace platform
