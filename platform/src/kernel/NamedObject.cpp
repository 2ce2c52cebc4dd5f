/*
 * Keeps one process-wide table from name to object and hands out handles through it. An open looks
 * the name up, and only when it finds nothing makes the object and takes the cross-process lock.
 * The table holds a strong reference, so a named object lives until the close of its last handle
 * takes the entry out. Open and release both run under the table's mutex, so neither sees the
 * other half done.
 */
#include "kernel/NamedObject.h"

#include <map>
#include <mutex>

#include "kernel/HandleTable.h"
#include "platform/wstring.h"

namespace platform {
namespace {

struct NameTable {
  std::mutex mutex;
  std::map<std::u16string, std::shared_ptr<NamedObject>> objects;
};

NameTable& names() {
  static NameTable* s_names = new NameTable;
  return *s_names;
}

}  // namespace

struct NamedObjectOpener {
  static NamedOpenResult open(const WCHAR* name, const std::function<std::shared_ptr<NamedObject>()>& make,
                              const std::function<bool(const NamedObject&)>& isSameKind) {
    NamedOpenResult result;
    const size_t length = name ? w16len(name) : 0;
    if (length == 0) {
      result.handle = insertHandle(make());
      return result;
    }
    if (length > MAX_PATH) {
      result.error = ERROR_INVALID_PARAMETER;
      return result;
    }
    std::u16string key(name, length);
    NameTable& table = names();
    std::lock_guard<std::mutex> guard(table.mutex);
    if (auto found = table.objects.find(key); found != table.objects.end()) {
      if (!isSameKind(*found->second)) {
        result.error = ERROR_INVALID_HANDLE;
        return result;
      }
      result.handle = insertHandle(found->second);
      result.error = ERROR_ALREADY_EXISTS;
      return result;
    }
    // `make` runs with the table's mutex held, and the one for mutexes takes waitLock() inside it.
    // Code that holds waitLock() must therefore not open names, or the two locks could deadlock.
    std::shared_ptr<NamedObject> object = make();
    bool heldElsewhere = false;
    object->m_nameLock = NameLock::acquire(key, heldElsewhere);
    object->m_name = key;
    table.objects.emplace(std::move(key), object);
    result.handle = insertHandle(std::move(object));
    if (heldElsewhere) result.error = ERROR_ALREADY_EXISTS;
    return result;
  }

  static void release(NamedObject& object) {
    if (object.m_name.empty()) return;
    NameTable& table = names();
    std::lock_guard<std::mutex> guard(table.mutex);
    // A create under the same name may have opened a new handle since the last one closed.
    if (openHandleCount(&object) != 0) return;
    auto found = table.objects.find(object.m_name);
    // Two closes can race to this point, so the entry may be gone or belong to a newer object of
    // the same name; neither may be erased here.
    if (found == table.objects.end() || found->second.get() != &object) return;
    object.m_nameLock.reset();
    table.objects.erase(found);
  }
};

void NamedObject::onLastHandleClosed() { NamedObjectOpener::release(*this); }

NamedOpenResult openOrCreateNamed(const WCHAR* name, const std::function<std::shared_ptr<NamedObject>()>& make,
                                  const std::function<bool(const NamedObject&)>& isSameKind) {
  return NamedObjectOpener::open(name, make, isSameKind);
}

}  // namespace platform
