// Internal: reports changes of watched registry values, made by any process of the device, on one thread.
//
// The thread has a connection of its own and asks it every 25 ms whether any other connection committed since
// the last look (SQLite's data version); only then are the watched values read again and compared with what was
// last seen. The poll runs on real time, not on the device clock, so notifications also arrive while a test
// holds the device clock still.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "registry/RegistryStore.h"

namespace platform {

class RegistryNotifier {
 public:
  // The new value, or null once it is gone.
  using Callback = std::function<void(const RegistryValue* value)>;
  // Decides whether a change is reported; null reports every change.
  using Filter = std::function<bool(const RegistryValue* value)>;

  static RegistryNotifier& instance();

  // Watches `name` under `key` + `subPath` (the key need not exist yet). Returns an id for unwatch.
  int watch(RegistryKeyId key, std::u16string subPath, std::u16string name, Callback callback, Filter filter = {});
  // When it returns, the callback is not running and will not run again, unless it is called from the callback.
  bool unwatch(int id);

 private:
  struct Watch {
    RegistryKeyId key;
    std::u16string subPath;
    std::u16string name;
    Callback callback;
    Filter filter;
    std::optional<RegistryValue> last;
    std::atomic<bool> active{true};
  };

  RegistryNotifier();
  void run();
  std::optional<RegistryValue> read(const Watch& watch);

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::mutex m_dispatchMutex;
  std::map<int, std::shared_ptr<Watch>> m_watches;
  int m_nextId = 1;
  std::unique_ptr<RegistryStore> m_store;
  bool m_storeReplaced = false;
  std::thread m_thread;
  std::thread::id m_threadId;
};

}  // namespace platform
