// WaitForSingleObject and WaitForMultipleObjects.
#include <vector>

#include "kernel/DeadlineWait.h"
#include "kernel/ThreadObject.h"
#include "kernel/Trace.h"
#include "platform/kernel.h"

namespace platform {
namespace {

const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// Turns a handle into something to wait on. The pseudo handle is matched by value first, and
// stands for whichever thread makes the call.
std::shared_ptr<Waitable> waitableFromHandle(HANDLE handle) {
  if (handle == kCurrentThreadPseudoHandle) return currentThreadObject();
  return lookupHandleAs<Waitable>(handle);
}

DWORD waitForHandles(DWORD count, const HANDLE* handles, DWORD milliseconds) {
  std::vector<std::shared_ptr<Waitable>> objects;
  objects.reserve(count);
  // Every handle is resolved before waiting, so one bad handle fails the call at once. The shared
  // pointers keep the objects alive during the wait even if a handle is closed meanwhile.
  for (DWORD i = 0; i < count; ++i) {
    auto object = waitableFromHandle(handles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  const WaitOutcome outcome = waitForAny(objects, deadlineFromTimeout(milliseconds));
  if (outcome.index < 0) return WAIT_TIMEOUT;
  // The result carries the position in the caller's array: the third handle gives WAIT_OBJECT_0 +
  // 2, or WAIT_ABANDONED + 2 for an abandoned mutex.
  return (outcome.abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0) + static_cast<DWORD>(outcome.index);
}

}  // namespace
}  // namespace platform

using namespace platform;

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) { return waitForHandles(1, &handle, milliseconds); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Checked after the arguments, so a bad count is reported as such even when waitAll is set.
  if (waitAll) {
    traceUnsupported("WaitForMultipleObjects", "wait for all");
    SetLastError(ERROR_NOT_SUPPORTED);
    return WAIT_FAILED;
  }
  return waitForHandles(count, handles, milliseconds);
}
