// Internal: the shell's change notifications: windows registered for storage-card arrival and removal, and the
// FILECHANGENOTIFY records handed out with WM_FILECHANGEINFO.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/shell.h"

namespace platform {

class ChangeNotifier {
 public:
  static ChangeNotifier& instance();

  DWORD registerWindow(HWND window, const SHCHANGENOTIFYENTRY& entry);
  DWORD deregisterWindow(HWND window);
  // ERROR_INVALID_PARAMETER for a value this notifier did not hand out (or already took back).
  DWORD free(FILECHANGENOTIFY* notify);
  // Reports the card's state when it differs from the last one reported.
  void onDeviceChanged();
  // How many records are handed out and not yet freed (for tests).
  size_t outstanding();

 private:
  ChangeNotifier() = default;
  void forgetWindow(HWND window);

  struct Registration {
    DWORD eventMask = 0;
  };
  struct Record {
    FILECHANGENOTIFY notify{};
    std::u16string path;
    HWND window = nullptr;
  };

  std::mutex m_mutex;
  std::map<HWND, Registration> m_registrations;
  std::map<FILECHANGENOTIFY*, std::unique_ptr<Record>> m_records;
  bool m_listening = false;
  bool m_cardInserted = false;
};

}  // namespace platform
