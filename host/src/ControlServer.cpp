/*
 * Runs a poll loop on one thread that accepts clients, cuts their bytes into lines, passes these
 * to the handler and sends the answers back. start() opens the listening socket and the wake pipe
 * before it creates the thread, while wake() and stop() signal that thread through a byte in the
 * pipe. The client table is local to serve() and so needs no lock. The handler runs on the serving
 * thread, so a slow one holds up the other clients too.
 */
#include "ControlServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>

#include "ControlProtocol.h"
#include "ControlSocket.h"

namespace host {
namespace {

// A reply not taken beyond this much ends the connection (no reply of ours comes near it).
constexpr size_t kMaxUnsentBytes = 1 << 20;
// A wake byte asks the serving thread to look again; a stop byte asks it to end.
constexpr char kWakeByte = 'w';
constexpr char kStopByte = 's';

uint64_t steadyMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

struct Client {
  std::string pending;  // the unfinished request line
  std::string unsent;   // reply bytes the client has not taken yet
  uint64_t lastProgressMs = 0;
  bool closing = false;  // close once `unsent` is out (or the idle time passed)
};

// Sends what the socket takes now. False when the peer is gone.
bool sendSome(int fd, std::string& unsent) {
  while (!unsent.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an error here, where a SIGPIPE would by default end
    // the process.
    ssize_t written = ::send(fd, unsent.data(), unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written < 0 && errno == EINTR) continue;
    // A full socket buffer is no failure: the rest stays in `unsent`, and serve() then polls for
    // POLLOUT.
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (written <= 0) return false;
    unsent.erase(0, static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

ControlServer::ControlServer(Handler handler, Clock clock)
    : m_handler(std::move(handler)), m_clock(clock ? std::move(clock) : Clock(steadyMs)) {}

bool ControlServer::start(const std::filesystem::path& deviceFolder, std::string& error) {
  // A joinable thread means the server was started already, so a second call succeeds without
  // looking at the folder.
  if (m_thread.joinable()) return true;
  m_listenFd = listenControlSocket(deviceFolder, error);
  if (m_listenFd < 0) return false;
  if (::pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "cannot make the control server's wake pipe";
    ::close(m_listenFd);
    m_listenFd = -1;
    return false;
  }
  ::fcntl(m_listenFd, F_SETFL, ::fcntl(m_listenFd, F_GETFL) | O_NONBLOCK);
  m_socketPath = controlSocketPath(deviceFolder);
  m_thread = std::thread([this] { serve(); });
  return true;
}

void ControlServer::wake() {
  if (!m_thread.joinable()) return;
  // The pipe does not block, so the caller never waits here. A wake byte lost to a full pipe does
  // no harm, as the unread ones already wake the thread.
  ssize_t ignored = ::write(m_wakeFds[1], &kWakeByte, 1);
  (void)ignored;
}

void ControlServer::stop() {
  if (!m_thread.joinable()) return;
  ssize_t ignored = ::write(m_wakeFds[1], &kStopByte, 1);
  (void)ignored;
  // Join before closing: the thread polls these descriptors until it ends, and a closed number
  // could be handed out again for something else.
  m_thread.join();
  ::close(m_listenFd);
  ::close(m_wakeFds[0]);
  ::close(m_wakeFds[1]);
  m_listenFd = m_wakeFds[0] = m_wakeFds[1] = -1;
  std::error_code ignoredError;
  std::filesystem::remove(m_socketPath, ignoredError);
}

void ControlServer::serve() {
  std::map<int, Client> clients;
  auto drop = [&](int fd) {
    ::close(fd);
    clients.erase(fd);
  };
  for (;;) {
    const uint64_t now = m_clock();
    // Idle clients go first, so their slots are free for the ones connecting now.
    for (auto it = clients.begin(); it != clients.end();) {
      // Progress means a connection accepted, a request handled or reply bytes taken. Bytes of an
      // unfinished line do not count, so a client that trickles them in is still dropped after
      // kIdleMs.
      if (now - it->second.lastProgressMs >= kIdleMs) {
        if (it->second.unsent.empty()) {
          std::string farewell = "error: idle for too long\n";
          sendSome(it->first, farewell);
        }
        ::close(it->first);
        it = clients.erase(it);
      } else {
        ++it;
      }
    }
    std::vector<pollfd> fds{{m_wakeFds[0], POLLIN, 0}, {m_listenFd, POLLIN, 0}};
    uint64_t nextIdle = UINT64_MAX;
    for (const auto& [fd, client] : clients) {
      // While a reply waits, the client's further requests wait in its socket.
      fds.push_back({fd, static_cast<short>(client.unsent.empty() ? POLLIN : POLLOUT), 0});
      nextIdle = std::min(nextIdle, client.lastProgressMs + kIdleMs);
    }
    int timeoutMs = -1;
    // The clients left are all short of kIdleMs, so `nextIdle` lies after `now` and the difference
    // cannot wrap. With 400 ms left poll waits 400. With 7000 left it waits 1000 and the clock is
    // read again, since a clock passed in need not run at poll's pace.
    if (nextIdle != UINT64_MAX) timeoutMs = static_cast<int>(std::min<uint64_t>(nextIdle - now, 1000));
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) {
      char bytes[64];
      ssize_t got = ::read(m_wakeFds[0], bytes, sizeof bytes);
      // One read may bring several bytes, and a stop byte anywhere among them ends the loop. Wake
      // bytes alone just lead to another round, which checks the idle times again.
      if (got > 0 && std::find(bytes, bytes + got, kStopByte) != bytes + got) break;
    }
    const uint64_t afterPoll = m_clock();
    if (fds[1].revents & POLLIN) {
      for (;;) {
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        if (clients.size() >= kMaxClients) {
          // Refused with an error the client reads, never silently.
          std::string refusal = "error: too many clients\n";
          sendSome(fd, refusal);
          ::shutdown(fd, SHUT_WR);
          ::close(fd);
          continue;
        }
        // A new client is not in `fds` and is first read in the next round. Accepting before the
        // loop below also means that a descriptor closed there cannot return as another client
        // within this round.
        clients.emplace(fd, Client{{}, {}, afterPoll, false});
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      auto found = clients.find(fd);
      if (found == clients.end()) continue;
      Client& client = found->second;
      if (!client.unsent.empty()) {
        const size_t before = client.unsent.size();
        if (!sendSome(fd, client.unsent)) {
          drop(fd);
          continue;
        }
        if (client.unsent.size() != before) client.lastProgressMs = afterPoll;
        if (client.unsent.empty() && client.closing) drop(fd);
        continue;
      }
      char buffer[4096];
      ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      // Zero means the peer has finished sending; an unfinished line is dropped with the client.
      if (got <= 0) {
        drop(fd);
        continue;
      }
      client.pending.append(buffer, static_cast<size_t>(got));
      size_t newline;
      // One read may hold several requests: "a\nb\nhel" runs a and b and leaves "hel" pending.
      // Once `closing` is set, the lines still waiting are not run.
      while (!client.closing && (newline = client.pending.find('\n')) != std::string::npos) {
        std::string line = client.pending.substr(0, newline);
        client.pending.erase(0, newline + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const std::string& replyLine : m_handler(line)) client.unsent += replyLine + "\n";
        client.lastProgressMs = m_clock();
        if (client.unsent.size() > kMaxUnsentBytes) client.closing = true;
      }
      if (!client.closing && client.pending.size() > kMaxRequestBytes) {
        client.unsent += "error: request longer than " + std::to_string(kMaxRequestBytes) + " bytes\n";
        client.closing = true;
      }
      // The reply is tried at once, without waiting for poll. What does not fit goes out through
      // the `unsent` branch above in later rounds.
      if (!sendSome(fd, client.unsent) || (client.closing && client.unsent.empty())) drop(fd);
    }
  }
  for (const auto& [fd, client] : clients) ::close(fd);
}

}  // namespace host
