// The device's control socket, "<device>/control.sock": a Unix stream socket only its owner may use.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host {

std::filesystem::path controlSocketPath(const std::filesystem::path& deviceFolder);

// A listening socket in place of any stale one (call only while holding the screen lock). -1 and `error` set on
// failure. The socket file is created with permissions for its owner only.
int listenControlSocket(const std::filesystem::path& deviceFolder, std::string& error);
// A connected socket, or -1 when no device is serving the folder. `busy`, when given, is set when a device is
// listening but takes no more connections now (it runs: its stored state is not the one to change).
int connectControlSocket(const std::filesystem::path& deviceFolder, bool* busy = nullptr);

// Writes all of `data`; false when the peer went away.
bool writeAll(int fd, const std::string& data);

// Reads one reply: lines up to and including the final "ok" or "error: ..." line, appended to `lines`.
// `pending` keeps what arrived beyond it, for the next reply. False when the peer closed or timed out first.
bool readReply(int fd, std::string& pending, std::vector<std::string>& lines);
// True for the line that ends a reply.
bool isFinalReplyLine(const std::string& line);

}  // namespace host
