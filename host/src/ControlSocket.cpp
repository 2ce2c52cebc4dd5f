/*
 * Opens either end of a device's Unix socket and moves requests and line-based replies over it.
 * Listening and connecting both take their address from socketAddress(), so the two ends meet at
 * the same file even when the folder path is long. On a connected socket writeAll() sends the
 * request and readReply() collects the answer, with the caller keeping `pending` between replies.
 * The descriptors handed out belong to the caller.
 */
#include "ControlSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {
namespace {

constexpr const char* kSocketName = "control.sock";

// Fills `address` for the socket of `folder`. A folder path too long for sun_path is reached through an open
// descriptor of the folder ("/proc/self/fd/N/control.sock"); `folderFd` then holds it and must be closed.
bool socketAddress(const std::filesystem::path& folder, sockaddr_un& address, int& folderFd) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  folderFd = -1;
  std::string path = controlSocketPath(folder).string();
  // Equal is already too long, as the terminating zero needs a byte: with Linux's 108-byte
  // sun_path, 107 characters fit. The detour "/proc/self/fd/7/control.sock" takes only 28.
  if (path.size() >= sizeof address.sun_path) {
    folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + kSocketName;
    if (path.size() >= sizeof address.sun_path) return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

std::filesystem::path controlSocketPath(const std::filesystem::path& deviceFolder) {
  return deviceFolder / kSocketName;
}

int listenControlSocket(const std::filesystem::path& deviceFolder, std::string& error) {
  sockaddr_un address;
  int folderFd = -1;
  if (!socketAddress(deviceFolder, address, folderFd)) {
    if (folderFd >= 0) ::close(folderFd);
    error = "cannot name the control socket in " + deviceFolder.string();
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    if (folderFd >= 0) ::close(folderFd);
    return -1;
  }
  ::unlink(address.sun_path);
  // Owner only from the moment the file exists: the umask covers the bind, chmod makes sure afterwards.
  mode_t previous = ::umask(0177);
  // The new file gets 0777 without the umask's bits: 0777 & ~0177 is 0600.
  int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Kept for the message below, because later calls may overwrite errno.
  int bindErrno = errno;
  ::umask(previous);
  if (bound != 0 || ::chmod(address.sun_path, 0600) != 0 || ::listen(fd, 16) != 0) {
    error = std::string("cannot serve ") + controlSocketPath(deviceFolder).string() + ": " +
            std::strerror(bound != 0 ? bindErrno : errno);
    ::close(fd);
    fd = -1;
  }
  // Closed only now, since unlink, bind and chmod may have reached the folder through this
  // descriptor. The bound socket no longer needs it.
  if (folderFd >= 0) ::close(folderFd);
  return fd;
}

int connectControlSocket(const std::filesystem::path& deviceFolder, bool* busy) {
  if (busy) *busy = false;
  sockaddr_un address;
  int folderFd = -1;
  bool named = socketAddress(deviceFolder, address, folderFd);
  int fd = named ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // A stale socket file refuses (ECONNREFUSED); a live one whose queue of connections is full answers EAGAIN.
    if (busy && errno == EAGAIN) *busy = true;
    ::close(fd);
    fd = -1;
  }
  if (folderFd >= 0) ::close(folderFd);
  return fd;
}

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // send may take only a part, so `done` marks where the next call goes on.
    ssize_t written = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

bool isFinalReplyLine(const std::string& line) {
  // "ok" must be the whole line, while "error:" need only begin it. A line in the middle of a
  // reply must therefore match neither, or the reader stops early.
  return line == "ok" || line.rfind("error:", 0) == 0;
}

bool readReply(int fd, std::string& pending, std::vector<std::string>& lines) {
  for (;;) {
    size_t newline;
    // Use up the buffered lines before reading again, because recv could wait for data that has
    // already arrived. With "a\nok\nb" pending, a and ok are appended and "b" stays for the next
    // reply.
    while ((newline = pending.find('\n')) != std::string::npos) {
      lines.push_back(pending.substr(0, newline));
      pending.erase(0, newline + 1);
      if (isFinalReplyLine(lines.back())) return true;
    }
    char buffer[4096];
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    pending.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace host
