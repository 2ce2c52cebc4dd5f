// An object that must act when the last handle naming it is closed, such as a named object that gives its
// name back.
#pragma once

namespace platform {

class LastHandleObserver {
 public:
  // Called by the handle table, with no lock of the table held, after the object's last handle was removed.
  // A handle to the object may have been opened again in between; check openHandleCount() under the lock that
  // guards such opening.
  virtual void onLastHandleClosed() = 0;

 protected:
  ~LastHandleObserver() = default;
};

}  // namespace platform
