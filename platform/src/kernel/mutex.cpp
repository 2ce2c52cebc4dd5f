// Mutexes: recursive for the owning thread, waited on with the waits.
#include "kernel/KernelErrors.h"
#include "kernel/NamedObject.h"
#include "kernel/ThreadObject.h"
#include "platform/kernel.h"

namespace platform {
namespace {

class MutexObject final : public NamedObject {
 public:
  const char* kindName() const override { return "mutex"; }
  bool isSignalled(DWORD threadId) const override { return m_owner == 0 || m_owner == threadId; }
  void acquire(DWORD threadId) override {
    m_owner = threadId;
    ++m_count;
  }
  // With waitLock() held; false when the thread does not own the mutex.
  bool release(DWORD threadId) {
    if (m_owner != threadId || m_count == 0) return false;
    if (--m_count == 0) {
      m_owner = 0;
      wakeWaiters();
    }
    return true;
  }

 private:
  DWORD m_owner = 0;
  DWORD m_count = 0;
};

}  // namespace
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
