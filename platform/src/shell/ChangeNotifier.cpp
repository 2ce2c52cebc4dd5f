/*
 * Tells registered windows when the storage card is inserted or removed. The first registration
 * hooks into DeviceState and WindowManager; a card change then makes one record per interested
 * window and posts its address as WM_FILECHANGEINFO. The receiver returns the record through
 * free(), and the records of a destroyed window are dropped. One mutex guards registrations,
 * records and the last card state, and it is released before messages are posted or listeners
 * added.
 */
#include "shell/ChangeNotifier.h"

#include <vector>

#include "files/Paths.h"
#include "platform/device.h"
#include "platform/journal.h"
#include "platform/window.h"
#include "window/WindowManager.h"

namespace platform {

ChangeNotifier& ChangeNotifier::instance() {
  static ChangeNotifier* notifier = new ChangeNotifier();
  return *notifier;
}

DWORD ChangeNotifier::registerWindow(HWND window, const SHCHANGENOTIFYENTRY& entry) {
  if (!WindowManager::instance().isWindow(window)) return ERROR_INVALID_WINDOW_HANDLE;
  // One of the two card events is enough; a mask with neither is refused.
  if (!(entry.dwEventMask & (SHCNE_DRIVEADD | SHCNE_DRIVEREMOVED))) return ERROR_NOT_SUPPORTED;
  bool startListening = false;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Registering a window again replaces its mask.
    m_registrations[window] = Registration{static_cast<DWORD>(entry.dwEventMask)};
    if (!m_listening) {
      // Set under the lock, so only one thread ever adds the listeners.
      m_listening = true;
      startListening = true;
    }
  }
  if (startListening) {
    // The present state is the baseline, so a card already inserted is not announced.
    bool inserted = DeviceState::instance().cardInserted();
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_cardInserted = inserted;
    }
    DeviceState::instance().addListener([] { ChangeNotifier::instance().onDeviceChanged(); });
    WindowManager::instance().addDestroyListener([](HWND gone) { ChangeNotifier::instance().forgetWindow(gone); });
  }
  return ERROR_SUCCESS;
}

// Records already posted stay until they are freed.
DWORD ChangeNotifier::deregisterWindow(HWND window) {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_registrations.erase(window) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

void ChangeNotifier::forgetWindow(HWND window) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_registrations.erase(window);
  // Its queued notifications went with the window; nobody can free these records any more.
  std::erase_if(m_records, [window](const auto& entry) { return entry.second->window == window; });
}

DWORD ChangeNotifier::free(FILECHANGENOTIFY* notify) {
  std::lock_guard<std::mutex> guard(m_mutex);
  // The pointer is only looked up, not read, so an unknown or already freed one is refused.
  auto it = m_records.find(notify);
  if (it == m_records.end()) return ERROR_INVALID_PARAMETER;
  Record& record = *it->second;
  // The count starts at 1, so one call removes the record. If it was raised to 2, the first call
  // leaves 1 and the second removes it.
  if (record.notify.dwRefCount > 1) {
    record.notify.dwRefCount--;
    return ERROR_SUCCESS;
  }
  m_records.erase(it);
  return ERROR_SUCCESS;
}

size_t ChangeNotifier::outstanding() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_records.size();
}

void ChangeNotifier::onDeviceChanged() {
  bool inserted = DeviceState::instance().cardInserted();
  std::vector<std::pair<HWND, FILECHANGENOTIFY*>> deliveries;
  LONG event = inserted ? SHCNE_DRIVEADD : SHCNE_DRIVEREMOVED;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Ignores device changes that leave the card as it was.
    if (inserted == m_cardInserted) return;
    m_cardInserted = inserted;
    std::u16string path = u"\\" + cardFolderName();
    for (auto& [window, registration] : m_registrations) {
      if (!(registration.eventMask & static_cast<DWORD>(event))) continue;
      auto record = std::make_unique<Record>();
      record->path = path;
      record->window = window;
      record->notify.dwRefCount = 1;
      record->notify.fci.cbSize = sizeof(FILECHANGEINFO);
      record->notify.fci.wEventId = event;
      record->notify.fci.uFlags = SHCNF_PATH | SHCNF_FLUSH;
      // Points into the record's own string, so the path must be set first and stay unchanged.
      // Moving the unique_ptr does not move the record.
      record->notify.fci.dwItem1 = reinterpret_cast<DWORD_PTR>(record->path.c_str());
      // Taken before the move below, which empties the pointer.
      FILECHANGENOTIFY* key = &record->notify;
      m_records.emplace(key, std::move(record));
      deliveries.emplace_back(window, key);
    }
  }
  journal("card.notify", {JournalField{"event", inserted ? "inserted" : "removed"},
                   journalNumber("notified", static_cast<long long>(deliveries.size()))});
  // Runs without the lock, because free() takes the same mutex when a post fails. If the window
  // was destroyed meanwhile, its record is already gone and free() just answers an error.
  for (auto& [window, record] : deliveries) {
    DWORD error = 0;
    if (!WindowManager::instance().post(window, WM_FILECHANGEINFO, 0, reinterpret_cast<LPARAM>(record), error))
      free(record);
  }
}

}  // namespace platform
