/*
 * Keeps a tree of keys and their typed values in two SQLite tables and serves them through one
 * connection. An operation on the tables takes m_mutex, calls open(), and then runs prepared
 * statements from a cache; the private helpers count on their caller having done both. Names are
 * folded and turned into UTF-8 on the way in, and the stored spelling is turned back into UTF-16
 * on the way out. Changes that need several statements run between BEGIN IMMEDIATE and
 * endTransaction, and SQLite's codes leave as Win32 errors.
 */
#include "registry/RegistryStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "internal/Device.h"
#include "platform/registry.h"
#include "platform/wstring.h"

namespace platform {
namespace {

// Runs at every open of a store, so each statement must be harmless when repeated. The ids 1 to 3
// must match the root constants in the header, and deleteKey relies on them being the lowest. The
// uniqueness of (parent, lname) makes "Volume" and "VOLUME" under one parent the same key. As an
// INTEGER PRIMARY KEY, id is the rowid, which createKeyLocked reads back after an insert.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,"
    " lname TEXT NOT NULL, UNIQUE(parent, lname));"
    "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, name TEXT NOT NULL, lname TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, lname)) WITHOUT ROWID;"
    "INSERT OR IGNORE INTO keys(id, parent, name, lname) VALUES"
    " (1, 0, 'HKEY_CLASSES_ROOT', 'hkey_classes_root'),"
    " (2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
    " (3, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine');";

// Any answer of SQLite that is not "done" or "row" is reported as a damaged store, except a lock that outlasted
// the busy timeout.
LONG fromSqlite(int code) {
  // An extended code carries its primary code in the low byte: 517 (busy snapshot) masks to 5,
  // SQLITE_BUSY.
  switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_LOCK_VIOLATION;
    case SQLITE_NOMEM: return ERROR_OUTOFMEMORY;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY: return ERROR_ACCESS_DENIED;
    default: return ERROR_BADDB;
  }
}

// The parts are views into `path`, so its storage must outlive them. "\A\\B\" gives "A" and "B";
// an empty path gives no parts, which makes the callers stay at the key they started from.
std::vector<std::u16string_view> splitPath(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  // The last part ends at path.size(), which sets start to size + 1 and ends the loop. For "A"
  // that is end 1, then start 2 against a size of 1.
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Makes a cached statement ready for its next user when the scope ends, on early returns too. A
// statement left on a row would keep its read transaction open, and the next user would get it in
// the middle of a run. The statement itself stays owned by m_statements.
class Reset {
 public:
  explicit Reset(sqlite3_stmt* statement) : m_statement(statement) {}
  ~Reset() {
    if (m_statement) {
      sqlite3_reset(m_statement);
      sqlite3_clear_bindings(m_statement);
    }
  }
  Reset(const Reset&) = delete;
  Reset& operator=(const Reset&) = delete;

 private:
  sqlite3_stmt* m_statement;
};

// SQLite takes its own copy here because callers pass temporaries that are gone before the
// statement is stepped.
void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The text is fetched before its size, so that the size is that of the UTF-8 form. The result is a
// copy, since SQLite's pointer does not survive the reset of the statement.
std::u16string columnName(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  int size = sqlite3_column_bytes(statement, column);
  if (!text || size <= 0) return {};
  return utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(size)));
}

RegistryValue columnValue(sqlite3_stmt* statement, int typeColumn, int dataColumn) {
  RegistryValue value;
  // Read as 64 bits because a type above 0x7FFFFFFF does not fit SQLite's 32-bit int; 0xFFFFFFFF
  // is stored as 4294967295 and comes back unchanged.
  value.type = static_cast<DWORD>(sqlite3_column_int64(statement, typeColumn));
  const void* blob = sqlite3_column_blob(statement, dataColumn);
  int size = sqlite3_column_bytes(statement, dataColumn);
  // SQLite answers a null pointer for a blob of length zero; the data then stays empty, which is a
  // valid value.
  if (blob && size > 0) {
    const uint8_t* bytes = static_cast<const uint8_t*>(blob);
    value.data.assign(bytes, bytes + size);
  }
  return value;
}

}  // namespace

// Works on single UTF-16 units, so the length never changes. The stored lname columns hold this
// form: if the folding changed, rows written earlier could no longer be found under their names.
std::u16string registryFold(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = w16lower(c);
  return folded;
}

// Only remembers the path. The file is opened or created by the first operation, which can then
// report a failure as its result.
RegistryStore::RegistryStore(std::filesystem::path file) : m_file(std::move(file)) {}

RegistryStore::~RegistryStore() {
  // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
  // statements.
  for (auto& entry : m_statements) sqlite3_finalize(entry.second);
  if (m_db) sqlite3_close(m_db);
}

// Only the last store in the list is current. Going from folder A to B and back to A therefore
// makes a third store instead of finding the first again.
RegistryStore& RegistryStore::forProcess() {
  static std::mutex s_mutex;
  // Stores given up are kept, never closed: a reference handed out earlier stays valid, and after a fork the
  // parent's connection must not be used or closed here (closing it could release the parent's locks).
  static std::vector<std::unique_ptr<RegistryStore>>* s_stores = new std::vector<std::unique_ptr<RegistryStore>>();
  // A forked child inherits the list together with the parent's process id, so the comparison with
  // getpid() reveals the fork.
  static pid_t s_pid = 0;
  std::lock_guard<std::mutex> guard(s_mutex);
  std::filesystem::path file = deviceRoot() / "registry.db";
  // A new store after a fork, or for another device folder (tests only).
  if (s_stores->empty() || s_pid != getpid() || s_stores->back()->file() != file) {
    s_stores->push_back(std::make_unique<RegistryStore>(file));
    s_pid = getpid();
  }
  return *s_stores->back();
}

// Called with m_mutex held at the start of the operations. m_ready is set only after every step
// succeeded; if a step after the connection fails, m_db is kept and the next operation repeats the
// settings, the schema and the check on it.
LONG RegistryStore::open() {
  if (m_ready) return ERROR_SUCCESS;
  if (!m_db) {
    // The store is its owner's alone; its log and index files take the same permissions from it.
    int made = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
    // SQLite's own locking of the connection is switched off, so m_mutex is what keeps two threads
    // from using it at once.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(m_file.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
      // A failed open usually still hands out a connection object, which must be closed. With m_db
      // null again, the next operation tries to open the file anew.
      if (m_db) sqlite3_close(m_db);
      m_db = nullptr;
      return fromSqlite(rc);
    }
    // A statement waits up to 10 seconds for another connection's lock before it reports busy.
    // Other threads using this store wait as well, because m_mutex is held meanwhile.
    sqlite3_busy_timeout(m_db, 10000);
    sqlite3_extended_result_codes(m_db, 0);
  }
  // The journal mode is a property of the file: when another process has just set it, a busy answer is harmless.
  sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  // Unlike the journal mode, this setting belongs to the connection and is not kept in the file,
  // so each store has to make it.
  int rc = sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    // A file that is a database but not a registry (tables of another shape) is refused as damaged.
    rc = sqlite3_exec(m_db, "SELECT id, parent, name, lname FROM keys LIMIT 0;"
                            "SELECT key, name, lname, type, data FROM vals LIMIT 0;",
                      nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) return fromSqlite(rc);
  m_ready = true;
  return ERROR_SUCCESS;
}

// The cache compares addresses, not text, so `sql` must be a literal or otherwise live unchanged
// as long as the store; a reused buffer would find the statement of its earlier content. There is
// one statement per address, so a user must be done with it before the same query is started
// again. A failure answers null and is not cached.
sqlite3_stmt* RegistryStore::statement(const char* sql) {
  auto found = m_statements.find(sql);
  if (found != m_statements.end()) return found->second;
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK) {
    sqlite3_finalize(prepared);
    return nullptr;
  }
  m_statements.emplace(sql, prepared);
  return prepared;
}

// Must follow a successful BEGIN, after the statements of the transaction have been reset. A
// COMMIT that fails can leave the transaction open, and the extra ROLLBACK clears it so that the
// next BEGIN can work. When `result` is already an error, it is answered unchanged, whatever the
// ROLLBACK says.
LONG RegistryStore::endTransaction(LONG result) {
  int rc = sqlite3_exec(m_db, result == ERROR_SUCCESS ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  if (result == ERROR_SUCCESS && rc != SQLITE_OK) {
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return fromSqlite(rc);
  }
  return result;
}

// Writes *id only when the child is found. Callers use this by passing one variable as both parent
// and result: after ERROR_FILE_NOT_FOUND it still names the deepest key that exists.
LONG RegistryStore::childOf(RegistryKeyId parent, const std::string& lowerName, RegistryKeyId* id) {
  sqlite3_stmt* select = statement("SELECT id FROM keys WHERE parent = ?1 AND lname = ?2");
  if (!select) return ERROR_BADDB;
  Reset reset(select);
  sqlite3_bind_int64(select, 1, parent);
  bindText(select, 2, lowerName);
  int rc = sqlite3_step(select);
  if (rc == SQLITE_ROW) {
    *id = sqlite3_column_int64(select, 0);
    return ERROR_SUCCESS;
  }
  // Finishing without a row means there is no such child, which is an ordinary answer and not a
  // damaged store.
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : fromSqlite(rc);
}

LONG RegistryStore::findKey(RegistryKeyId parent, std::u16string_view path, RegistryKeyId* id) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (LONG error = open()) return error;
  // The walk uses a local, so *id is left alone when a component is missing. An empty path answers
  // `parent` itself without looking whether that key still exists.
  RegistryKeyId current = parent;
  for (std::u16string_view part : splitPath(path)) {
    if (LONG error = childOf(current, utf16ToUtf8(registryFold(part)), &current)) return error;
  }
  *id = current;
  return ERROR_SUCCESS;
}

LONG RegistryStore::createKeyLocked(RegistryKeyId parent, std::u16string_view path, RegistryKeyId* id, bool* created) {
  // A handle can outlive its key. Without this check, the new keys would hang below an id that no
  // longer exists and could not be reached from a root.
  if (!keyExistsLocked(parent)) return ERROR_KEY_DELETED;
  RegistryKeyId current = parent;
  // Each key found or made becomes the parent of the next part. For "A\B\C" with only A present, A
  // is found, then B and C are inserted. *created turns true once one key is made and is never set
  // to false here, so the caller must initialise it.
  for (std::u16string_view part : splitPath(path)) {
    std::string name = utf16ToUtf8(part);
    std::string lower = utf16ToUtf8(registryFold(part));
    LONG found = childOf(current, lower, &current);
    // A key that exists keeps the spelling it was first given, even when the path spells it
    // differently.
    if (found == ERROR_SUCCESS) continue;
    if (found != ERROR_FILE_NOT_FOUND) return found;
    sqlite3_stmt* insert = statement("INSERT INTO keys(parent, name, lname) VALUES(?1, ?2, ?3)");
    if (!insert) return ERROR_BADDB;
    Reset reset(insert);
    sqlite3_bind_int64(insert, 1, current);
    bindText(insert, 2, name);
    bindText(insert, 3, lower);
    int rc = sqlite3_step(insert);
    if (rc != SQLITE_DONE) return fromSqlite(rc);
    // The new id has to be read before another insert on this connection; m_mutex keeps other
    // threads from making one.
    current = sqlite3_last_insert_rowid(m_db);
    *created = true;
  }
  *id = current;
  return ERROR_SUCCESS;
}

LONG RegistryStore::createKey(RegistryKeyId parent, std::u16string_view path, RegistryKeyId* id, bool* created) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (LONG error = open()) return error;
  *created = false;
  // A write transaction from the start, so two processes creating the same key cannot both insert it.
  int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  // No transaction was begun, so this leaves directly and not through endTransaction.
  if (rc != SQLITE_OK) return fromSqlite(rc);
  RegistryKeyId current = parent;
  LONG result = endTransaction(createKeyLocked(parent, path, &current, created));
  // After a rollback the keys made on the way do not exist, so neither their id nor the created
  // flag may reach the caller.
  if (result != ERROR_SUCCESS) {
    *created = false;
    return result;
  }
  *id = current;
  return ERROR_SUCCESS;
}

LONG RegistryStore::addMissing(const std::vector<MissingValue>& values) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (LONG error = open()) return error;
  int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fromSqlite(rc);
  LONG result = ERROR_SUCCESS;
  for (const MissingValue& entry : values) {
    RegistryKeyId key = 0;
    bool created = false;
    result = createKeyLocked(entry.root, entry.path, &key, &created);
    // Leaving the loop with an error makes endTransaction undo the entries and keys already added.
    if (result != ERROR_SUCCESS) break;
    sqlite3_stmt* insert = statement(
        "INSERT OR IGNORE INTO vals(key, name, lname, type, data) VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!insert) {
      result = ERROR_BADDB;
      break;
    }
    Reset reset(insert);
    sqlite3_bind_int64(insert, 1, key);
    bindText(insert, 2, utf16ToUtf8(entry.name));
    bindText(insert, 3, utf16ToUtf8(registryFold(entry.name)));
    sqlite3_bind_int64(insert, 4, entry.value.type);
    // An empty vector may have a null data pointer, which SQLite would bind as NULL. The data
    // column forbids NULL, and OR IGNORE would then drop the row without an error. A real address
    // with length 0 binds an empty blob.
    static const uint8_t kEmpty = 0;
    sqlite3_bind_blob(insert, 5, entry.value.data.empty() ? &kEmpty : entry.value.data.data(),
                      static_cast<int>(entry.value.data.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(insert);
    if (rc != SQLITE_DONE) {
      result = fromSqlite(rc);
      break;
    }
  }
  return endTransaction(result);
}

bool RegistryStore::keyExistsLocked(RegistryKeyId id) {
  sqlite3_stmt* select = statement("SELECT 1 FROM keys WHERE id = ?1");
  if (!select) return false;
  Reset reset(select);
  sqlite3_bind_int64(select, 1, id);
  // Anything but a row counts as absent, so a failed read looks like a deleted key to the callers.
  return sqlite3_step(select) == SQLITE_ROW;
}

bool RegistryStore::keyExists(RegistryKeyId id) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (open() != ERROR_SUCCESS) return false;
  return keyExistsLocked(id);
}

LONG RegistryStore::deleteKey(RegistryKeyId parent, std::u16string_view path) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (LONG error = open()) return error;
  int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fromSqlite(rc);
  RegistryKeyId target = parent;
  LONG result = ERROR_SUCCESS;
  for (std::u16string_view part : splitPath(path)) {
    result = childOf(target, utf16ToUtf8(registryFold(part)), &target);
    if (result != ERROR_SUCCESS) break;
  }
  // The roots have ids 1 to 3 and later keys get higher ones, so this refuses the roots alone. An
  // empty path reaches it with target equal to parent: on an ordinary key it deletes that key, on
  // HKEY_LOCAL_MACHINE (3) it is denied.
  if (result == ERROR_SUCCESS && target <= kLocalMachineId) result = ERROR_ACCESS_DENIED;
  if (result == ERROR_SUCCESS) {
    // Both statements collect the target and everything below it through the parent column. Values
    // go first: once the keys were gone, the walk would find only the target and the values of its
    // sub-keys would stay behind. For A, A\B and A\B\C with ids 10, 11 and 12, both work on {10,
    // 11, 12}.
    static const char* const kDeletes[] = {
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id)"
        " DELETE FROM vals WHERE key IN sub",
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id)"
        " DELETE FROM keys WHERE id IN sub"};
    for (const char* sql : kDeletes) {
      sqlite3_stmt* remove = statement(sql);
      if (!remove) {
        result = ERROR_BADDB;
        break;
      }
      Reset reset(remove);
      sqlite3_bind_int64(remove, 1, target);
      rc = sqlite3_step(remove);
      if (rc != SQLITE_DONE) {
        result = fromSqlite(rc);
        break;
      }
    }
  }
  result = endTransaction(result);
  return result;
}

// Only the values table is asked, so a deleted key and a missing value both answer
// ERROR_FILE_NOT_FOUND. *value is untouched unless a row is found.
LONG RegistryStore::getValue(RegistryKeyId key, std::u16string_view name, RegistryValue* value) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (LONG error = open()) return error;
  sqlite3_stmt* select = statement("SELECT type, data FROM vals WHERE key = ?1 AND lname = ?2");
  if (!select) return ERROR_BADDB;
  Reset reset(select);
  sqlite3_bind_int64(select, 1, key);
  bindText(select, 2, utf16ToUtf8(registryFold(name)));
  int rc = sqlite3_step(select);
  if (rc == SQLITE_ROW) {
    *value = columnValue(select, 0, 1);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : fromSqlite(rc);
}

// Replacing a value also takes over the new spelling of its name, whereas an existing key keeps
// its old one.
LONG RegistryStore::upsertValue(RegistryKeyId key, std::u16string_view name, const RegistryValue& value) {
  // One statement, so it commits on its own: the key's existence is checked in the same transaction.
  sqlite3_stmt* upsert = statement(
      "INSERT INTO vals(key, name, lname, type, data) SELECT ?1, ?2, ?3, ?4, ?5"
      " WHERE EXISTS (SELECT 1 FROM keys WHERE id = ?1)"
      " ON CONFLICT(key, lname) DO UPDATE SET name = excluded.name, type = excluded.type, data = excluded.data");
  if (!upsert) return ERROR_BADDB;
  Reset reset(upsert);
  sqlite3_bind_int64(upsert, 1, key);
  bindText(upsert, 2, utf16ToUtf8(name));
  bindText(upsert, 3, utf16ToUtf8(registryFold(name)));
  sqlite3_bind_int64(upsert, 4, value.type);
  // As in addMissing, this keeps an empty value from being bound as NULL, which the column would
  // reject.
  static const uint8_t kEmpty = 0;
  sqlite3_bind_blob(upsert, 5, value.data.empty() ? &kEmpty : value.data.data(), static_cast<int>(value.data.size()),
                    SQLITE_TRANSIENT);
  int rc = sqlite3_step(upsert);
  if (rc != SQLITE_DONE) return fromSqlite(rc);
  // An insert and an update both count one row, even when the content is the same. Zero therefore
  // means that the EXISTS condition found no key.
  return sqlite3_changes(m_db) == 0 ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

LONG RegistryStore::setValue(RegistryKeyId key, std::u16string_view name, const RegistryValue& value) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (LONG error = open()) return error;
  return upsertValue(key, name, value);
}

LONG RegistryStore::setValues(RegistryKeyId key,
                              const std::vector<std::pair<std::u16string_view, RegistryValue>>& values) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (LONG error = open()) return error;
  // An empty batch needs no write lock, yet still reports a deleted key as a filled one would.
  if (values.empty()) return keyExistsLocked(key) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fromSqlite(rc);
  LONG result = ERROR_SUCCESS;
  // Entries are applied in order, so of two names that fold to the same form the later one wins.
  // The first failure ends the loop and the whole batch is rolled back.
  for (const auto& [name, value] : values) {
    result = upsertValue(key, name, value);
    if (result != ERROR_SUCCESS) break;
  }
  return endTransaction(result);
}

LONG RegistryStore::deleteValue(RegistryKeyId key, std::u16string_view name) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (LONG error = open()) return error;
  sqlite3_stmt* remove = statement("DELETE FROM vals WHERE key = ?1 AND lname = ?2");
  if (!remove) return ERROR_BADDB;
  Reset reset(remove);
  sqlite3_bind_int64(remove, 1, key);
  bindText(remove, 2, utf16ToUtf8(registryFold(name)));
  int rc = sqlite3_step(remove);
  if (rc != SQLITE_DONE) return fromSqlite(rc);
  // No row removed means that the value, or its whole key, was not there.
  return sqlite3_changes(m_db) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

// Each call runs a fresh query and counts from the start, so an index holds only while the key is
// unchanged. With values a, b and c, deleting a moves b to index 0, and a caller going on to index
// 1 gets c.
LONG RegistryStore::enumValue(RegistryKeyId key, DWORD index, std::u16string* name, RegistryValue* value) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (LONG error = open()) return error;
  sqlite3_stmt* select =
      statement("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY lname LIMIT 1 OFFSET ?2");
  if (!select) return ERROR_BADDB;
  Reset reset(select);
  sqlite3_bind_int64(select, 1, key);
  sqlite3_bind_int64(select, 2, index);
  int rc = sqlite3_step(select);
  if (rc == SQLITE_ROW) {
    *name = columnName(select, 0);
    *value = columnValue(select, 1, 2);
    return ERROR_SUCCESS;
  }
  // An offset past the last row gives no row. A key without values, or one that is gone, answers
  // this already at index 0.
  return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : fromSqlite(rc);
}

// Lists direct children only, in the order of their folded names but with their stored spelling.
// As with values, the index shifts when a sub-key before it is added or removed.
LONG RegistryStore::enumKey(RegistryKeyId key, DWORD index, std::u16string* name) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (LONG error = open()) return error;
  sqlite3_stmt* select = statement("SELECT name FROM keys WHERE parent = ?1 ORDER BY lname LIMIT 1 OFFSET ?2");
  if (!select) return ERROR_BADDB;
  Reset reset(select);
  sqlite3_bind_int64(select, 1, key);
  sqlite3_bind_int64(select, 2, index);
  int rc = sqlite3_step(select);
  if (rc == SQLITE_ROW) {
    *name = columnName(select, 0);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : fromSqlite(rc);
}

// SQLite's number does not move for commits of this same connection, and it can be compared only
// with earlier answers of the same connection.
LONG RegistryStore::dataVersionLocked(int64_t* version) {
  sqlite3_stmt* select = statement("PRAGMA data_version");
  if (!select) return ERROR_BADDB;
  Reset reset(select);
  int rc = sqlite3_step(select);
  if (rc != SQLITE_ROW) return fromSqlite(rc);
  *version = sqlite3_column_int64(select, 0);
  return ERROR_SUCCESS;
}

LONG RegistryStore::dataVersion(int64_t* version) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (LONG error = open()) return error;
  return dataVersionLocked(version);
}

LONG RegistryStore::changeCount(uint64_t* count) {
  // Shared by every store of the process, so that a store opened for another device folder answers numbers
  // that no earlier store answered.
  static std::atomic<uint64_t> s_lastCount{0};
  std::lock_guard<std::mutex> guard(m_mutex);
  if (LONG error = open()) return error;
  int64_t version = 0;
  if (LONG error = dataVersionLocked(&version)) return error;
  // Every row inserted, updated or deleted through this connection, also in a transaction rolled back since.
  const int64_t changes = sqlite3_total_changes64(m_db);
  // The version shows commits of other connections and the row count shows writes of this one, so
  // both are needed. Both seen fields start at -1, so the first call takes a new number. If that
  // is 5, calls answer 5 until something changes, then a higher number.
  if (version != m_seenVersion || changes != m_seenChanges) {
    m_seenVersion = version;
    m_seenChanges = changes;
    // The counter is atomic because another store may increment it at the same time under its own
    // mutex.
    m_changeCount = ++s_lastCount;
  }
  *count = m_changeCount;
  return ERROR_SUCCESS;
}

}  // namespace platform
