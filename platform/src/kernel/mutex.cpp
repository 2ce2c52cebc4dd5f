// Mutexes: recursive for the owning thread, waited on with the waits.
#include <unordered_map>
#include <vector>

#include "kernel/KernelErrors.h"
#include "kernel/NamedObject.h"
#include "kernel/ThreadObject.h"
#include "platform/kernel.h"

namespace platform {
namespace {

class MutexObject;

// The mutexes each thread owns, by thread id, so that a thread's end can give them back. Guarded by waitLock().
std::unordered_map<DWORD, std::vector<MutexObject*>>& ownedMutexes() {
  static auto* s_owned = new std::unordered_map<DWORD, std::vector<MutexObject*>>;
  return *s_owned;
}

void forgetOwner(DWORD threadId, MutexObject* mutex) {
  auto& owned = ownedMutexes();
  auto found = owned.find(threadId);
  if (found == owned.end()) return;
  std::erase(found->second, mutex);
  if (found->second.empty()) owned.erase(found);
}

class MutexObject final : public NamedObject {
 public:
  ~MutexObject() override {
    std::lock_guard<std::mutex> guard(waitLock());
    if (m_owner != 0) forgetOwner(m_owner, this);
  }
  const char* kindName() const override { return "mutex"; }
  bool isSignalled(DWORD threadId) const override { return m_owner == 0 || m_owner == threadId; }
  bool acquire(DWORD threadId) override {
    if (m_count++ == 0) {
      m_owner = threadId;
      ownedMutexes()[threadId].push_back(this);
    }
    const bool abandoned = m_abandoned;
    m_abandoned = false;
    return abandoned;
  }
  // With waitLock() held; false when the thread does not own the mutex.
  bool release(DWORD threadId) {
    if (m_owner != threadId || m_count == 0) return false;
    if (--m_count == 0) giveUp();
    return true;
  }
  // With waitLock() held: the owner has ended; the next thread to take the mutex is told it was abandoned.
  void abandon() {
    m_count = 0;
    m_abandoned = true;
    giveUp();
  }

 private:
  void giveUp() {
    forgetOwner(m_owner, this);
    m_owner = 0;
    wakeWaiters();
  }

  DWORD m_owner = 0;
  DWORD m_count = 0;
  bool m_abandoned = false;
};

}  // namespace

void abandonMutexesOf(DWORD threadId) {
  auto& owned = ownedMutexes();
  auto found = owned.find(threadId);
  if (found == owned.end()) return;
  const std::vector<MutexObject*> mutexes = found->second;
  for (MutexObject* mutex : mutexes) mutex->abandon();
}

}  // namespace platform

using namespace platform;

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name) {
  NamedOpenResult opened = openOrCreateNamed(
      name,
      [&] {
        auto object = std::make_shared<MutexObject>();
        if (initialOwner) {
          std::lock_guard<std::mutex> guard(waitLock());
          object->acquire(currentThreadId());
        }
        return object;
      },
      [](const NamedObject& object) { return dynamic_cast<const MutexObject*>(&object) != nullptr; });
  SetLastError(opened.error);
  return opened.handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = lookupHandleAs<MutexObject>(mutex);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(waitLock());
  if (!object->release(currentThreadId())) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
