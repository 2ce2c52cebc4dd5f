// Told on the event thread when the storage card comes or goes.
#pragma once

#include <windows.h>

class StorageListener {
 public:
  virtual ~StorageListener() = default;
  // inserted: 1 when a card was inserted, 0 when it was removed.
  virtual void onStorageChanged(BOOL inserted) = 0;
};
