// Internal: the one handle table of the process and the base of every object a HANDLE can name.
//
// Every area of the platform that hands out HANDLEs (events, mutexes, threads, message queues, files, find
// handles, devices) derives its object from KernelObject and inserts it here, so CloseHandle and the waits
// work on all of them alike.
#pragma once

#include <memory>

#include "platform/types.h"

namespace platform {

class KernelObject : public std::enable_shared_from_this<KernelObject> {
 public:
  virtual ~KernelObject() = default;
  // A short name for traces ("event", "thread", "file").
  virtual const char* kindName() const = 0;
};

// Inserts an object and answers a new handle for it (never null, never INVALID_HANDLE_VALUE).
HANDLE insertHandle(std::shared_ptr<KernelObject> object);
// The object a handle names, or null for a handle that is not open.
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> lookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}
// Removes a handle from the table; false when it was not open. The object lives on while others hold it.
bool removeHandle(HANDLE handle);

}  // namespace platform
