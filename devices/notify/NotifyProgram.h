// "tavelo-notify": another program of the device that puts windows over whatever is in front (a reminder, a
// message box, a notification tray, an incoming call) and takes them away again on request. The device host
// runs it inside the screen's process, as the phone's own programs share its window manager; `devicectl notify`
// drives it.
//
//   notify open NAME WIDTH HEIGHT [X Y] [--style HEX] [--exstyle HEX] [--class CLASS]
//                                    a window of that size at (X, Y) (default 0, 0); style default WS_VISIBLE;
//                                    it takes the foreground unless its extended style has WS_EX_NOACTIVATE
//   notify close NAME                closes it (WM_CLOSE to its window)
//   notify call NAME                 an incoming call: the arbitration library is told that a program of higher
//                                    priority runs ("concurrence.running", "concurrence.announce") and its
//                                    full-screen window opens
//   notify hangup NAME               the call ends: its window closes and the program no longer runs
//   notify list                      the windows it has open
#pragma once

#include <string>
#include <vector>

namespace notify {

// Runs one command; `output` gets the reply lines. Empty on success, otherwise why it failed.
std::string command(const std::vector<std::string>& args, std::vector<std::string>& output);

// The process id its windows carry, so that they count as another program's.
constexpr unsigned kProcessId = 0x4E0F;

}  // namespace notify
