// What the two messaging substitutes share: the device's outbox (a folder of the device, beside its file system,
// where sent messages land), reading the file to send through the platform, the control values a test sets to
// make a hand-over fail or take long, and the window each shows while it works.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace messaging {

// "<device>/outbox", made when missing.
std::filesystem::path outboxFolder();

// Puts one message into the outbox: the bytes go into a hidden temporary file of the outbox first and are
// renamed to their final name ("msg-<device ms>-<pid>-<n><extension>") once complete and flushed, so the outbox
// never holds a half-written message. The final file name, or nullopt.
std::optional<std::string> deliverToOutbox(const std::string& bytes, const std::string& extension);

// Reads a file of the device (a device path, as the camera passes it) through the platform's file calls.
bool readDeviceFile(const WCHAR* path, std::string& bytes);

// The last part of a device path (after the last backslash), as UTF-8.
std::string baseName(const std::u16string& path);

// The media type for a file name's extension (image/jpeg, video/3gpp, video/mp4, else
// application/octet-stream).
std::string mediaTypeFor(const std::string& name);

// A device value such as "messaging.mms": "" works normally, "fail" makes the hand-over fail, "slow:MS" makes it
// take MS device milliseconds first.
struct Behaviour {
  bool fail = false;
  uint32_t delayMs = 0;
};
Behaviour behaviourFor(const char* key);

// A top-level window of another program of the device, over the whole screen, shown from construction to
// destruction and pumped while it waits.
class ProgramWindow {
 public:
  ProgramWindow(const WCHAR* className, const WCHAR* title, DWORD processId, const WCHAR* caption);
  ~ProgramWindow();
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  // Waits `ms` device milliseconds, handling the window's messages meanwhile.
  void waitMs(uint32_t ms);
  HWND handle() const { return m_window; }

 private:
  HWND m_window = nullptr;
};

}  // namespace messaging
