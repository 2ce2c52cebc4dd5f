// Internal: the device's programs started as host processes, and the process objects their handles name.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kernel/Waitable.h"
#include "platform/types.h"

namespace platform {

// Shared by a program's process and thread handles: signalled when the program has ended.
struct ProcessState {
  pid_t pid = 0;
  bool exited = false;  // under waitLock()
  DWORD exitCode = 0;   // under waitLock()
};

class ProcessObject : public Waitable {
 public:
  ProcessObject(std::shared_ptr<ProcessState> state, bool isThread) : m_state(std::move(state)), m_isThread(isThread) {}
  const char* kindName() const override { return m_isThread ? "process thread" : "process"; }
  bool isSignalled(DWORD) const override { return m_state->exited; }
  const std::shared_ptr<ProcessState>& state() const { return m_state; }
  // Marks the program ended and wakes the waits on this handle (with waitLock() held).
  void ended() { wakeWaiters(); }

 private:
  std::shared_ptr<ProcessState> m_state;
  bool m_isThread;
};

// The host executable for a device path of a program: "\Windows\tmail.exe" is <image>/Windows/tmail, the
// ".exe" dropped; names are found without case. Nullopt when there is no such program.
std::optional<std::filesystem::path> programHostPath(std::u16string_view devicePath);

// Splits a command line into the program (the first word, or the quoted text) and the rest.
void splitCommandLine(std::u16string_view commandLine, std::u16string& program, std::u16string& arguments);

}  // namespace platform
