#include "ControlServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "ControlProtocol.h"
#include "ControlSocket.h"

namespace host {
namespace {

constexpr size_t kMaxClients = 32;

}  // namespace

bool ControlServer::start(const std::filesystem::path& deviceFolder, std::string& error) {
  if (m_thread.joinable()) return true;
  m_listenFd = listenControlSocket(deviceFolder, error);
  if (m_listenFd < 0) return false;
  if (::pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "cannot make the control server's wake pipe";
    ::close(m_listenFd);
    m_listenFd = -1;
    return false;
  }
  m_socketPath = controlSocketPath(deviceFolder);
  m_thread = std::thread([this] { serve(); });
  return true;
}

void ControlServer::stop() {
  if (!m_thread.joinable()) return;
  char wake = 1;
  ssize_t ignored = ::write(m_wakeFds[1], &wake, 1);
  (void)ignored;
  m_thread.join();
  ::close(m_listenFd);
  ::close(m_wakeFds[0]);
  ::close(m_wakeFds[1]);
  m_listenFd = m_wakeFds[0] = m_wakeFds[1] = -1;
  std::error_code ignoredError;
  std::filesystem::remove(m_socketPath, ignoredError);
}

void ControlServer::serve() {
  // Each client's unfinished line.
  std::map<int, std::string> clients;
  for (;;) {
    std::vector<pollfd> fds{{m_wakeFds[0], POLLIN, 0}, {m_listenFd, POLLIN, 0}};
    for (const auto& [fd, pending] : clients) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        if (clients.size() >= kMaxClients) {
          writeAll(client, "error: too many clients\n");
          ::close(client);
        } else {
          clients.emplace(client, std::string());
        }
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      std::string& pending = clients[fd];
      char buffer[4096];
      ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      bool keep = got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN));
      if (got > 0) pending.append(buffer, static_cast<size_t>(got));
      size_t newline;
      while (keep && (newline = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, newline);
        pending.erase(0, newline + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string reply;
        for (const std::string& replyLine : m_handler(line)) reply += replyLine + "\n";
        keep = writeAll(fd, reply);
      }
      if (keep && pending.size() > kMaxRequestBytes) {
        writeAll(fd, "error: request longer than " + std::to_string(kMaxRequestBytes) + " bytes\n");
        keep = false;
      }
      if (!keep) {
        ::close(fd);
        clients.erase(fd);
      }
    }
  }
  for (const auto& [fd, pending] : clients) ::close(fd);
}

}  // namespace host
