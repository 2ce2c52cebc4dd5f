// Internal: calls the platform makes on every thread it starts, when the thread begins and before it ends.
// The module loader uses them for DllMain's thread attach and detach.
#pragma once

namespace platform {

using ThreadHook = void (*)();
// Registers hooks run on the new thread before its start routine and after it returns (or calls ExitThread).
void setThreadHooks(ThreadHook onStart, ThreadHook onExit);

}  // namespace platform
