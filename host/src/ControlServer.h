// Serves the control socket on a thread of its own: one request a line, the handler's reply lines back.
//
// One thread serves every client, so no client may hold it: sockets are non-blocking, a reply waits in the
// client's buffer until the client reads it (its further requests wait meanwhile), and a client that neither
// finishes a request nor takes its reply within the idle time is disconnected.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace host {

class ControlServer {
 public:
  using Handler = std::function<std::vector<std::string>(const std::string& line)>;
  // Milliseconds of a monotonic clock.
  using Clock = std::function<uint64_t()>;

  static constexpr size_t kMaxClients = 32;
  static constexpr uint64_t kIdleMs = 10000;

  explicit ControlServer(Handler handler, Clock clock = {});
  ~ControlServer() { stop(); }
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Starts listening on "<device>/control.sock". False with `error` set when the socket cannot be made.
  bool start(const std::filesystem::path& deviceFolder, std::string& error);
  // Stops serving and removes the socket file.
  void stop();
  // Makes the serving thread look at its clients again (after the clock moved).
  void wake();

 private:
  void serve();

  Handler m_handler;
  Clock m_clock;
  std::filesystem::path m_socketPath;
  int m_listenFd = -1;
  int m_wakeFds[2] = {-1, -1};
  std::thread m_thread;
};

}  // namespace host
