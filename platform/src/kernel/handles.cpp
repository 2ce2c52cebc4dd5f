// The handle table of the process and CloseHandle.
#include <mutex>
#include <unordered_map>

#include "kernel/HandleTable.h"
#include "kernel/LastHandleObserver.h"
#include "platform/kernel.h"

namespace platform {
namespace {

// Handles are multiples of 4 that are never handed out twice in a process, so a stale handle names no object
// rather than another one.
constexpr uintptr_t kFirstHandle = 0x1000;
constexpr uintptr_t kHandleStep = 4;

struct HandleTable {
  std::mutex mutex;
  uintptr_t next = kFirstHandle;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  std::unordered_map<const KernelObject*, size_t> counts;
};

HandleTable& table() {
  // Never destroyed: threads may still close handles while static objects are torn down at exit.
  static HandleTable* s_table = new HandleTable;
  return *s_table;
}

}  // namespace

HANDLE insertHandle(std::shared_ptr<KernelObject> object) {
  if (!object) return nullptr;
  HandleTable& t = table();
  std::lock_guard<std::mutex> guard(t.mutex);
  const uintptr_t value = t.next;
  t.next += kHandleStep;
  ++t.counts[object.get()];
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle) {
  HandleTable& t = table();
  std::lock_guard<std::mutex> guard(t.mutex);
  auto found = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return found == t.objects.end() ? nullptr : found->second;
}

bool removeHandle(HANDLE handle) {
  HandleTable& t = table();
  std::shared_ptr<KernelObject> object;
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(t.mutex);
    auto found = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (found == t.objects.end()) return false;
    object = std::move(found->second);
    t.objects.erase(found);
    auto count = t.counts.find(object.get());
    if (--count->second == 0) {
      t.counts.erase(count);
      last = true;
    }
  }
  if (last) {
    if (auto* observer = dynamic_cast<LastHandleObserver*>(object.get())) observer->onLastHandleClosed();
  }
  // The object is destroyed here, outside the table's lock, unless a wait or another area still holds it.
  return true;
}

size_t openHandleCount(const KernelObject* object) {
  HandleTable& t = table();
  std::lock_guard<std::mutex> guard(t.mutex);
  auto found = t.counts.find(object);
  return found == t.counts.end() ? 0 : found->second;
}

size_t openHandleTotal() {
  HandleTable& t = table();
  std::lock_guard<std::mutex> guard(t.mutex);
  return t.objects.size();
}

}  // namespace platform

using namespace platform;

BOOL CloseHandle(HANDLE handle) {
  // The pseudo handles of GetCurrentThread and GetCurrentProcess close as a no-op.
  const intptr_t value = reinterpret_cast<intptr_t>(handle);
  if (value == -1 || value == -2) return TRUE;
  if (!removeHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
