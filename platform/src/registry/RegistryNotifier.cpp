#include "registry/RegistryNotifier.h"

#include <unistd.h>

#include <chrono>
#include <vector>

#include "internal/Device.h"

namespace platform {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(25);

}  // namespace

RegistryNotifier& RegistryNotifier::instance() {
  static std::mutex s_mutex;
  static RegistryNotifier* s_instance = nullptr;
  static pid_t s_pid = 0;
  std::lock_guard<std::mutex> guard(s_mutex);
  // After a fork the parent's thread does not exist here; the child starts its own.
  if (!s_instance || s_pid != getpid()) {
    s_instance = new RegistryNotifier();
    s_pid = getpid();
  }
  return *s_instance;
}

RegistryNotifier::RegistryNotifier() = default;

std::optional<RegistryValue> RegistryNotifier::read(const Watch& watch) {
  RegistryKeyId key = 0;
  if (m_store->findKey(watch.key, watch.subPath, &key) != ERROR_SUCCESS) return std::nullopt;
  RegistryValue value;
  if (m_store->getValue(key, watch.name, &value) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

int RegistryNotifier::watch(RegistryKeyId key, std::u16string subPath, std::u16string name, Callback callback,
                            Filter filter) {
  auto entry = std::make_shared<Watch>();
  entry->key = key;
  entry->subPath = std::move(subPath);
  entry->name = std::move(name);
  entry->callback = std::move(callback);
  entry->filter = std::move(filter);
  std::lock_guard<std::mutex> guard(m_mutex);
  std::filesystem::path file = deviceRoot() / "registry.db";
  if (!m_store || m_store->file() != file) {
    // Only tests move a process to another device folder; the watches of the old one are then dead.
    m_store = std::make_unique<RegistryStore>(file);
    m_storeReplaced = true;
  }
  // The starting point is read on the notifier's connection, after its data version was first taken, so a
  // change committed from here on is always seen as a change.
  entry->last = read(*entry);
  int id = m_nextId++;
  m_watches.emplace(id, entry);
  if (!m_thread.joinable()) {
    m_thread = std::thread([this] { run(); });
    m_threadId = m_thread.get_id();
    m_thread.detach();
  }
  return id;
}

bool RegistryNotifier::unwatch(int id) {
  std::shared_ptr<Watch> entry;
  bool onNotifierThread = false;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    onNotifierThread = std::this_thread::get_id() == m_threadId;
    auto found = m_watches.find(id);
    if (found == m_watches.end()) return false;
    entry = found->second;
    entry->active = false;
    m_watches.erase(found);
  }
  if (!onNotifierThread) {
    // Waits for a callback that is running now.
    std::lock_guard<std::mutex> dispatch(m_dispatchMutex);
  }
  return true;
}

void RegistryNotifier::run() {
  int64_t seenVersion = -1;
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait_for(lock, kPollInterval);
    if (m_storeReplaced) {
      m_storeReplaced = false;
      seenVersion = -1;
    }
    int64_t version = 0;
    if (m_store->dataVersion(&version) != ERROR_SUCCESS) continue;
    if (version == seenVersion) continue;
    seenVersion = version;

    struct Change {
      std::shared_ptr<Watch> watch;
      std::optional<RegistryValue> value;
    };
    std::vector<Change> changes;
    for (auto& [id, entry] : m_watches) {
      std::optional<RegistryValue> now = read(*entry);
      if (now == entry->last) continue;
      entry->last = now;
      changes.push_back({entry, std::move(now)});
    }
    lock.unlock();
    for (Change& change : changes) {
      std::lock_guard<std::mutex> dispatch(m_dispatchMutex);
      if (!change.watch->active) continue;
      const RegistryValue* value = change.value ? &*change.value : nullptr;
      if (change.watch->filter && !change.watch->filter(value)) continue;
      change.watch->callback(value);
    }
    lock.lock();
  }
}

}  // namespace platform
