// Events and mutexes that may carry a name. Names form one namespace for the modules of the process: a second
// create with the name gives a handle to the same object. Other processes of the device see that the name is
// in use (NameLock) but not the object itself.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kernel/LastHandleObserver.h"
#include "kernel/NameLock.h"
#include "kernel/Waitable.h"

namespace platform {

class NamedObject : public Waitable, public LastHandleObserver {
 public:
  const std::u16string& objectName() const { return m_name; }
  // Gives the name back when the last handle has closed (nothing for an unnamed object).
  void onLastHandleClosed() override;

 private:
  friend struct NamedObjectOpener;
  std::u16string m_name;
  std::unique_ptr<NameLock> m_nameLock;
};

struct NamedOpenResult {
  HANDLE handle = nullptr;
  // ERROR_SUCCESS for a new object; ERROR_ALREADY_EXISTS when this process or another one already had the
  // name (a handle is given all the same); ERROR_INVALID_HANDLE when the name is taken by an object of
  // another kind, ERROR_INVALID_PARAMETER for a name that is too long (no handle then).
  DWORD error = 0;
};

// Opens the object called `name`, or makes it with `make` when the process has none. An empty name makes an
// unnamed object. `isSameKind` tells whether an existing object of the name is of the kind asked for.
NamedOpenResult openOrCreateNamed(const WCHAR* name, const std::function<std::shared_ptr<NamedObject>()>& make,
                                  const std::function<bool(const NamedObject&)>& isSameKind);

}  // namespace platform
